/*
 * Holds a robot's name apart from the strings around it: neither the string passed in nor one
 * handed out may reach the robot's own. Both tests run once for each entry of names(). An entry's
 * text is the robot's name, and its label stands for it in test names and failure messages.
 */
#include "MyRobot.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Name {
    const char* label = "";
    std::string text;
};

void PrintTo(const Name& name, std::ostream* os)
{
    *os << name.label;
}

const std::vector<Name>& names()
{
    // AnyBytes gives its length, 9, because its first byte is zero: read as a plain C string it
    // would be empty.
    static const std::vector<Name> all{
        {"Empty", ""},
        {"Short", "HAL9000"},
        {"LongerThanInlineBuffer", std::string(200, 'r') + "2d2"},
        {"AnyBytes", std::string("\0\x01\xff\n,[] \t", 9)},
    };
    return all;
}

class MyRobotNames : public ::testing::TestWithParam<Name> {};

TEST_P(MyRobotNames, KeepsItsNameAndHandsOutCopies)
{
    const std::string& name = GetParam().text;
    MyRobot robot(name);

    std::string first = robot.getRobotName();
    const std::string second = robot.getRobotName();
    EXPECT_EQ(first, name);
    EXPECT_EQ(second, first);

    first += "changed";
    // The append above makes index 0 valid even for the empty name, where first becomes "Xhanged".
    first[0] = 'X';
    ASSERT_NE(first, name);
    EXPECT_EQ(robot.getRobotName(), name) << "changing a returned copy changed the robot";
    // Changed where it is returned: only a reference to the robot's own name would change it.
    robot.getRobotName() += "changed";
    EXPECT_EQ(robot.getRobotName(), name) << "getRobotName() hands out the robot's own string";
}

TEST_P(MyRobotNames, OwnsItsNameApartFromTheCaller)
{
    std::string callers = GetParam().text;
    MyRobot robot(callers);

    callers.assign("something else entirely, long enough to need the heap");
    EXPECT_EQ(robot.getRobotName(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Names, MyRobotNames, ::testing::ValuesIn(names()),
                         [](const ::testing::TestParamInfo<Name>& param) {
                             return std::string(param.param.label);
                         });

} // namespace
