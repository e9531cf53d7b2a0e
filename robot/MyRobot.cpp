#include "MyRobot.h"

#include <string>

// Assigned in the body rather than made in a member initializer list, to be seen;
// docs/walkthrough.md, "What the class shows on purpose", shows the usual form.
MyRobot::MyRobot(std::string name)
{
    robotName = name;
}

MyRobot::~MyRobot() = default;

std::string MyRobot::getRobotName()
{
    return robotName;
}
