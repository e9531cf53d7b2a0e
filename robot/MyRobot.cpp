#include "MyRobot.h"

#include <string>

MyRobot::MyRobot(std::string name)
{
    robotName = name;
}

MyRobot::~MyRobot() = default;

std::string MyRobot::getRobotName()
{
    return robotName;
}
