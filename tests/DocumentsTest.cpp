#include "MyRobot.h"
#include "ProgramRun.h"
#include "TestSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

// The documents quote what the programs print. Each quotation is marked by a comment line just
// before it, so that this test finds it and compares it with what the program really prints:
//
//   <!-- output of RosterDemo -->                 (Markdown; in a manual page: .\" output of ...)
//   <!-- output of RosterDemo, in part -->        the parts, in order, make up the whole output
//   <!-- error of RosterDemo into a full disk --> standard error of a run into /dev/full
//   <!-- strace of RosterDemo into a file -->     what strace -e trace=write shows of a run
//   <!-- code from roster/RosterDemo.cpp -->      lines that stand in that file, in that order
//                                                 (comments and blank lines aside)
//   <!-- packages of test -->                     a command that installs that group of
//                                                 tools/packages.txt, in its order
//
// The quotation is the next fenced block (``` ... ```) in Markdown, the next .EX ... .EE in a
// manual page.
namespace {

using testSetup::Program;
using testSetup::programs;

enum class Kind { Markdown, ManPage };

struct Document {
    std::string name;
    std::string path;
    Kind kind = Kind::Markdown;
};

void PrintTo(const Document& document, std::ostream* os)
{
    *os << document.name;
}

// Each program's manual page, named for the program (the walkthrough's versions have none).
const std::vector<Document>& manPages()
{
    static const std::vector<Document> all = [] {
        std::vector<Document> list;
        for (const Program& program : programs()) {
            if (!program.manPage.empty()) {
                list.push_back({program.name + "ManPage", program.manPage, Kind::ManPage});
            }
        }
        return list;
    }();
    return all;
}

const std::vector<Document>& documents()
{
    static const std::vector<Document> all = [] {
        const std::string top = std::string(testSetup::sourceDir) + "/";
        std::vector<Document> list{
            {"README", top + "README.md", Kind::Markdown},
            {"Walkthrough", top + "docs/walkthrough.md", Kind::Markdown},
        };
        list.insert(list.end(), manPages().begin(), manPages().end());
        return list;
    }();
    return all;
}

// The bytes a manual page's line stands for, for the few escapes these pages use.
std::string unescaped(const std::string& line)
{
    static const std::vector<std::pair<std::string, std::string>> escapes{
        {"\\(aq", "'"}, {"\\-", "-"}, {"\\&", ""}, {"\\e", "\\"}};
    std::string text;
    for (std::size_t i = 0; i < line.size();) {
        bool replaced = false;
        for (const auto& [escape, meaning] : escapes) {
            if (line.compare(i, escape.size(), escape) == 0) {
                text += meaning;
                i += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            text += line[i++];
        }
    }
    return text;
}

// The words of a comment line, or nothing if the line is no comment.
std::string markerIn(const std::string& line, const std::string& start, const std::string& end)
{
    if (line.size() < start.size() + end.size() || line.compare(0, start.size(), start) != 0 ||
        line.compare(line.size() - end.size(), end.size(), end) != 0) {
        return {};
    }
    return line.substr(start.size(), line.size() - start.size() - end.size());
}

struct Quotation {
    std::string marker; // "output of RosterDemo", ...
    std::string text;
    int line = 0; // where the marker is, for the failure message
};

std::vector<Quotation> quotationsIn(const Document& document)
{
    const bool manPage = document.kind == Kind::ManPage;
    const std::string markerStart = manPage ? ".\\\" " : "<!-- ";
    const std::string markerEnd = manPage ? "" : " -->";
    const std::string open = manPage ? ".EX" : "```";
    const std::string close = manPage ? ".EE" : "```";

    std::istringstream lines(harness::readFile(document.path));
    std::vector<Quotation> quotations;
    enum class State { Prose, Marked, Quoting } state = State::Prose;
    int number = 0;
    std::size_t indent = 0; // a Markdown block's, inside a list item
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
        if (state == State::Quoting) {
            if (line.compare(start, close.size(), close) == 0) {
                state = State::Prose;
            } else {
                quotations.back().text +=
                    (manPage ? unescaped(line) : line.substr(std::min(indent, start))) + "\n";
            }
        } else if (const std::string marker = markerIn(line.substr(start), markerStart, markerEnd);
                   marker.rfind("output of ", 0) == 0 || marker.rfind("error of ", 0) == 0 ||
                   marker.rfind("code from ", 0) == 0 || marker.rfind("packages of ", 0) == 0 ||
                   marker.rfind("strace of ", 0) == 0) {
            quotations.push_back({marker, "", number});
            state = State::Marked;
        } else if (state == State::Marked && line.compare(start, open.size(), open) == 0) {
            indent = start;
            state = State::Quoting;
        }
    }
    return quotations;
}

// The entries of one of the project's lists (tools/packages.txt, toolchains/architectures.txt,
// packaging/promises.txt), a line each, comment lines and blank ones left out: each entry's
// first `fields - 1` words, then the rest of its line.
std::vector<std::vector<std::string>> listIn(const std::string& path, std::size_t fields)
{
    std::istringstream lines(harness::readFile(std::string(testSetup::sourceDir) + "/" + path));
    std::vector<std::vector<std::string>> entries;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> entry;
        for (std::string word; entry.size() + 1 < fields && words >> word;) {
            entry.push_back(word);
        }
        std::string rest;
        std::getline(words >> std::ws, rest);
        entry.push_back(rest);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> packagesOf(const std::string& group)
{
    const std::vector<std::vector<std::string>> groups = listIn("tools/packages.txt", 2);
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const auto& entry) { return entry[0] == group; });
    if (found == groups.end()) {
        ADD_FAILURE() << "no group " << group << " in tools/packages.txt";
        return {};
    }
    std::istringstream words((*found)[1]);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::string outputOf(const Program& program)
{
    const harness::Result result = testSetup::runProgram(program.path, harness::Launch{});
    EXPECT_EQ(harness::describeEnd(result), "exit 0") << program.name;
    return result.out;
}

// What `strace -e trace=write PROGRAM > file` shows, as strace shows it, of the program's own
// writes to standard output and its end: a sanitized build's runtime makes writes of its own
// (and its leak check, which cannot work under a tracer, is left out).
std::string writesIntoAFile(const Program& program)
{
    harness::Launch launch;
    launch.output = harness::Output::File;
    launch.wrapper = {testSetup::stracePath, "-e", "trace=write"};
    launch.addedEnvironment = {"LSAN_OPTIONS=detect_leaks=0"};
    std::istringstream lines(testSetup::runProgram(program.path, launch).err);
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("write(1, ", 0) == 0 || line.rfind("+++ ", 0) == 0) {
            shown += line + "\n";
        }
    }
    return shown;
}

std::string errorIntoFullDisk(const Program& program)
{
    harness::Launch launch;
    launch.output = harness::Output::DevFull;
    return testSetup::runProgram(program.path, launch).err;
}

// Where a line's comment starts: the first // outside a string or character literal.
std::size_t commentStart(const std::string& line)
{
    char quote = '\0'; // the quote of the literal we are in, if any
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (quote != '\0') {
            if (line[i] == '\\') {
                ++i; // an escaped character, the quote among them, ends nothing
            } else if (line[i] == quote) {
                quote = '\0';
            }
        } else if (line[i] == '"' || line[i] == '\'') {
            quote = line[i];
        } else if (line.compare(i, 2, "//") == 0) {
            return i;
        }
    }
    return line.size();
}

// The lines of code, each without its indentation and its comment, blank ones left out.
std::vector<std::string> codeLines(const std::string& text)
{
    std::istringstream lines(text);
    std::vector<std::string> code;
    for (std::string line; std::getline(lines, line);) {
        line.resize(commentStart(line));
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) {
            code.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
        }
    }
    return code;
}

// Whether the quoted code stands in the source file as it is quoted.
bool standsIn(const std::string& quoted, const std::string& path)
{
    const std::vector<std::string> quote = codeLines(quoted);
    const std::vector<std::string> source = codeLines(harness::readFile(path));
    return !quote.empty() &&
           std::search(source.begin(), source.end(), quote.begin(), quote.end()) != source.end();
}

class Quotations : public ::testing::TestWithParam<Document> {};

TEST_P(Quotations, AreWhatTheProgramsPrint)
{
    const std::vector<Quotation> quotations = quotationsIn(GetParam());
    ASSERT_FALSE(quotations.empty()) << "no marked quotation in " << GetParam().path;

    std::map<std::string, std::string> parts; // program name: its parts so far, in order
    for (const Quotation& quotation : quotations) {
        SCOPED_TRACE(std::string(GetParam().path) + ":" + std::to_string(quotation.line) + ": " +
                     quotation.marker);
        bool known = false;
        for (const Program& program : programs()) {
            if (quotation.marker == "output of " + program.name) {
                EXPECT_EQ(quotation.text, outputOf(program));
            } else if (quotation.marker == "output of " + program.name + ", in part") {
                parts[program.name] += quotation.text;
            } else if (quotation.marker == "error of " + program.name + " into a full disk") {
                EXPECT_EQ(quotation.text, errorIntoFullDisk(program));
            } else if (quotation.marker == "strace of " + program.name + " into a file") {
                if (*testSetup::straceProblem == '\0') {
                    EXPECT_EQ(quotation.text, writesIntoAFile(program));
                }
            } else {
                continue;
            }
            known = true;
        }
        if (quotation.marker.rfind("packages of ", 0) == 0) {
            const std::string group = quotation.marker.substr(std::string("packages of ").size());
            const std::string install = "apt-get install -y ";
            const std::size_t at = quotation.text.rfind(install);
            ASSERT_NE(at, std::string::npos) << "no " << install << "in:\n" << quotation.text;
            std::string named = quotation.text.substr(at + install.size());
            named.resize(named.find_last_not_of('\n') + 1);
            EXPECT_EQ(named, joined(packagesOf(group)))
                << "the packages of the group " << group << " in tools/packages.txt";
            known = true;
        }
        if (quotation.marker.rfind("code from ", 0) == 0) {
            const std::string path = quotation.marker.substr(std::string("code from ").size());
            EXPECT_TRUE(standsIn(quotation.text, std::string(testSetup::sourceDir) + "/" + path))
                << "the quoted code is not in " << path << ":\n"
                << quotation.text;
            known = true;
        }
        EXPECT_TRUE(known) << "a marker this test does not know";
    }
    for (const Program& program : programs()) {
        if (const auto found = parts.find(program.name); found != parts.end()) {
            EXPECT_EQ(found->second, outputOf(program))
                << "the parts of " << program.name << "'s output, put together";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, Quotations, ::testing::ValuesIn(documents()),
                         [](const ::testing::TestParamInfo<Document>& param) {
                             return param.param.name;
                         });

// The rows of the Markdown table just after the line <!-- marker --> in the document, each as
// its cells, trimmed; its heading first, the rule under it left out.
std::vector<std::vector<std::string>> tableWithHeadingAfter(const std::string& path,
                                                            const std::string& marker)
{
    std::istringstream lines(harness::readFile(std::string(testSetup::sourceDir) + "/" + path));
    std::vector<std::vector<std::string>> rows;
    bool found = false;
    int row = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!found) {
            found = line == "<!-- " + marker + " -->";
            continue;
        }
        if (line.rfind('|', 0) != 0) {
            break;
        }
        if (++row == 2) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream text(line.substr(1));
        for (std::string cell; std::getline(text, cell, '|');) {
            const std::size_t first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos
                                ? ""
                                : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        rows.push_back(cells);
    }
    EXPECT_TRUE(found) << "no <!-- " << marker << " --> in " << path;
    return rows;
}

// The same, its heading left out too.
std::vector<std::vector<std::string>> tableAfter(const std::string& path, const std::string& marker)
{
    std::vector<std::vector<std::string>> rows = tableWithHeadingAfter(path, marker);
    if (!rows.empty()) {
        rows.erase(rows.begin());
    }
    return rows;
}

// A table in a document that shows one of the project's lists: its rows begin with the list's
// entries, in the list's order, and there are no others.
struct ListedTable {
    const char* name;
    const char* document;
    const char* list;
    std::size_t fields; // of each entry, as listIn() splits it
};

void PrintTo(const ListedTable& table, std::ostream* os)
{
    *os << table.name;
}

class ListedTables : public ::testing::TestWithParam<ListedTable> {};

TEST_P(ListedTables, ShowTheListAsItIs)
{
    const ListedTable& table = GetParam();
    const std::vector<std::vector<std::string>> entries = listIn(table.list, table.fields);
    const std::vector<std::vector<std::string>> rows = tableAfter(table.document, table.name);
    ASSERT_FALSE(entries.empty()) << table.list;
    EXPECT_EQ(rows.size(), entries.size()) << table.document << " against " << table.list;
    for (std::size_t i = 0; i < std::min(rows.size(), entries.size()); ++i) {
        const std::vector<std::string> shown(
            rows[i].begin(),
            rows[i].begin() + static_cast<std::ptrdiff_t>(std::min(rows[i].size(), table.fields)));
        EXPECT_EQ(shown, entries[i])
            << table.document << ", row " << i + 1 << ", against " << table.list;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListedTables,
    ::testing::Values(ListedTable{"architectures", "HACKING.md", "toolchains/architectures.txt", 2},
                      ListedTable{"promises", "HACKING.md", "packaging/promises.txt", 3}),
    [](const ::testing::TestParamInfo<ListedTable>& param) {
        return std::string(param.param.name);
    });

// The C++ library this test is built with, as the tables' headings name it, and its major
// version, which GCC's and LLVM's releases share.
#ifdef _LIBCPP_VERSION
constexpr const char* library = "libc++";
constexpr int libraryVersion = _LIBCPP_VERSION / 1000;
#else
constexpr const char* library = "libstdc++";
constexpr int libraryVersion = _GLIBCXX_RELEASE;
#endif

// What gdb read from one run of a program, a line of its main at a time (harness/stepState.py).
struct SteppedRun {
    std::map<std::string, std::string> sizes;
    struct Line {
        std::string code;
        std::map<std::string, std::string> figures;
    };
    std::vector<Line> lines;
};

std::vector<std::string> fieldsOf(const std::string& record)
{
    std::vector<std::string> fields;
    std::istringstream text(record);
    for (std::string field; std::getline(text, field, '\t');) {
        fields.push_back(field);
    }
    if (!record.empty() && record.back() == '\t') {
        fields.emplace_back();
    }
    return fields;
}

std::string unescapedRecord(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::map<std::string, std::string> pairsFrom(const std::vector<std::string>& fields,
                                             std::size_t first)
{
    std::map<std::string, std::string> pairs;
    for (std::size_t i = first; i + 1 < fields.size(); i += 2) {
        pairs[fields[i]] = unescapedRecord(fields[i + 1]);
    }
    return pairs;
}

// The test's own environment without a preloaded library (LD_PRELOAD, as faketime sets it),
// whose allocations and start-up are no part of the figures that a user's run shows.
std::vector<std::string> environmentWithoutPreload()
{
    std::vector<std::string> kept;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string(*variable).rfind("LD_PRELOAD=", 0) != 0) {
            kept.emplace_back(*variable);
        }
    }
    return kept;
}

// The records that harness/stepState.py writes of a run of the program under gdb, each as its
// fields, gdb's own words left out; `environment` chooses what it does, `output` where gdb's
// standard output, and the program's unless the script sends it to a file, goes. What gdb
// wrote, records and all, goes to `shown` if it is given.
std::vector<std::vector<std::string>> gdbRecords(const Program& program,
                                                 std::vector<std::string> environment,
                                                 harness::Output output = harness::Output::Pipe,
                                                 std::string* shown = nullptr)
{
    const harness::TemporaryFile file;
    harness::Launch launch;
    launch.arguments = {"-nx", "-batch", "-x",
                        std::string(testSetup::sourceDir) + "/tests/harness/stepState.py",
                        program.path};
    environment.push_back("WALKTHROUGHS_OUTPUT=" + file.path());
    launch.environment = environmentWithoutPreload();
    launch.addedEnvironment = environment;
    launch.output = output;
    launch.timeout = std::chrono::seconds(120);
    const harness::Result result = harness::run(testSetup::gdbPath, launch);
    EXPECT_EQ(harness::describeEnd(result), "exit 0") << result.out << result.err;
    if (shown != nullptr) {
        *shown = result.out;
    }
    static const std::vector<std::string> kinds{"state", "sizes", "unbuffered", "terminal"};
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() >= 2 && std::find(kinds.begin(), kinds.end(), fields[0]) != kinds.end()) {
            records.push_back(std::move(fields));
        }
    }
    if (records.empty()) {
        ADD_FAILURE() << "gdb wrote no record:\n" << result.out << result.err;
    }
    return records;
}

// The first record of a kind among them, or nothing.
std::optional<std::vector<std::string>>
recordOf(const std::vector<std::vector<std::string>>& records, const std::string& kind)
{
    const auto found =
        std::find_if(records.begin(), records.end(),
                     [&](const std::vector<std::string>& fields) { return fields[0] == kind; });
    if (found == records.end()) {
        ADD_FAILURE() << "gdb wrote no record of the kind " << kind;
        return std::nullopt;
    }
    return *found;
}

// The class whose objects gdb follows in a program's run, if any: RobotDemo's robots.
std::string trackedIn(const Program& program)
{
    return program.name == "RobotDemo" ? "MyRobot" : "";
}

SteppedRun stepThrough(const Program& program)
{
    const std::string tracked = trackedIn(program);
    SteppedRun run;
    for (const std::vector<std::string>& fields :
         gdbRecords(program, {"WALKTHROUGHS_TRACKED=" + tracked})) {
        if (fields[0] == "state") {
            run.lines.push_back({fields[1], pairsFrom(fields, 2)});
        } else if (fields[0] == "sizes") {
            run.sizes = pairsFrom(fields, 1);
        }
    }
    EXPECT_FALSE(run.lines.empty()) << "gdb read no line of main";
    return run;
}

// The same, once a program: the tables, the pictures and the figures all read one run.
const SteppedRun& steppedRun(const Program& program)
{
    static std::map<std::string, SteppedRun> runs;
    auto found = runs.find(program.name);
    if (found == runs.end()) {
        found = runs.emplace(program.name, stepThrough(program)).first;
    }
    return found->second;
}

// The one figure whose key ends so (the one vector's size, say), or "" if there is none.
std::string figureEndingIn(const std::map<std::string, std::string>& figures,
                           const std::string& end)
{
    for (const auto& [key, value] : figures) {
        if (key.size() >= end.size() &&
            key.compare(key.size() - end.size(), end.size(), end) == 0) {
            return value;
        }
    }
    return "";
}

std::string bytes(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// "`[alice,bob,john]` `[alice,bob]`": the lines of a text, each as code; "none" for no text.
std::string linesAsCode(const std::string& text)
{
    std::string cell;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        cell += (cell.empty() ? "`" : " `") + line + "`";
    }
    return cell.empty() ? "none" : cell;
}

// "`firstRobot` on the stack; `*secondRobot` on the heap", from "firstRobot stack; ...".
std::string aliveAsText(const std::string& alive, std::size_t* onHeap)
{
    std::string cell;
    std::istringstream objects(alive);
    for (std::string object; std::getline(objects >> std::ws, object, ';');) {
        const std::size_t space = object.rfind(' ');
        const std::string where = object.substr(space + 1);
        cell += (cell.empty() ? "`" : "; `") + object.substr(0, space) + "` on the " + where;
        if (where == "heap") {
            ++*onHeap;
        }
    }
    return cell.empty() ? "none" : cell;
}

// The cell a table of state must show under a heading after one line, as the run has it; no
// value for a heading that is the reader's (the step) or the other library's.
std::optional<std::string> cellFor(const std::string& heading, const SteppedRun::Line& line,
                                   const SteppedRun& run, const std::string& tracked)
{
    const std::map<std::string, std::string>& figures = line.figures;
    const std::size_t comma = heading.rfind(", ");
    const std::string of = comma == std::string::npos ? "" : heading.substr(comma + 2);
    if (of == "libstdc++" || of == "libc++") {
        if (of != library) {
            return std::nullopt;
        }
        const std::string what = heading.substr(0, comma);
        if (what == "Entries' block") {
            return bytes(std::stoul(figureEndingIn(figures, ".block")));
        }
        if (what == "On the heap") {
            std::size_t onHeap = 0;
            aliveAsText(figures.at("alive"), &onHeap);
            return bytes(onHeap * std::stoul(run.sizes.at(tracked)));
        }
    }
    if (heading == "Step") {
        return std::nullopt;
    }
    if (heading == "After the line") {
        return "`" + line.code + "`";
    }
    if (heading == "Size" || heading == "Capacity") {
        return figureEndingIn(figures, heading == "Size" ? ".size" : ".capacity");
    }
    if (heading == "Allocations so far") {
        return figures.at("allocations");
    }
    if (heading == "Output so far") {
        return linesAsCode(figures.at("written") + figures.at("buffered"));
    }
    if (heading == "In stdout's buffer") {
        return bytes(figures.at("buffered").size());
    }
    if (heading == "Written") {
        return bytes(figures.at("written").size());
    }
    if (heading == "Alive, and where") {
        std::size_t onHeap = 0;
        return aliveAsText(figures.at("alive"), &onHeap);
    }
    ADD_FAILURE() << "a heading this test does not know: " << heading;
    return std::nullopt;
}

const Program& programNamed(const std::string& name)
{
    const auto found = std::find_if(programs().begin(), programs().end(),
                                    [&](const Program& program) { return program.name == name; });
    EXPECT_NE(found, programs().end()) << name;
    return found == programs().end() ? programs().front() : *found;
}

class StateTables : public ::testing::TestWithParam<std::string> {};

// A row for every line of main that gdb stepped over, in order, each cell what the run showed.
TEST_P(StateTables, AreWhatARunShows)
{
    if (*testSetup::gdbProblem != '\0') {
        GTEST_SKIP() << testSetup::gdbProblem;
    }
    const Program& program = programNamed(GetParam());
    const SteppedRun& run = steppedRun(program);
    const std::vector<std::vector<std::string>> rows =
        tableWithHeadingAfter("docs/walkthrough.md", "state of " + program.name);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string>& headings = rows.front();
    EXPECT_EQ(rows.size() - 1, run.lines.size()) << "rows against lines that gdb stepped over";
    for (std::size_t i = 0; i + 1 < rows.size() && i < run.lines.size(); ++i) {
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), headings.size()) << "row " << i + 1;
        for (std::size_t column = 0; column < headings.size(); ++column) {
            if (const auto cell =
                    cellFor(headings[column], run.lines[i], run, trackedIn(program))) {
                EXPECT_EQ(row[column], *cell)
                    << "row " << i + 1 << " (after `" << run.lines[i].code << "`), column "
                    << headings[column] << ", with " << library;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Walkthrough, StateTables, ::testing::Values("RosterDemo", "RobotDemo"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param;
                         });

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The value of an attribute in an XML tag's text, its few entities read; "" if it has none.
std::string attribute(const std::string& tag, const std::string& name)
{
    const std::string start = " " + name + "=\"";
    const std::size_t at = tag.find(start);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + start.size();
    std::string value = tag.substr(from, tag.find('"', from) - from);
    static const std::vector<std::pair<std::string, std::string>> entities{
        {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        for (std::size_t found = value.find(entity); found != std::string::npos;
             found = value.find(entity, found + 1)) {
            value.replace(found, entity.size(), character);
        }
    }
    return value;
}

// The first number in a text, its thousands separators left out: "4,096 bytes" gives 4096.
std::string firstNumberIn(const std::string& text)
{
    const auto digit = std::find_if(text.begin(), text.end(), isDigit);
    std::string number;
    for (auto it = digit; it != text.end() && (isDigit(*it) || *it == ','); ++it) {
        if (*it != ',') {
            number += *it;
        }
    }
    return number;
}

// The anchor a heading gets on the project's page, and from pandoc's GitHub Markdown: lower
// case, spaces as hyphens, punctuation left out; a heading met before gets -1, -2, ...
std::string anchorOf(const std::string& heading, std::map<std::string, int>* seen)
{
    std::string anchor;
    for (const char c : heading) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '_') {
            anchor += static_cast<char>(std::tolower(byte));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    const int times = (*seen)[anchor]++;
    return times == 0 ? anchor : anchor + "-" + std::to_string(times);
}

// A Markdown text's headings, as anchors, its links' targets, and of those the pictures it
// shows (![what](target)); what is code is left out.
struct MarkdownLinks {
    std::vector<std::string> anchors;
    std::vector<std::string> targets;
    std::vector<std::string> pictures;
};

MarkdownLinks linksOfMarkdown(const std::string& text)
{
    MarkdownLinks found;
    std::map<std::string, int> seen;
    std::istringstream lines(text);
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
        if (line.compare(start, 3, "```") == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            continue;
        }
        if (line.rfind('#', 0) == 0) {
            const std::size_t words = line.find_first_not_of('#');
            std::string heading = line.substr(line.find_first_not_of(' ', words));
            heading.erase(std::remove(heading.begin(), heading.end(), '`'), heading.end());
            found.anchors.push_back(anchorOf(heading, &seen));
        }
        std::string prose; // the line without its code spans
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '`') {
                const std::size_t close = line.find('`', i + 1);
                i = close == std::string::npos ? line.size() : close;
                prose += "code";
            } else {
                prose += line[i];
            }
        }
        for (std::size_t at = prose.find("]("); at != std::string::npos;
             at = prose.find("](", at + 1)) {
            const std::string target = prose.substr(at + 2, prose.find(')', at) - at - 2);
            found.targets.push_back(target);
            const std::size_t open = prose.rfind('[', at);
            if (open != std::string::npos && open > 0 && prose[open - 1] == '!') {
                found.pictures.push_back(target);
            }
        }
    }
    return found;
}

// An HTML text's ids and the targets of its href and src attributes (its pictures left empty).
MarkdownLinks linksOfHtml(const std::string& text)
{
    MarkdownLinks found;
    const auto valuesOf = [&](const std::string& name, std::vector<std::string>* values) {
        const std::string start = name + "=\"";
        for (std::size_t at = text.find(start); at != std::string::npos;
             at = text.find(start, at + 1)) {
            if (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])) != 0) {
                const std::size_t from = at + start.size();
                values->push_back(text.substr(from, text.find('"', from) - from));
            }
        }
    };
    valuesOf("id", &found.anchors);
    valuesOf("href", &found.targets);
    valuesOf("src", &found.targets);
    return found;
}

// The pictures the walkthrough shows, in the order it shows them: ![what](...svg).
std::vector<std::string> picturesOfWalkthrough()
{
    return linksOfMarkdown(
               harness::readFile(std::string(testSetup::sourceDir) + "/docs/walkthrough.md"))
        .pictures;
}

// Each picture names the run and the line after which it shows the program (on its <svg>:
// data-program, data-after); each figure in it is a <text> with data-figure, the key of what
// gdb read (a figure of that line, or "sizeof " and a size), and data-library where the
// figure is one library's. Its first number must be what the run showed.
TEST(Pictures, ShowWhatARunShows)
{
    if (*testSetup::gdbProblem != '\0') {
        GTEST_SKIP() << testSetup::gdbProblem;
    }
    const std::vector<std::string> pictures = picturesOfWalkthrough();
    ASSERT_FALSE(pictures.empty()) << "the walkthrough shows no picture";
    for (const std::string& picture : pictures) {
        SCOPED_TRACE(picture);
        const std::string svg =
            harness::readFile(std::string(testSetup::sourceDir) + "/docs/" + picture);
        const std::size_t root = svg.find("<svg ");
        ASSERT_NE(root, std::string::npos);
        const std::string rootTag = svg.substr(root, svg.find('>', root) - root);
        const std::string program = attribute(rootTag, "data-program");
        const std::string after = attribute(rootTag, "data-after");
        const SteppedRun& run = steppedRun(programNamed(program));
        const auto line =
            std::find_if(run.lines.begin(), run.lines.end(),
                         [&](const SteppedRun::Line& each) { return each.code == after; });
        ASSERT_NE(line, run.lines.end()) << "no line `" << after << "` in " << program << "'s main";
        int figures = 0;
        for (std::size_t at = svg.find("<text "); at != std::string::npos;
             at = svg.find("<text ", at + 1)) {
            const std::string tag = svg.substr(at, svg.find('>', at) - at);
            const std::string key = attribute(tag, "data-figure");
            const std::string of = attribute(tag, "data-library");
            if (key.empty() || (!of.empty() && of != library)) {
                continue;
            }
            ++figures;
            const std::size_t from = svg.find('>', at) + 1;
            const std::string shown = svg.substr(from, svg.find('<', from) - from);
            std::string value;
            if (key.rfind("sizeof ", 0) == 0) {
                value = run.sizes.count(key.substr(7)) != 0 ? run.sizes.at(key.substr(7)) : "";
            } else if (key == "written" || key == "buffered") {
                value = std::to_string(line->figures.at(key).size());
            } else {
                value = line->figures.count(key) != 0 ? line->figures.at(key) : "";
            }
            EXPECT_EQ(firstNumberIn(shown), value) << "\"" << shown << "\", the figure " << key
                                                   << " after `" << after << "`, with " << library;
        }
        EXPECT_GT(figures, 0) << "no figure of " << library << " in the picture";
    }
}

// Each link of a document that does not lead to a file in its folder's tree, or to an anchor
// there is in that document; a link out of the project (https:, mailto:) is not followed.
std::vector<std::string> brokenLinks(const MarkdownLinks& links, const std::string& folder)
{
    std::vector<std::string> broken;
    for (const std::string& target : links.targets) {
        if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0 ||
            target.rfind("mailto:", 0) == 0) {
            continue;
        }
        const std::size_t hash = target.find('#');
        const std::string file = target.substr(0, hash);
        if (!file.empty() && !std::filesystem::exists(std::filesystem::path(folder) / file)) {
            broken.push_back(target + " (no such file)");
        } else if (hash != std::string::npos && file.empty() &&
                   std::find(links.anchors.begin(), links.anchors.end(), target.substr(hash + 1)) ==
                       links.anchors.end()) {
            broken.push_back(target + " (no such anchor)");
        } else if (hash != std::string::npos && !file.empty()) {
            broken.push_back(target +
                             " (an anchor in another document, which this test does not follow)");
        }
    }
    return broken;
}

TEST(Links, LeadWhereTheySayInTheSourceTree)
{
    for (const char* document :
         {"README.md", "HACKING.md", "bench/README.md", "docs/walkthrough.md"}) {
        const std::string path = std::string(testSetup::sourceDir) + "/" + document;
        const MarkdownLinks links = linksOfMarkdown(harness::readFile(path));
        EXPECT_EQ(brokenLinks(links, std::filesystem::path(path).parent_path().string()),
                  std::vector<std::string>{})
            << document;
    }
}

// A fresh folder, removed with all it holds when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "walkthroughs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        }
        path_ = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The walkthrough as this build installs it: every link and picture leads where it says in
// the installed tree, in the Markdown (compressed, as the release has it, or not) and in the
// HTML copy; and every source it quotes is there, in examples/.
TEST(InstalledWalkthrough, EveryLinkAndPictureLeadsWhereItSays)
{
    const TemporaryFolder prefix;
    harness::Launch install;
    install.arguments = {"--install", testSetup::binaryDir, "--prefix", prefix.path()};
    install.timeout = std::chrono::seconds(60);
    const harness::Result installed = harness::run(testSetup::cmakeCommand, install);
    ASSERT_EQ(harness::describeEnd(installed), "exit 0") << installed.out << installed.err;
    const std::string docs = prefix.path() + "/" + testSetup::docDir;

    std::string markdown;
    if (std::filesystem::exists(docs + "/walkthrough.md.gz")) {
        harness::Launch gunzip;
        gunzip.arguments = {"-dc", docs + "/walkthrough.md.gz"};
        markdown = harness::run("/bin/gzip", gunzip).out;
    } else {
        markdown = harness::readFile(docs + "/walkthrough.md");
    }
    ASSERT_FALSE(markdown.empty()) << "no walkthrough in " << docs;
    EXPECT_EQ(brokenLinks(linksOfMarkdown(markdown), docs), std::vector<std::string>{})
        << "walkthrough.md";
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
        const std::string quoted =
            markerIn(line.substr(std::min(line.find_first_not_of(' '), line.size())),
                     "<!-- code from ", " -->");
        if (!quoted.empty()) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(docs) / "examples" / quoted))
                << quoted;
        }
    }

    if (*testSetup::htmlProblem != '\0') {
        GTEST_SKIP() << "no HTML copy to check: " << testSetup::htmlProblem;
    }
    const std::string html = harness::readFile(docs + "/walkthrough.html");
    ASSERT_FALSE(html.empty()) << "no walkthrough.html in " << docs;
    const MarkdownLinks htmlLinks = linksOfHtml(html);
    EXPECT_EQ(brokenLinks(htmlLinks, docs), std::vector<std::string>{}) << "walkthrough.html";
    for (const std::string& picture : picturesOfWalkthrough()) {
        EXPECT_NE(std::find(htmlLinks.targets.begin(), htmlLinks.targets.end(), picture),
                  htmlLinks.targets.end())
            << "the HTML copy does not show " << picture;
    }
}

// The figures in the documents' prose, each marked by a comment just after it:
//
//   takes 72,704<!-- figure: start-up reserve of RosterDemo, libstdc++ --> bytes
//
// the comment naming what was measured, "of" the program it was measured on, and, where the
// figure is one C++ library's, one version's of it or one word size's, which (", libc++",
// ", libstdc++ 12", ", 32-bit"). Each is
// measured here, in this build, where it can be: by what the test itself is built as (the
// sizes of a string and of a robot), by a run of the program, by gdb (the counts of a run, and
// a run whose stdout has no buffer) or by valgrind. A figure of the other library, or of the
// other word size, is left to the build that has it.
struct Figure {
    std::string document;
    int line = 0;
    std::string shown; // the number just before the comment, its separators left out
    std::string measure;
    std::string program;
    std::string library; // empty: the same with both
    std::string bits;    // empty: the same on both word sizes
};

// "four" gives "4", "once" "1"; a word that is no small count gives "".
std::string numberInWords(std::string word)
{
    static const std::vector<std::string> counts{"zero", "one", "two",   "three", "four",
                                                 "five", "six", "seven", "eight", "nine"};
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "once") {
        return "1";
    }
    if (word == "twice") {
        return "2";
    }
    const auto found = std::find(counts.begin(), counts.end(), word);
    return found == counts.end() ? "" : std::to_string(found - counts.begin());
}

std::vector<Figure> figuresIn(const std::string& document)
{
    std::vector<Figure> figures;
    std::istringstream lines(harness::readFile(std::string(testSetup::sourceDir) + "/" + document));
    int number = 0;
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.compare(std::min(line.find_first_not_of(' '), line.size()), 3, "```") == 0) {
            fenced = !fenced;
        }
        const std::string start = "<!-- figure: ";
        for (std::size_t at = line.find(start); !fenced && at != std::string::npos;
             at = line.find(start, at + 1)) {
            if (std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at), '`') % 2 !=
                0) {
                continue; // a marker shown as code, as the guide shows one
            }
            Figure figure{document, number, "", "", "", "", ""};
            std::size_t begin = at;
            // A figure that two comments mark, as two libraries' or word sizes' alike.
            while (begin >= 3 && line.compare(begin - 3, 3, "-->") == 0 &&
                   line.rfind(start, begin) != std::string::npos) {
                begin = line.rfind(start, begin - 3);
            }
            while (begin > 0 && (isDigit(line[begin - 1]) || line[begin - 1] == ',')) {
                --begin;
            }
            figure.shown = firstNumberIn(line.substr(begin, at - begin));
            if (figure.shown.empty()) { // a count in words: "four allocations", "once"
                std::size_t word = begin;
                while (word > 0 && std::isalpha(static_cast<unsigned char>(line[word - 1])) != 0) {
                    --word;
                }
                figure.shown = numberInWords(line.substr(word, begin - word));
            }
            const std::size_t from = at + start.size();
            std::istringstream parts(line.substr(from, line.find(" -->", from) - from));
            std::string part;
            std::getline(parts, part, ',');
            const std::size_t of = part.find(" of ");
            figure.measure = part.substr(0, of);
            figure.program = of == std::string::npos ? "" : part.substr(of + 4);
            while (std::getline(parts >> std::ws, part, ',')) {
                (part.find("-bit") != std::string::npos ? figure.bits : figure.library) = part;
            }
            figures.push_back(figure);
        }
    }
    return figures;
}

// What valgrind says of a run: its report, without the process number at each line's start.
std::string valgrindReport(const Program& program, const std::vector<std::string>& options)
{
    harness::Launch launch;
    launch.environment = environmentWithoutPreload();
    launch.wrapper = {testSetup::valgrindPath};
    launch.wrapper.insert(launch.wrapper.end(), options.begin(), options.end());
    launch.timeout = std::chrono::seconds(60);
    const harness::Result result = testSetup::runProgram(program.path, launch);
    EXPECT_EQ(harness::describeEnd(result), "exit 0") << result.err;
    return result.err;
}

// The number just after the first `before` in a text, e.g. in "total heap usage: 6 allocs".
std::string numberAfter(const std::string& text, const std::string& before)
{
    const std::size_t at = text.find(before);
    return at == std::string::npos ? "" : firstNumberIn(text.substr(at + before.size(), 20));
}

class FigureMeasurer {
public:
    // The figure as this build measures it; no value where this build cannot measure it.
    std::optional<std::string> measure(const Figure& figure)
    {
        const std::string& what = figure.measure;
        if (what == "string size") {
            return std::to_string(sizeof(std::string));
        }
        if (what == "robot size") {
            return std::to_string(sizeof(MyRobot));
        }
        if (what == "inline capacity") {
            return std::to_string(std::string().capacity());
        }
        if (what == "largest int") {
            return std::to_string(std::numeric_limits<int>::max());
        }
        const Program& program = programNamed(figure.program);
        if (what == "bytes") {
            return std::to_string(outputOf(program).size());
        }
        if (what == "lines") {
            const std::string text = outputOf(program);
            return std::to_string(std::count(text.begin(), text.end(), '\n'));
        }
        if (what.rfind("bytes in line ", 0) == 0) {
            std::istringstream text(outputOf(program));
            std::vector<std::string> lines;
            for (std::string line; std::getline(text, line);) {
                lines.push_back(line);
            }
            const std::size_t wanted =
                std::stoul(what.substr(std::string("bytes in line ").size()));
            return wanted >= 1 && wanted <= lines.size()
                       ? std::to_string(lines[wanted - 1].size() + 1)
                       : "no such line";
        }
        if (what == "allocations" || what == "writes" || what == "stdout buffer") {
            if (*testSetup::gdbProblem != '\0') {
                return std::nullopt;
            }
            const std::map<std::string, std::string>& last =
                steppedRun(program).lines.back().figures;
            return last.at(what == "stdout buffer" ? "buffer" : what);
        }
        if (what == "terminal buffer") {
            if (*testSetup::gdbProblem != '\0') {
                return std::nullopt;
            }
            return onTerminal(program);
        }
        if (what == "unbuffered writes") {
            if (*testSetup::gdbProblem != '\0') {
                return std::nullopt;
            }
            return unbuffered(program);
        }
        if (what.rfind("valgrind ", 0) == 0 || what == "start-up reserve") {
            if (*testSetup::valgrindProblem != '\0') {
                return std::nullopt;
            }
            return valgrindFigure(what, program);
        }
        ADD_FAILURE() << "a figure this test does not know: " << what;
        return std::nullopt;
    }

private:
    static std::string unbuffered(const Program& program)
    {
        const auto record =
            recordOf(gdbRecords(program, {"WALKTHROUGHS_UNBUFFERED=1"}), "unbuffered");
        if (!record) {
            return "";
        }
        const std::map<std::string, std::string> figures = pairsFrom(*record, 1);
        EXPECT_EQ(figures.at("written"), testSetup::expectedText(program))
            << "the text, written without a buffer";
        return figures.at("writes");
    }

    static std::string onTerminal(const Program& program)
    {
        std::string shown;
        const auto record = recordOf(
            gdbRecords(program, {"WALKTHROUGHS_ON_TERMINAL=1"}, harness::Output::Terminal, &shown),
            "terminal");
        EXPECT_NE(shown.find(testSetup::expectedText(program)), std::string::npos)
            << "the text, on the terminal:\n"
            << shown;
        return record ? pairsFrom(*record, 1).at("buffer") : "";
    }

    std::string valgrindFigure(const std::string& what, const Program& program)
    {
        const bool withoutFreeres = what.find(" without freeres") != std::string::npos;
        const std::string key = program.name + (withoutFreeres ? " without freeres" : "");
        if (what == "start-up reserve") {
            // The first block of the run, taken before main, as --trace-malloc lists them.
            const std::string trace = valgrindReport(program, {"--trace-malloc=yes"});
            return numberAfter(trace, "-- malloc(");
        }
        auto found = reports_.find(key);
        if (found == reports_.end()) {
            std::vector<std::string> options;
            if (withoutFreeres) {
                options = {"--run-libc-freeres=no", "--run-cxx-freeres=no"};
            }
            found = reports_.emplace(key, valgrindReport(program, options)).first;
        }
        const std::string& report = found->second;
        const std::string counted = what.substr(0, what.find(" without freeres"));
        if (counted == "valgrind allocs") {
            return numberAfter(report, "total heap usage: ");
        }
        if (counted == "valgrind frees") {
            return numberAfter(report, " allocs, ");
        }
        if (counted == "valgrind bytes at exit") {
            return numberAfter(report, "in use at exit: ");
        }
        if (counted == "valgrind blocks at exit") {
            return numberAfter(report, " bytes in ");
        }
        ADD_FAILURE() << "a figure of valgrind's that this test does not know: " << what;
        return "";
    }

    std::map<std::string, std::string> reports_;
};

TEST(Figures, AreWhatThisBuildMeasures)
{
    const std::string bits = std::to_string(sizeof(void*) * 8) + "-bit";
    FigureMeasurer measurer;
    int checked = 0;
    int marked = 0;
    for (const char* document : {"docs/walkthrough.md", "README.md", "HACKING.md"}) {
        for (const Figure& figure : figuresIn(document)) {
            ++marked;
            const std::string versioned =
                std::string(library) + " " + std::to_string(libraryVersion);
            if ((!figure.library.empty() && figure.library != library &&
                 figure.library != versioned) ||
                (!figure.bits.empty() && figure.bits != bits)) {
                continue;
            }
            if (const auto value = measurer.measure(figure)) {
                ++checked;
                EXPECT_EQ(figure.shown, *value)
                    << figure.document << ":" << figure.line << ": the figure " << figure.measure
                    << (figure.program.empty() ? "" : " of " + figure.program) << ", with "
                    << library << ", " << bits;
            }
        }
    }
    ASSERT_GT(marked, 0) << "no figure is marked";
    if (checked == 0) {
        GTEST_SKIP() << "this build can measure none of the marked figures";
    }
}

std::string firstLine(const std::string& path, const std::string& start = "")
{
    std::istringstream lines(harness::readFile(path));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return "";
}

// 2026-12-22 as a changelog's date has it: 22 Dec 2026.
std::string changelogDay(const std::string& isoDate)
{
    static const std::vector<std::string> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::size_t month = std::stoul(isoDate.substr(5, 2));
    return std::to_string(std::stoi(isoDate.substr(8, 2))) + " " + months.at(month - 1) + " " +
           isoDate.substr(0, 4);
}

// CMakeLists.txt declares the version and its day; every copy of them must agree.
TEST(Version, EveryCopyIsTheDeclaredOne)
{
    const std::string top = std::string(testSetup::sourceDir) + "/";
    const std::string version = testSetup::version;
    const std::string date = testSetup::releaseDate;

    EXPECT_EQ(firstLine(top + "NEWS"), "walkthroughs " + version + " (" + date + ")");
    const std::string changelog = top + "packaging/changelog";
    EXPECT_EQ(firstLine(changelog).rfind("walkthroughs (" + version + ") ", 0), 0U)
        << firstLine(changelog);
    EXPECT_NE(firstLine(changelog, " -- ").find(", " + changelogDay(date) + " "), std::string::npos)
        << firstLine(changelog, " -- ");
    const std::string dateAndSource = " " + date + " \"walkthroughs " + version + "\"";
    for (const Document& page : manPages()) {
        const std::string title = firstLine(page.path, ".TH ");
        EXPECT_NE(title.find(dateAndSource), std::string::npos) << page.path << ": " << title;
    }
    // A package's or an archive's name, walkthroughs_1.0.0_amd64.deb or walkthroughs-1.0.0.
    for (const char* document : {"README.md", "HACKING.md", "docs/walkthrough.md"}) {
        const std::string text = harness::readFile(top + document);
        for (const char* start : {"walkthroughs_", "walkthroughs-"}) {
            for (std::size_t at = text.find(start); at != std::string::npos;
                 at = text.find(start, at + 1)) {
                const std::size_t from = at + std::string(start).size();
                std::size_t end = from; // digits, and dots between them
                while (end < text.size() &&
                       (isDigit(text[end]) ||
                        (text[end] == '.' && end + 1 < text.size() && isDigit(text[end + 1])))) {
                    ++end;
                }
                if (end > from) {
                    EXPECT_EQ(text.substr(from, end - from), version) << document;
                }
            }
        }
    }
}

// A quotation's code is compared without its comments; a // inside a literal is no comment.
TEST(QuotedCode, KeepsWhatLiteralsHold)
{
    EXPECT_EQ(codeLines("    std::cout << \"a//b\"; // note\n"),
              std::vector<std::string>{"std::cout << \"a//b\";"});
    EXPECT_EQ(codeLines("x = '\"'; y = \"\\\"//\"; // note\n"),
              std::vector<std::string>{"x = '\"'; y = \"\\\"//\";"});
    EXPECT_EQ(codeLines("// only a comment\n\n    z(); //\n"), std::vector<std::string>{"z();"});
}

class ManPage : public ::testing::TestWithParam<Document> {};

TEST_P(ManPage, RendersWithoutAWarning)
{
    if (*testSetup::groffProblem != '\0') {
        GTEST_SKIP() << testSetup::groffProblem;
    }
    harness::Launch launch;
    launch.arguments = {"-man", "-ww", "-z", GetParam().path};
    const harness::Result result = harness::run(testSetup::groffPath, launch);

    EXPECT_EQ(result.err, "");
    EXPECT_EQ(harness::describeEnd(result), "exit 0");
}

// mandoc, the other formatter distributions use, is stricter about style (a NAME line over 80
// bytes, say).
TEST_P(ManPage, PassesMandocsLintAtItsStrictest)
{
    if (*testSetup::mandocProblem != '\0') {
        GTEST_SKIP() << testSetup::mandocProblem;
    }
    harness::Launch launch;
    launch.arguments = {"-T", "lint", "-W", "style", GetParam().path};
    const harness::Result result = harness::run(testSetup::mandocPath, launch);

    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(harness::describeEnd(result), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::ValuesIn(manPages()),
                         [](const ::testing::TestParamInfo<Document>& param) {
                             return param.param.name;
                         });

} // namespace
