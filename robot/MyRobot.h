#pragma once

#include <string>

// A robot known by the name it was given when it was made.
class MyRobot {
public:
    explicit MyRobot(std::string name);
    // Declared by hand, though it does nothing more than the compiler's would.
    ~MyRobot();

    // A copy: the robot's own name stays as it was, whatever the caller does with it. Not
    // const, to be seen; docs/walkthrough.md, "The class", says why your own getters should be.
    std::string getRobotName();

private:
    std::string robotName;
};
