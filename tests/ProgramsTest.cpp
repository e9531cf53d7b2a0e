#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::string path;
};

void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

const std::vector<Program>& programs()
{
    static const std::vector<Program> all{
        {"RosterDemo", ROSTER_DEMO},
        {"RobotDemo", ROBOT_DEMO},
    };
    return all;
}

// The texts live in files of their own so that every check of the programs compares
// against the same bytes.
std::string expectedText(const Program& program)
{
    return harness::readFile(std::string(EXPECTED_DIR) + "/" + program.name + ".txt");
}

std::string ending(int exitCode, int signal = 0)
{
    harness::Result result;
    result.exitCode = exitCode;
    result.signal = signal;
    return harness::describeEnd(result);
}

// strace, making the k-th write(2) of the run fail with the named error.
std::vector<std::string> failingWrite(int k, const std::string& error)
{
    return {
        "strace",      "-f",        "-qq",
        "-o",          "/dev/null", "-e",
        "trace=write", "-e",        "inject=write:error=" + error + ":when=" + std::to_string(k)};
}

enum class Ending { Text, WriteError, KilledBySigpipe };

struct Condition {
    const char* name;
    harness::Launch launch;
    Ending expected = Ending::Text;
    int error = 0; // the errno a write error names
};

void PrintTo(const Condition& condition, std::ostream* os)
{
    *os << condition.name;
}

template <typename Change> harness::Launch launchWith(Change change)
{
    harness::Launch launch;
    change(launch);
    return launch;
}

const std::vector<Condition>& conditions()
{
    using harness::Input;
    using harness::Launch;
    using harness::Output;
    static const std::vector<Condition> all{
        {"Plain", Launch{}},
        {"IntoFile", launchWith([](Launch& l) { l.output = Output::File; })},
        {"Arguments", launchWith([](Launch& l) {
             l.arguments = {"--help", "-n", "", "two words", "<&0"};
         })},
        {"EndlessInput", launchWith([](Launch& l) { l.input = Input::EndlessData; })},
        {"InputThatNeverComes", launchWith([](Launch& l) { l.input = Input::SilentPipe; })},
        {"EmptyEnvironment", launchWith([](Launch& l) { l.environment.emplace(); })},
        {"ForeignLocale", launchWith([](Launch& l) {
             l.environment = std::vector<std::string>{"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8",
                                                      "LC_NUMERIC=de_DE.UTF-8"};
         })},
        {"RootDirectory", launchWith([](Launch& l) { l.workingDirectory = "/"; })},
        {"SigpipeIgnored", launchWith([](Launch& l) { l.ignoreSigpipe = true; })},
        {"DiskFull", launchWith([](Launch& l) { l.output = Output::DevFull; }), Ending::WriteError,
         ENOSPC},
        {"OutputClosed", launchWith([](Launch& l) { l.output = Output::Closed; }),
         Ending::WriteError, EBADF},
        {"ReaderGoneSigpipeIgnored", launchWith([](Launch& l) {
             l.output = Output::ReaderGone;
             l.ignoreSigpipe = true;
         }),
         Ending::WriteError, EPIPE},
        {"ReaderGone", launchWith([](Launch& l) { l.output = Output::ReaderGone; }),
         Ending::KilledBySigpipe},
        {"InputOutputError", launchWith([](Launch& l) { l.wrapper = failingWrite(1, "EIO"); }),
         Ending::WriteError, EIO},
        {"InputOutputErrorIntoFile", launchWith([](Launch& l) {
             l.output = Output::File;
             l.wrapper = failingWrite(1, "EIO");
         }),
         Ending::WriteError, EIO},
    };
    return all;
}

using ProgramAndCondition = std::tuple<Program, Condition>;

class ProgramRun : public ::testing::TestWithParam<ProgramAndCondition> {};

TEST_P(ProgramRun, EndsAsExpected)
{
    const auto& [program, condition] = GetParam();
    if (!condition.launch.wrapper.empty() && !harness::haveCommand(condition.launch.wrapper[0])) {
        GTEST_SKIP() << condition.launch.wrapper[0] << " is not installed";
    }

    const harness::Result result = harness::run(program.path, condition.launch);

    ASSERT_FALSE(result.timedOut) << program.name << " did not finish";
    switch (condition.expected) {
    case Ending::Text:
        EXPECT_EQ(result.out, expectedText(program));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(harness::describeEnd(result), ending(0));
        break;
    case Ending::WriteError:
        EXPECT_EQ(result.err,
                  program.name + ": write error: " + std::strerror(condition.error) + "\n");
        EXPECT_EQ(harness::describeEnd(result), ending(1));
        break;
    case Ending::KilledBySigpipe:
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(harness::describeEnd(result), ending(-1, SIGPIPE));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, ProgramRun,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::ValuesIn(conditions())),
                         [](const ::testing::TestParamInfo<ProgramAndCondition>& param) {
                             return std::get<0>(param.param).name + "_" +
                                    std::get<1>(param.param).name;
                         });

// The calls that the program made to write(2), as strace logged them.
std::vector<std::string> writeCalls(const std::string& log)
{
    std::istringstream lines(log);
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("write(") != std::string::npos) {
            calls.push_back(line);
        }
    }
    return calls;
}

using ProgramAndOutput = std::tuple<Program, harness::Output>;

class ProgramOutput : public ::testing::TestWithParam<ProgramAndOutput> {};

TEST_P(ProgramOutput, LeavesInOneWrite)
{
    if (!harness::haveCommand("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const auto& [program, output] = GetParam();
    const harness::TemporaryFile log;
    harness::Launch launch;
    launch.output = output;
    launch.wrapper = {"strace", "-f",          "-qq", "-e",      "trace=write",
                      "-e",     "signal=none", "-o",  log.path()};

    const harness::Result result = harness::run(program.path, launch);

    ASSERT_EQ(harness::describeEnd(result), ending(0));
    EXPECT_EQ(result.out, expectedText(program));
    const std::vector<std::string> calls = writeCalls(harness::readFile(log.path()));
    ASSERT_EQ(calls.size(), 1u) << "write(2) calls:\n" << harness::readFile(log.path());
    EXPECT_NE(calls[0].find("write(1, "), std::string::npos) << calls[0];
}

INSTANTIATE_TEST_SUITE_P(Outputs, ProgramOutput,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(harness::Output::File,
                                                              harness::Output::Pipe)),
                         [](const ::testing::TestParamInfo<ProgramAndOutput>& param) {
                             return std::get<0>(param.param).name +
                                    (std::get<1>(param.param) == harness::Output::File ? "_File"
                                                                                       : "_Pipe");
                         });

class ProgramMemory : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramMemory, FreesEveryBlockItTook)
{
    if (!harness::haveCommand("valgrind")) {
        GTEST_SKIP() << "valgrind is not installed";
    }
    const Program& program = GetParam();
    harness::Launch launch;
    launch.wrapper = {"valgrind",
                      "-q",
                      "--leak-check=full",
                      "--show-leak-kinds=all",
                      "--errors-for-leak-kinds=all",
                      "--error-exitcode=99"};
    launch.timeout = std::chrono::minutes(2);

    const harness::Result result = harness::run(program.path, launch);

    EXPECT_EQ(result.err, "") << "valgrind found a fault or a block still held";
    EXPECT_EQ(harness::describeEnd(result), ending(0));
    EXPECT_EQ(result.out, expectedText(program));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramMemory, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& param) {
                             return param.param.name;
                         });

} // namespace
