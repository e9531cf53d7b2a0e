// The walkthrough's exercises, each checked in the reader's own copy of the programs: a row of
// the table below. Each check runs the exercises' build of a program (its allocations counted,
// countAllocations.cpp) and reads the reader's sources, and where the exercise is not done yet,
// prints one line that says what came and what is expected, and exits 1.
//
//     checkExercise EXERCISE FOLDER ROSTERDEMO ROBOTDEMO
//
// FOLDER holds roster/ and robot/ (the project's tree, or a copy of the installed examples);
// ROSTERDEMO and ROBOTDEMO are the exercises' builds of the programs.

#include "MyRobot.h"
#include "printerForm.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path)
{
    const std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What one run of a program did: its standard output, how it ended, and its allocations.
struct Run {
    std::string output;
    int status = -1; // the exit status, or -1 where a signal ended it
    unsigned long allocations = 0;
    std::vector<unsigned long> sizes;
    unsigned long left = 0;
    unsigned long leftBytes = 0;
    std::string problem; // why the run could not be made or read
};

Run runCounted(const std::string& program)
{
    Run run;
    char reportPath[] = "/tmp/exerciseReport.XXXXXX";
    const int reportFd = ::mkstemp(reportPath);
    int pipeFds[2] = {-1, -1};
    if (reportFd < 0 || ::pipe(pipeFds) != 0) {
        run.problem = std::string("cannot make a file or a pipe: ") + std::strerror(errno);
        return run;
    }
    ::close(reportFd);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::setenv("EXERCISE_ALLOCATIONS_REPORT", reportPath, 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::perror(program.c_str());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        run.problem = "cannot run " + program;
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    std::istringstream report(readFile(reportPath));
    ::unlink(reportPath);
    std::string word;
    std::string line;
    bool read = false;
    while (std::getline(report, line)) {
        std::istringstream fields(line);
        fields >> word;
        if (word == "allocations") {
            read = static_cast<bool>(fields >> run.allocations);
        } else if (word == "sizes") {
            for (unsigned long size = 0; fields >> size;) {
                run.sizes.push_back(size);
            }
        } else if (word == "left") {
            fields >> run.left >> run.leftBytes;
        }
    }
    if (!read && run.problem.empty()) {
        run.problem = program + " left no count of its allocations";
    }
    return run;
}

// Where what starts at i in the code ends, if it is a comment or a literal (just after it);
// i itself where it is neither.
std::size_t endOfCommentOrLiteral(const std::string& code, std::size_t i)
{
    const auto orEnd = [&code](std::size_t at, std::size_t length) {
        return at == std::string::npos ? code.size() : at + length;
    };
    if (code.compare(i, 2, "//") == 0) {
        return orEnd(code.find('\n', i), 0);
    }
    if (code.compare(i, 2, "/*") == 0) {
        return orEnd(code.find("*/", i + 2), 2);
    }
    if (code.compare(i, 2, "R\"") == 0) {
        const std::size_t open = code.find('(', i + 2);
        if (open == std::string::npos) {
            return code.size();
        }
        const std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
        return orEnd(code.find(close, open), close.size());
    }
    if (code[i] != '"' && code[i] != '\'') {
        return i;
    }
    std::size_t j = i + 1;
    while (j < code.size() && code[j] != code[i] && code[j] != '\n') {
        j += code[j] == '\\' ? 2U : 1U;
    }
    return std::min(j + 1, code.size());
}

// The reader's source with its comments and the insides of its literals blanked, so that only
// code is searched; the line ends stay, so that a line's number stays too.
std::string codeOf(const std::string& source)
{
    std::string code = source;
    for (std::size_t i = 0; i < code.size();) {
        const std::size_t end = endOfCommentOrLiteral(code, i);
        if (end == i) {
            ++i;
            continue;
        }
        for (; i < end; ++i) {
            if (code[i] != '\n') {
                code[i] = ' ';
            }
        }
    }
    return code;
}

bool identifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The number of the first line whose code holds the word, or 0.
std::size_t lineWithWord(const std::string& code, const std::string& word)
{
    for (std::size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
        const bool startsWord = at == 0 || !identifierCharacter(code[at - 1]);
        const std::size_t after = at + word.size();
        const bool endsWord = after >= code.size() || !identifierCharacter(code[after]);
        if (startsWord && endsWord) {
            return 1 + static_cast<std::size_t>(std::count(
                           code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        }
    }
    return 0;
}

struct Reader {
    std::string folder; // where roster/ and robot/ are
    std::string rosterDemo;
    std::string robotDemo;
};

// A check: the line that says what came and what is expected, or "" where it holds.
using Check = std::function<std::string(const Reader&)>;

// The text on one line, its line ends written as \n.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return line;
}

std::string plural(unsigned long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A program the exercises run, and the file of its text, beside its sources.
struct Program {
    std::string name;
    std::string textFile;
};

const Program rosterDemo{"RosterDemo", "roster/RosterDemo.txt"};
const Program robotDemo{"RobotDemo", "robot/RobotDemo.txt"};

// The program prints exactly its text and exits 0, its allocations counted; then, where given,
// what the run took is checked.
Check printsItsText(const Program& which, std::function<std::string(const Run&)> then = nullptr)
{
    return [=](const Reader& reader) -> std::string {
        const std::string& program = which.name;
        const std::string& textFile = which.textFile;
        const std::string path = program == "RosterDemo" ? reader.rosterDemo : reader.robotDemo;
        const Run run = runCounted(path);
        if (!run.problem.empty()) {
            return run.problem;
        }
        const std::string expected = readFile(reader.folder + "/" + textFile);
        if (run.status != 0 || run.output != expected) {
            return program + " printed \"" + oneLine(run.output) + "\" and " +
                   (run.status < 0 ? std::string("died of a signal")
                                   : "exited " + std::to_string(run.status)) +
                   ": its text, \"" + oneLine(expected) + "\", and exit 0 expected";
        }
        return then ? then(run) : "";
    };
}

// No word of the code of the reader's file is the one named.
Check lacks(const std::string& file, const std::string& word, const std::string& expected)
{
    return [=](const Reader& reader) -> std::string {
        const std::size_t line = lineWithWord(codeOf(readFile(reader.folder + "/" + file)), word);
        if (line == 0) {
            return "";
        }
        return file + " still has " + word + ", on line " + std::to_string(line) + ": " + expected;
    };
}

Check has(const std::string& file, const std::string& word, const std::string& expected)
{
    return [=](const Reader& reader) -> std::string {
        if (lineWithWord(codeOf(readFile(reader.folder + "/" + file)), word) != 0) {
            return "";
        }
        return file + " has no " + word + ": " + expected;
    };
}

// The reader's MyRobot, renamed or asked its name as a const robot: whatever the class declares,
// this compiles, and says what is missing. (cppcheck does not follow a specialization's value
// to its reader, Renamable<Robot>::value and the like.) The calls and the member that each takes:
template <typename Robot>
using Renaming = decltype(std::declval<Robot&>().setRobotName(std::declval<std::string>()));
template <typename Robot> using Setter = decltype(&Robot::setRobotName);
template <typename Robot>
using AskingWhenConst = decltype(std::declval<const Robot&>().getRobotName());

template <typename Robot, typename = void> struct Renamable {
    static constexpr bool value = false;
};
template <typename Robot> struct Renamable<Robot, std::void_t<Renaming<Robot>>> {
    // cppcheck-suppress unusedStructMember
    static constexpr bool value = true;
};

template <typename Robot, typename = void> struct RenamedByValue {
    static constexpr bool value = false;
};
template <typename Robot> struct RenamedByValue<Robot, std::void_t<Setter<Robot>>> {
    // cppcheck-suppress unusedStructMember
    static constexpr bool value = std::is_same_v<Setter<Robot>, void (Robot::*)(std::string)>;
};

template <typename Robot> std::string renamed(const std::string& made, const std::string& name)
{
    if constexpr (!Renamable<Robot>::value) {
        return "MyRobot has no member function setRobotName that takes a std::string: "
               "void setRobotName(std::string name) expected";
    } else if constexpr (!RenamedByValue<Robot>::value) {
        return "MyRobot's setRobotName is not void setRobotName(std::string name): the name "
               "by value, as the constructor takes it, and no result, expected";
    } else {
        Robot robot(made);
        std::string given = name;
        robot.setRobotName(given);
        const std::string now = robot.getRobotName();
        if (now != name) {
            return "a robot made as \"" + made + "\" and renamed \"" + name + "\" gives \"" + now +
                   "\": \"" + name + "\" expected";
        }
        return "";
    }
}

Check renames(const std::string& made, const std::string& name)
{
    return [=](const Reader&) { return renamed<MyRobot>(made, name); };
}

// The reader's MyRobot, asked its name as a const robot.
template <typename Robot, typename = void> struct AskedWhenConst {
    static constexpr bool value = false;
};
template <typename Robot> struct AskedWhenConst<Robot, std::void_t<AskingWhenConst<Robot>>> {
    // cppcheck-suppress unusedStructMember
    static constexpr bool value = true;
};

template <typename Robot> std::string askedWhenConst(const std::string& made)
{
    if constexpr (!AskedWhenConst<Robot>::value) {
        return "a const MyRobot cannot be asked its name: std::string getRobotName() const "
               "expected, a member function that says it changes nothing";
    } else if constexpr (!std::is_same_v<decltype(std::declval<const Robot&>().getRobotName()),
                                         std::string>) {
        return "getRobotName() const hands out no std::string of its own: a copy of the name "
               "expected, as before";
    } else {
        const Robot robot(made);
        const std::string name = robot.getRobotName();
        if (name != made) {
            return "a const robot made as \"" + made + "\" gives \"" + name + "\": \"" + made +
                   "\" expected";
        }
        return "";
    }
}

struct Exercise {
    const char* name = nullptr;
    std::vector<Check> checks; // in order: the first that fails is the one said
};

// The exercises: each the walkthrough tells where its idea is taught.
const std::vector<Exercise>& exercises()
{
    static const std::vector<Exercise> all{
        {"printer-without-copy",
         {printsItsText(rosterDemo,
                        [](const Run& run) -> std::string {
                            // The list's own entries alone: no copy for any print.
                            if (run.allocations > 1) {
                                return "your printer still copies the list: " +
                                       std::to_string(run.allocations) + " allocations, 1 expected";
                            }
                            if (run.allocations < 1) {
                                return plural(run.allocations, "allocation", "allocations") +
                                       ", 1 expected: the list's own entries";
                            }
                            return "";
                        }),
          [](const Reader&) -> std::string {
              const std::string form = printerForm();
              if (form == "by reference to const") {
                  return "";
              }
              return "your printer takes its list " + form +
                     ": by reference to const expected, const std::vector<std::string>&, "
                     "which lets it read the caller's list and not change it";
          }}},
        {"heap-robot-owned",
         {printsItsText(robotDemo,
                        [](const Run& run) -> std::string {
                            if (run.left != 0) {
                                return plural(run.left, "block", "blocks") + " of " +
                                       plural(run.leftBytes, "byte", "bytes") +
                                       " still held at exit, none expected: nothing frees "
                                       "the robot";
                            }
                            const unsigned long robot = sizeof(MyRobot);
                            if (run.sizes != std::vector<unsigned long>{robot}) {
                                std::string sizes;
                                for (const unsigned long size : run.sizes) {
                                    sizes += (sizes.empty() ? "" : ", ") + std::to_string(size);
                                }
                                return plural(run.allocations, "allocation", "allocations") +
                                       (sizes.empty() ? "" : " (" + sizes + " bytes)") +
                                       ": the robot on the heap expected, one block of " +
                                       std::to_string(robot) + " bytes";
                            }
                            return "";
                        }),
          lacks("robot/RobotDemo.cpp", "delete",
                "no delete expected: a std::unique_ptr frees the robot"),
          lacks("robot/RobotDemo.cpp", "new", "no new expected: std::make_unique makes the robot"),
          has("robot/RobotDemo.cpp", "make_unique",
              "the robot made by std::make_unique expected")}},
        {"const-getter",
         {[](const Reader&) { return askedWhenConst<MyRobot>("HAL9000"); },
          printsItsText(robotDemo)}},
        {"renamable-robot",
         {renames("HAL9000", "R2D2"),
          renames("R2D2", std::string(40, 'r') + ", a name too long for the string's inside"),
          printsItsText(robotDemo)}},
    };
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() != 5) {
        std::cerr << "usage: checkExercise EXERCISE FOLDER ROSTERDEMO ROBOTDEMO\n";
        return 2;
    }
    const Reader reader{arguments[2], arguments[3], arguments[4]};
    for (const Exercise& exercise : exercises()) {
        if (arguments[1] != exercise.name) {
            continue;
        }
        for (const Check& check : exercise.checks) {
            const std::string problem = check(reader);
            if (!problem.empty()) {
                std::cout << exercise.name << ": " << problem << "\n";
                return 1;
            }
        }
        std::cout << exercise.name << ": done\n";
        return 0;
    }
    std::cerr << "checkExercise: no exercise named " << arguments[1] << "\n";
    return 2;
}
