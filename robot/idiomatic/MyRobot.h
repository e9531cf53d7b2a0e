#pragma once

// MyRobot as you would write it in your own code; docs/walkthrough.md quotes it beside the
// program's class.
#include <string>
#include <utility>

// A robot known by the name it was given when it was made.
class MyRobot {
public:
    explicit MyRobot(std::string name) : robotName(std::move(name)) {}

    // A copy, as the program's own class hands out: the robot's name stays its own.
    std::string getRobotName() const { return robotName; }

private:
    std::string robotName;
};
