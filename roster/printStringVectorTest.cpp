// RosterDemo.cpp has no header of its own: the test holds it, its main renamed (CMakeLists.txt),
// and so calls the printer as the program declares it, by value or, once the walkthrough's
// exercise is done, by reference to const.
#include "RosterDemo.cpp" // NOLINT(bugprone-suspicious-include)

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Stands in for standard output and keeps each write as a piece of its own.
class PieceRecorder : public std::streambuf {
public:
    const std::vector<std::string>& pieces() const { return pieces_; }
    int syncs() const { return syncs_; }
    std::string text() const
    {
        std::string all;
        for (const std::string& piece : pieces_) {
            all += piece;
        }
        return all;
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        // A write of nothing is no piece of the line: a printer that writes its separator
        // before each entry, the walkthrough's among them, writes an empty one first.
        if (n > 0) {
            pieces_.emplace_back(s, static_cast<std::size_t>(n));
        }
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pieces_.emplace_back(1, traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        ++syncs_;
        return 0;
    }

private:
    std::vector<std::string> pieces_;
    int syncs_ = 0;
};

// A destination that takes nothing, as a full disk would.
class RefusingBuffer : public std::streambuf {
protected:
    // Accepting 0 of n characters is a short write, which makes the stream set badbit.
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    int_type overflow(int_type) override { return traits_type::eof(); }
};

class PrintStringVector : public ::testing::Test {
protected:
    void SetUp() override { saved_ = std::cout.rdbuf(&recorder_); }
    void TearDown() override
    {
        // Must happen before recorder_ is destroyed, or std::cout would keep a pointer to a dead
        // buffer. It also replaces a buffer that a test put in itself.
        std::cout.rdbuf(saved_);
        std::cout.clear();
    }

    const PieceRecorder& recorder() const { return recorder_; }

private:
    PieceRecorder recorder_;
    std::streambuf* saved_ = nullptr;
};

struct Case {
    const char* name = "";
    std::vector<std::string> list;
    std::string line;
};

const std::vector<Case>& cases()
{
    // Entries are written as they are, without quoting or escaping, and n entries give n - 1
    // commas: three empty ones give "[,,]".
    static const std::vector<Case> all{
        {"OneEntry", {"alice"}, "[alice]\n"},
        {"EmptyEntryBetween", {"alice", "", "bob"}, "[alice,,bob]\n"},
        {"OnlyEmptyEntries", {"", "", ""}, "[,,]\n"},
        {"SeparatorsInsideEntries", {"a,b", "[c]", "d\ne", "]\n"}, "[a,b,[c],d\ne,]\n]\n"},
        {"AnyBytes",
         {std::string("\0\x01\xff", 3), " padded  "},
         "[" + std::string("\0\x01\xff", 3) + ", padded  ]\n"},
        {"LongerThanInlineBuffer",
         {std::string(100, 'x'), "y"},
         "[" + std::string(100, 'x') + ",y]\n"},
        {"EmptyList", {}, "[]\n"},
    };
    return all;
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the redirection from the fixture and adds only the parameter, so TEST_P tests record
// output just as the TEST_F ones do.
class PrintStringVectorCases : public PrintStringVector,
                               public ::testing::WithParamInterface<Case> {};

TEST_P(PrintStringVectorCases, WritesOneBracketedLineAndLeavesTheListAlone)
{
    const std::vector<std::string> before = GetParam().list;
    // A copy of its own, to show afterwards that the printer left it alone.
    // Not const, as a caller's list would not be.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization,misc-const-correctness)
    std::vector<std::string> list = before;

    printStringVector(list);

    EXPECT_EQ(recorder().text(), GetParam().line);
    // Always true unless the printer changed the caller's list, which is what this checks.
    // cppcheck-suppress knownConditionTrueFalse
    EXPECT_EQ(list, before) << "the caller's list changed";
    EXPECT_EQ(recorder().syncs(), 0) << "the printer flushed the stream";
    EXPECT_TRUE(std::cout.good());
}

INSTANTIATE_TEST_SUITE_P(Lists, PrintStringVectorCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PrintStringVector, WritesEachPieceSeparatelyAndEndsTheLineInOnePiece)
{
    printStringVector({"alice", "bob", "john"});

    // Three entries make seven pieces. Writing the bracket and the newline separately would give
    // the same text but eight pieces, which text() alone could not tell apart.
    const std::vector<std::string> expected{"[", "alice", ",", "bob", ",", "john", "]\n"};
    EXPECT_EQ(recorder().pieces(), expected);
}

TEST_F(PrintStringVector, ReturnsNormallyWhenTheStreamRefusesAndLeavesItFailed)
{
    RefusingBuffer refusing;
    // The returned pointer can be dropped: saved_ still holds the original buffer, and TearDown()
    // restores it.
    std::cout.rdbuf(&refusing);

    EXPECT_NO_THROW(printStringVector({"alice", "bob"}));
    EXPECT_TRUE(std::cout.bad());
}

} // namespace
