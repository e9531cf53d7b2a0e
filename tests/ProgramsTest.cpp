#include "ProgramRun.h"
#include "TestSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testSetup::expectedText;
using testSetup::Program;
using testSetup::programs;

std::string ending(int exitCode, int signal = 0)
{
    harness::Result result;
    result.exitCode = exitCode;
    result.signal = signal;
    return harness::describeEnd(result);
}

std::string writeErrorLine(const Program& program, int error)
{
    return program.text + ": write error: " + std::strerror(error) + "\n";
}

// Whether the run ended with exit 0; if it did, it must have written the whole text and
// nothing on standard error.
bool claimedSuccess(const Program& program, const harness::Result& result)
{
    if (harness::describeEnd(result) != ending(0)) {
        return false;
    }
    EXPECT_EQ(result.out, expectedText(program)) << "exit 0 without the whole text";
    EXPECT_EQ(result.err, "");
    return true;
}

// For a failure message: what the run wrote on standard error, a wrapper's words among it.
std::string standardError(const harness::Result& result)
{
    return result.err.empty() ? "nothing on standard error" : "standard error:\n" + result.err;
}

// A run under strace. LeakSanitizer cannot work under a tracer, so a sanitized build checks
// for leaks only in its untraced runs. With a seccomp filter, strace stops the run only at the
// calls it traces, not at every call (under qemu, a traced run then costs a third as much);
// the filter follows the run's children, so strace must too (-f), and marks each line of its
// log with the process's id.
std::vector<std::string> traced(std::vector<std::string> options)
{
    std::vector<std::string> command{testSetup::stracePath, "-qq", "-f", "--seccomp-bpf"};
    command.insert(command.end(), {"-E", "LSAN_OPTIONS=detect_leaks=0"});
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

// Logs the run's calls of the named system calls ("write,close"), one a line, in order.
std::vector<std::string> logging(const std::string& calls, const std::string& log)
{
    return traced({"-e", "trace=" + calls, "-e", "signal=none", "-o", log});
}

// Makes the k-th call of the named system call fail with the named error, and logs the calls
// of that name into the log, where strace marks the one it failed.
std::vector<std::string> failingCall(const std::string& call, std::size_t k,
                                     const std::string& error, const std::string& log)
{
    return traced({"-o", log, "-e", "trace=" + call, "-e",
                   "inject=" + call + ":error=" + error + ":when=" + std::to_string(k)});
}

// One logged call: the system call's name and the text of its arguments and result.
struct Call {
    std::string name;
    std::string rest; // after the opening parenthesis
};

std::vector<Call> callsIn(const std::string& trace)
{
    std::istringstream lines(trace);
    std::vector<Call> calls;
    for (std::string line; std::getline(lines, line);) {
        // After the process's id, as strace -f writes it.
        const std::size_t start = line.find_first_not_of("0123456789 ");
        const std::size_t open = line.find('(');
        if (start != std::string::npos && open != std::string::npos && open > start) {
            calls.push_back({line.substr(start, open - start), line.substr(open + 1)});
        }
    }
    return calls;
}

bool isOnStandardOutput(const Call& call)
{
    return call.rest.rfind("1,", 0) == 0 || call.rest.rfind("1)", 0) == 0;
}

// Whether strace's log of a run shows the fault injected into a call of that name on standard
// output: the proof that a fault case tried what it says.
bool injectedOnStandardOutput(const std::string& log, const std::string& name)
{
    const std::vector<Call> calls = callsIn(log);
    return std::any_of(calls.begin(), calls.end(), [&name](const Call& call) {
        return call.name == name && isOnStandardOutput(call) &&
               call.rest.find("(INJECTED)") != std::string::npos;
    });
}

// The positions, counted from 1 among the logged calls of that name, of those on descriptor 1.
std::vector<std::size_t> positionsOnStandardOutput(const std::string& trace,
                                                   const std::string& name)
{
    std::vector<std::size_t> positions;
    std::size_t position = 0;
    for (const Call& call : callsIn(trace)) {
        if (call.name != name) {
            continue;
        }
        ++position;
        if (isOnStandardOutput(call)) {
            positions.push_back(position);
        }
    }
    return positions;
}

enum class Ending { Text, WriteError, KilledBySigpipe };

struct Condition {
    const char* name = "";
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
    static const std::vector<std::string> oddArguments{"--help", "-n", "", "two words", "<&0"};
    static const std::vector<Condition> all{
        {"Plain", Launch{}},
        {"IntoFile", launchWith([](Launch& l) { l.output = Output::File; })},
        {"IntoTerminal", launchWith([](Launch& l) { l.output = Output::Terminal; })},
        {"Arguments", launchWith([](Launch& l) { l.arguments = oddArguments; })},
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
    };
    return all;
}

using ProgramAndCondition = std::tuple<Program, Condition>;

class ProgramCondition : public ::testing::TestWithParam<ProgramAndCondition> {};

TEST_P(ProgramCondition, EndsAsExpected)
{
    const auto& [program, condition] = GetParam();
    // A preloaded library (libfaketime, say) may open a file before main, and so take the free
    // descriptor 1: the text would then go into that file, with no error to report.
    const char* preload = std::getenv("LD_PRELOAD");
    if (condition.launch.output == harness::Output::Closed && !condition.launch.environment &&
        preload != nullptr && *preload != '\0') {
        GTEST_SKIP() << "LD_PRELOAD=" << preload
                     << " may take descriptor 1 before main, so it cannot be closed";
    }

    const harness::Result result = testSetup::runProgram(program.path, condition.launch);

    ASSERT_FALSE(result.timedOut) << program.name << " did not finish";
    switch (condition.expected) {
    case Ending::Text:
        EXPECT_EQ(result.out, expectedText(program));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(harness::describeEnd(result), ending(0));
        break;
    case Ending::WriteError:
        EXPECT_EQ(result.err, writeErrorLine(program, condition.error));
        EXPECT_EQ(harness::describeEnd(result), ending(1));
        break;
    case Ending::KilledBySigpipe:
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(harness::describeEnd(result), ending(-1, SIGPIPE));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, ProgramCondition,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::ValuesIn(conditions())),
                         [](const ::testing::TestParamInfo<ProgramAndCondition>& param) {
                             return std::get<0>(param.param).name + "_" +
                                    std::get<1>(param.param).name;
                         });

using ProgramAndOutput = std::tuple<Program, harness::Output>;

class ProgramOutput : public ::testing::TestWithParam<ProgramAndOutput> {};

// The whole text leaves in one write(2); then standard output is closed, and nothing touches
// descriptor 1 after that, not even the runtime's flush at exit.
TEST_P(ProgramOutput, LeavesInOneWriteThenCloses)
{
    if (*testSetup::straceProblem != '\0') {
        GTEST_SKIP() << testSetup::straceProblem;
    }
    const auto& [program, output] = GetParam();
    const harness::TemporaryFile log;
    harness::Launch launch;
    launch.output = output;
    launch.wrapper = logging("%desc", log.path());

    const harness::Result result = testSetup::runProgram(program.path, launch);

    ASSERT_EQ(harness::describeEnd(result), ending(0)) << standardError(result);
    EXPECT_EQ(result.out, expectedText(program));
    const std::string trace = harness::readFile(log.path());
    std::vector<std::string> onDescriptor1; // the C library also asks what it is (fstat, ioctl)
    for (const Call& call : callsIn(trace)) {
        EXPECT_FALSE(call.name == "write" && call.rest.rfind("2,", 0) == 0)
            << "wrote to standard error: " << call.rest;
        if (isOnStandardOutput(call)) {
            onDescriptor1.push_back(call.name);
        }
    }
    EXPECT_EQ(std::count(onDescriptor1.begin(), onDescriptor1.end(), "write"), 1) << "calls:\n"
                                                                                  << trace;
    EXPECT_EQ(std::count(onDescriptor1.begin(), onDescriptor1.end(), "close"), 1) << "calls:\n"
                                                                                  << trace;
    ASSERT_FALSE(onDescriptor1.empty());
    EXPECT_EQ(onDescriptor1.back(), "close") << "calls:\n" << trace;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ProgramOutput,
                         ::testing::Combine(::testing::ValuesIn(programs()),
                                            ::testing::Values(harness::Output::File,
                                                              harness::Output::Pipe)),
                         [](const ::testing::TestParamInfo<ProgramAndOutput>& param) {
                             return std::get<0>(param.param).name + "_" +
                                    ::testing::PrintToString(std::get<1>(param.param));
                         });

class ProgramMemory : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramMemory, FreesEveryBlockItTook)
{
    if (*testSetup::valgrindProblem != '\0') {
        GTEST_SKIP() << testSetup::valgrindProblem;
    }
    const Program& program = GetParam();
    harness::Launch launch;
    launch.wrapper = {testSetup::valgrindPath,       "-q",
                      "--leak-check=full",           "--show-leak-kinds=all",
                      "--errors-for-leak-kinds=all", "--error-exitcode=99"};
    launch.timeout = std::chrono::minutes(2);

    const harness::Result result = testSetup::runProgram(program.path, launch);

    EXPECT_EQ(result.err, "") << "valgrind found a fault or a block still held";
    EXPECT_EQ(harness::describeEnd(result), ending(0));
    EXPECT_EQ(result.out, expectedText(program));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramMemory, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& param) {
                             return param.param.name;
                         });

// What the C++ runtime writes when std::bad_alloc leaves main, in its library's own words (and
// an emulator's after them): a run of a program built as the programs are that lets one escape.
const harness::Result& uncaughtBadAlloc()
{
    static const harness::Result probe =
        testSetup::runProgram(testSetup::uncaughtBadAllocPath, harness::Launch{});
    return probe;
}

using ProgramAndOnward = std::tuple<Program, bool>;

class ProgramAllocation : public ::testing::TestWithParam<ProgramAndOnward> {};

TEST_P(ProgramAllocation, NeverClaimsSuccessWhenMemoryRunsOut)
{
    const auto& [program, onward] = GetParam();
    const harness::Result& uncaught = uncaughtBadAlloc();
    ASSERT_EQ(harness::describeEnd(uncaught), ending(0, SIGABRT)) << standardError(uncaught);
    ASSERT_NE(uncaught.err, "") << "the C++ runtime said nothing of the uncaught std::bad_alloc";
    const harness::TemporaryFile report;
    harness::Launch clean;
    clean.addedEnvironment = {"FAILING_ALLOCATION_REPORT=" + report.path()};
    const harness::Result cleanRun = testSetup::runProgram(program.failingAllocationPath, clean);
    ASSERT_EQ(harness::describeEnd(cleanRun), ending(0));
    ASSERT_EQ(cleanRun.out, expectedText(program));
    const unsigned long count = std::stoul(harness::readFile(report.path()));
    // A reader who has done the walkthrough's exercise changed the count on purpose; the
    // documents' checks hold the program itself to its own.
    if (count != program.allocations && count == program.answerAllocations) {
        std::cout << program.name << " made " << count << " allocations in a clean run, as with "
                  << "the answer of the walkthrough's exercise in place (its own: "
                  << program.allocations << ")\n";
    } else {
        // The declaration stands beside the text that the program's folder names.
        EXPECT_EQ(count, program.allocations)
            << "allocations in a clean run: where the change is meant, ALLOCATIONS of "
            << program.name << " in " << program.textFile.substr(0, program.textFile.rfind('/'))
            << "/CMakeLists.txt declares it";
    }

    for (unsigned long n = 1; n <= count; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + (onward ? " onward" : " alone") +
                     " fails");
        const harness::TemporaryFile refusals;
        harness::Launch failing;
        failing.addedEnvironment = {"FAILING_ALLOCATION_AT=" + std::to_string(n),
                                    std::string("FAILING_ALLOCATION_ONWARD=") +
                                        (onward ? "1" : "0"),
                                    "FAILING_ALLOCATION_REFUSALS=" + refusals.path()};
        const harness::Result result =
            testSetup::runProgram(program.failingAllocationPath, failing);

        ASSERT_FALSE(result.timedOut) << program.name << " did not finish";
        const std::string refused = harness::readFile(refusals.path());
        ASSERT_EQ(refused.substr(0, refused.find('\n')), std::to_string(n))
            << "the allocator did not refuse allocation " << n << "; it refused:\n"
            << refused;
        if (!claimedSuccess(program, result)) {
            // Nobody catches std::bad_alloc, so std::terminate aborts, after the runtime's
            // message.
            EXPECT_EQ(harness::describeEnd(result), ending(0, SIGABRT));
            EXPECT_EQ(result.err, uncaught.err);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAllocation,
                         ::testing::Combine(::testing::ValuesIn(programs()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ProgramAndOnward>& param) {
                             return std::get<0>(param.param).name +
                                    (std::get<1>(param.param) ? "_FromNOnward" : "_OnlyN");
                         });

// A clean run under strace that logs one system call: the positions, counted from 1 among
// that call's, of those on standard output, and the log; or why the run was not clean.
struct CleanTrace {
    std::vector<std::size_t> standardOutputPositions;
    std::string log;
    std::string problem;
};

CleanTrace traceCleanRun(const Program& program, harness::Output output, const std::string& call)
{
    const harness::TemporaryFile log;
    harness::Launch clean;
    clean.output = output;
    clean.wrapper = logging(call, log.path());
    const harness::Result result = testSetup::runProgram(program.path, clean);
    CleanTrace trace;
    if (harness::describeEnd(result) != ending(0)) {
        trace.problem = "the clean run ended with " + harness::describeEnd(result) + ", " +
                        standardError(result);
        return trace;
    }
    trace.log = harness::readFile(log.path());
    trace.standardOutputPositions = positionsOnStandardOutput(trace.log, call);
    return trace;
}

// An error that strace makes a system call return.
struct Fault {
    const char* name = ""; // as strace spells it
    int error = 0;
    bool ignoreSigpipe = false; // a real EPIPE comes only where SIGPIPE is ignored
};

void PrintTo(const Fault& fault, std::ostream* os)
{
    *os << fault.name;
}

using ProgramOutputFault = std::tuple<Program, harness::Output, Fault>;

std::string faultTestName(const ::testing::TestParamInfo<ProgramOutputFault>& param)
{
    return std::get<0>(param.param).name + "_" +
           ::testing::PrintToString(std::get<1>(param.param)) + "_" + std::get<2>(param.param).name;
}

class ProgramWriteFault : public ::testing::TestWithParam<ProgramOutputFault> {};

TEST_P(ProgramWriteFault, ReportsAWriteThatFailsWhereverItFalls)
{
    if (*testSetup::straceProblem != '\0') {
        GTEST_SKIP() << testSetup::straceProblem;
    }
    const auto& [program, output, fault] = GetParam();
    // Only the program's own writes: a sanitizer's runtime makes some of its own.
    const CleanTrace clean = traceCleanRun(program, output, "write");
    ASSERT_EQ(clean.problem, "");
    const std::vector<std::size_t>& writes = clean.standardOutputPositions;
    ASSERT_FALSE(writes.empty());

    for (const std::size_t k : writes) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails with " + fault.name);
        const harness::TemporaryFile log;
        harness::Launch failing;
        failing.output = output;
        failing.ignoreSigpipe = fault.ignoreSigpipe;
        failing.wrapper = failingCall("write", k, fault.name, log.path());
        const harness::Result result = testSetup::runProgram(program.path, failing);

        ASSERT_FALSE(result.timedOut) << program.name << " did not finish";
        ASSERT_TRUE(injectedOnStandardOutput(harness::readFile(log.path()), "write"))
            << "no write on standard output failed; strace's log:\n"
            << harness::readFile(log.path());
        if (!claimedSuccess(program, result)) {
            EXPECT_EQ(result.err, writeErrorLine(program, fault.error));
            EXPECT_EQ(harness::describeEnd(result), ending(1));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramWriteFault,
    ::testing::Combine(
        ::testing::ValuesIn(programs()),
        ::testing::Values(harness::Output::File, harness::Output::Pipe, harness::Output::Terminal),
        // EINTR and EAGAIN too: a flush that retried and then claimed success with the text
        // lost would exit 0 without it.
        ::testing::Values(Fault{"EIO", EIO}, Fault{"ENOSPC", ENOSPC}, Fault{"EPIPE", EPIPE, true},
                          Fault{"EINTR", EINTR}, Fault{"EAGAIN", EAGAIN})),
    faultTestName);

class ProgramCloseFault : public ::testing::TestWithParam<ProgramOutputFault> {};

// As a file system that refuses the text only when the file is closed (NFS, a quota) would.
TEST_P(ProgramCloseFault, ReportsAFailedCloseOfStandardOutput)
{
    if (*testSetup::straceProblem != '\0') {
        GTEST_SKIP() << testSetup::straceProblem;
    }
    const auto& [program, output, fault] = GetParam();
    const CleanTrace clean = traceCleanRun(program, output, "close");
    ASSERT_EQ(clean.problem, "");
    const std::vector<std::size_t>& closes = clean.standardOutputPositions;
    ASSERT_EQ(closes.size(), 1U) << "standard output is closed once; close(2) calls:\n"
                                 << clean.log;

    const harness::TemporaryFile log;
    harness::Launch failingClose;
    failingClose.output = output;
    failingClose.wrapper = failingCall("close", closes.front(), fault.name, log.path());
    const harness::Result result = testSetup::runProgram(program.path, failingClose);

    ASSERT_FALSE(result.timedOut) << program.name << " did not finish";
    ASSERT_TRUE(injectedOnStandardOutput(harness::readFile(log.path()), "close"))
        << "the close of standard output did not fail; strace's log:\n"
        << harness::readFile(log.path());
    EXPECT_EQ(result.out, expectedText(program)) << "the text is written before the close";
    EXPECT_EQ(result.err, writeErrorLine(program, fault.error));
    EXPECT_EQ(harness::describeEnd(result), ending(1));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramCloseFault,
    ::testing::Combine(
        ::testing::ValuesIn(programs()),
        ::testing::Values(harness::Output::File, harness::Output::Pipe, harness::Output::Terminal),
        // EINTR too: on Linux the descriptor is closed all the same, and whether the text
        // reached the file is not known, so it is no success; nor is a descriptor gone (EBADF).
        ::testing::Values(Fault{"EIO", EIO}, Fault{"ENOSPC", ENOSPC}, Fault{"EDQUOT", EDQUOT},
                          Fault{"EINTR", EINTR}, Fault{"EBADF", EBADF})),
    faultTestName);

} // namespace
