#include "MyRobot.h"
#include "finishOutput.h"

#include <iostream>

// Each "Step N" comment begins that step of docs/walkthrough.md, in the words of its heading;
// the documents' check holds the two the same, and numbers each line of the run by it.
int main()
{
    // Step 1: a robot on the stack
    MyRobot firstRobot("HAL9000");
    // Step 2: its name
    std::cout << "The robot's name is " << firstRobot.getRobotName() << "\n";

    // Step 3: a robot on the heap
    // new and delete through a plain pointer, to be seen; docs/walkthrough.md, RobotDemo's
    // step 5, says what it costs and what to use instead.
    MyRobot* secondRobot = new MyRobot("R2D2");
    // Step 4: its name
    std::cout << "The second robot's name is " << secondRobot->getRobotName() << "\n";
    // Step 5: freeing the heap robot
    delete secondRobot;

    // Step 6: the end
    return finishOutput();
}
