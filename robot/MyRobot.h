#pragma once

#include <string>

// A robot known by the name it was given when it was made.
class MyRobot {
public:
    explicit MyRobot(std::string name);
    // Declared by hand, to be seen: even an empty one costs the class its moves;
    // docs/walkthrough.md, "What the class shows on purpose", says how.
    ~MyRobot();

    // A copy: the robot's own name stays as it was, whatever the caller does with it. Not
    // const, to be seen; docs/walkthrough.md, "What the class shows on purpose", says why your
    // own getters should be.
    std::string getRobotName();

private:
    std::string robotName;
};
