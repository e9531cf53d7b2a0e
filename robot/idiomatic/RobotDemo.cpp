// RobotDemo's script as you would write it in your own code; docs/walkthrough.md quotes it
// beside the program, and the tests hold it to the same text.
#include "../finishOutput.h"
#include "MyRobot.h"

#include <iostream>
#include <memory>

int main()
{
    const MyRobot firstRobot("HAL9000");
    std::cout << "The robot's name is " << firstRobot.getRobotName() << "\n";

    const auto secondRobot = std::make_unique<MyRobot>("R2D2");
    std::cout << "The second robot's name is " << secondRobot->getRobotName() << "\n";

    return finishOutput();
}
