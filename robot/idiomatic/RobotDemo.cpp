// RobotDemo's script as you would write it in your own code; docs/walkthrough.md quotes it
// beside the program, and the tests hold it to the same text. Its "Step N" comments are the
// walkthrough's steps, as in the program.
#include "../finishOutput.h"
#include "MyRobot.h"

#include <iostream>
#include <memory>

int main()
{
    // Step 1: a robot on the stack
    const MyRobot firstRobot("HAL9000");
    // Step 2: its name
    std::cout << "The robot's name is " << firstRobot.getRobotName() << "\n";

    // Step 3: a robot on the heap
    const auto secondRobot = std::make_unique<MyRobot>("R2D2");
    // Step 4: its name
    std::cout << "The second robot's name is " << secondRobot->getRobotName() << "\n";

    // Step 6: the end
    return finishOutput();
}
