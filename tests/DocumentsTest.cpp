#include "ProgramRun.h"
#include "TestSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The documents quote what the programs print. Each quotation is marked by a comment line just
// before it, so that this test finds it and compares it with what the program really prints:
//
//   <!-- output of RosterDemo -->                 (Markdown; in a manual page: .\" output of ...)
//   <!-- output of RosterDemo, in part -->        the parts, in order, make up the whole output
//   <!-- error of RosterDemo into a full disk --> standard error of a run into /dev/full
//   <!-- code from roster/RosterDemo.cpp -->      lines that stand in that file, in that order
//                                                 (comments and blank lines aside)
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
    Kind kind;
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
                   marker.rfind("code from ", 0) == 0) {
            quotations.push_back({marker, "", number});
            state = State::Marked;
        } else if (state == State::Marked && line.compare(start, open.size(), open) == 0) {
            indent = start;
            state = State::Quoting;
        }
    }
    return quotations;
}

std::string outputOf(const Program& program)
{
    const harness::Result result = testSetup::runProgram(program.path, harness::Launch{});
    EXPECT_EQ(harness::describeEnd(result), "exit 0") << program.name;
    return result.out;
}

std::string errorIntoFullDisk(const Program& program)
{
    harness::Launch launch;
    launch.output = harness::Output::DevFull;
    return testSetup::runProgram(program.path, launch).err;
}

// The lines of code, each without its indentation and its comment, blank ones left out.
std::vector<std::string> codeLines(const std::string& text)
{
    std::istringstream lines(text);
    std::vector<std::string> code;
    for (std::string line; std::getline(lines, line);) {
        line.resize(std::min(line.find("//"), line.size()));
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
            } else {
                continue;
            }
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
        if (parts.count(program.name) != 0) {
            EXPECT_EQ(parts[program.name], outputOf(program))
                << "the parts of " << program.name << "'s output, put together";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, Quotations, ::testing::ValuesIn(documents()),
                         [](const ::testing::TestParamInfo<Document>& param) {
                             return param.param.name;
                         });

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
