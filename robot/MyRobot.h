#pragma once

#include <string>

// A robot known by the name it was given when it was made.
class MyRobot {
public:
    explicit MyRobot(std::string name);
    ~MyRobot();

    // A copy: the robot's own name stays as it was, whatever the caller does with it.
    std::string getRobotName();

private:
    std::string robotName;
};
