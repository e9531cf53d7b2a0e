#include "MyRobot.h"
#include "finishOutput.h"

#include <iostream>

int main()
{
    MyRobot firstRobot("HAL9000");
    std::cout << "The robot's name is " << firstRobot.getRobotName() << "\n";

    // new and delete through a plain pointer, to be seen; docs/walkthrough.md, RobotDemo's
    // step 5, says what it costs and what to use instead.
    MyRobot* secondRobot = new MyRobot("R2D2");
    std::cout << "The second robot's name is " << secondRobot->getRobotName() << "\n";
    delete secondRobot;

    return finishOutput();
}
