#!/usr/bin/env python3
"""Tests of tools/documents: each kind of fault, made in a copy of the tree's documents, fails
its check with the file and the line, and `update` mends those that a run or a source decides.

    tools/documentsTest.py BUILD     (a configured, built developer build)
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
from markdownTree import spanOf, unwrapped  # noqa: E402  (the tool under test, beside this file)
from runs import Build  # noqa: E402
from writer import commentStart, counting, noFigure, written  # noqa: E402

BUILD = None
TOP = HERE.parents[1]


def copyOfTree():
    """A copy of the source tree, its builds and history left out."""
    copy = Path(tempfile.mkdtemp(prefix="walkthroughs-documents-"))
    for entry in TOP.iterdir():
        if entry.name in ("build", ".git"):
            continue
        if entry.is_dir():
            shutil.copytree(entry, copy / entry.name, symlinks=True)
        else:
            shutil.copy2(entry, copy / entry.name)
    return copy


# What the build's runs show, measured once by the first run of the tool and read by the others:
# the cases differ in their documents, never in the build.
RUNS = None


def runTool(tree, mode, *scopes):
    command = [sys.executable, str(tree / "tools/documents"), mode, str(BUILD), "--runs", RUNS]
    for scope in scopes:
        command += ["--scope", scope]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def edited(tree, relative, old, new, count=1):
    path = tree / relative
    text = path.read_text()
    if old not in text:
        raise AssertionError("the fixture's text %r is not in %s" % (old, relative))
    path.write_text(text.replace(old, new, count))
    return text[:text.index(old)].count("\n") + 1  # the line of the edit


class Faults(unittest.TestCase):
    """Each edit of a document that the check must catch: (what, file, old, new, scopes, mended),
    where `mended` says that `update` writes the document right again."""

    CASES = [
        ("a figure in a new sentence", "docs/walkthrough.md",
         "The list starts empty: no entries, and no memory taken for any yet.",
         "The list starts empty: no entries, and no memory taken for any yet. A string takes 9 "
         "bytes.", ["tree"], False),
        ("a figure whose marker is dropped", "docs/walkthrough.md",
         "48<!-- figure: bytes of RosterDemo -->", "49", ["tree"], False),
        ("a figure whose marker is dropped in a table of the reader's", "docs/walkthrough.md",
         "| libstdc++ | 32<!-- figure: sizeof MyRobot of RobotDemo, libstdc++, 64-bit --> bytes",
         "| libstdc++ | 32 bytes", ["tree"], False),
        ("a figure of the text changed", "docs/walkthrough.md",
         "60<!-- figure: bytes of RobotDemo -->", "61<!-- figure: bytes of RobotDemo -->",
         ["tree"], True),
        ("a count in words changed", "docs/walkthrough.md",
         "four<!-- figure: allocations of RosterDemo --> allocations.",
         "five<!-- figure: allocations of RosterDemo --> allocations.", ["build"], True),
        ("a quoted output", "README.md", "[alice,bob]\n", "[alice,bob,]\n", ["tree"], True),
        ("a quoted line of code", "docs/walkthrough.md", "names.resize(2);\n",
         "names.resize(1);\n", ["tree"], True),
        ("a package to install", "README.md", "valgrind gdb", "gdb", ["tree"], True),
        ("a row of a list's table", "HACKING.md",
         "| arm64 | 64-bit Arm |", "| arm64 | 64-bit ARM |", ["tree"], True),
        ("the version in NEWS", "NEWS", "walkthroughs 1.", "walkthroughs 0.", ["tree"], True),
        ("the day of a manual page", "robot/RobotDemo.1", ".TH ROBOTDEMO 1 2026", ".TH ROBOTDEMO 1 2025",
         ["tree"], True),
        ("a quoted output of a manual page", "roster/RosterDemo.1", "[alice,anna,bob]",
         "[alice,bob,anna]", ["tree"], True),
        ("a marker that no tool knows", "docs/walkthrough.md", "<!-- state of RobotDemo -->",
         "<!-- state of the robots -->", ["tree"], False),
        ("a link to nowhere", "docs/walkthrough.md", "(#how-the-text-leaves-the-program)",
         "(#how-the-text-leaves)", ["tree"], False),
        ("a cell of a table of state", "docs/walkthrough.md", "| 4 | `printStringVector(names);` | 3 | 3 |",
         "| 4 | `printStringVector(names);` | 3 | 4 |", ["build"], True),
        ("a figure of a picture", "docs/robots-in-memory.svg", "Allocations so far: 1,",
         "Allocations so far: 2,", ["build"], True),
        ("a count after a step", "docs/walkthrough.md",
         "the third<!-- figure: allocations of RosterDemo at step 6 -->",
         "the second<!-- figure: allocations of RosterDemo at step 6 -->", ["build"], True),
        ("a number word that no tool writes", "docs/walkthrough.md",
         "all but the\n  first of the program's four<!-- figure: allocations of RosterDemo -->",
         "two\n  of the program's five<!-- figure: allocations of RosterDemo -->", ["tree"], False),
        ("a name in a picture", "docs/robots-in-memory.svg", '"R2D2"</tspan>', '"C3PO"</tspan>',
         ["build"], True),
        ("the line of a picture's heading", "docs/robots-in-memory.svg",
         'data-value="the line">MyRobot* secondRobot = new MyRobot("R2D2");</tspan>',
         'data-value="the line">delete secondRobot;</tspan>', ["build"], True),
        ("a number word in a picture", "docs/list-in-memory.svg", "both past the last entry",
         "both past the third entry", ["build"], False),
    ]

    def test_eachFaultFailsTheCheckAndUpdateMendsWhatItCan(self):
        gdbMissing = Build(BUILD).fact("gdb-problem")
        cases = [c for c in self.CASES if not ("build" in c[4] and gdbMissing)]
        status, said = runTool(TOP, "check", "build")
        if status != 0:
            self.fail("the tree's documents fail their check before any fault is made:\n" + said)
        # The cases side by side, each in a copy of its own: the runs of gdb take a while.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
            for what, failure in zip([c[0] for c in cases], pool.map(self.tried, cases)):
                with self.subTest(what):
                    if failure:
                        self.fail(failure)

    @staticmethod
    def tried(case):
        """What is wrong with the check of one fault, or None."""
        what, relative, old, new, scopes, mended = case
        tree = copyOfTree()
        try:
            line = edited(tree, relative, old, new)
            status, said = runTool(tree, "check", *scopes)
            if status == 0:
                return "%s passes the check:\n%s" % (what, said)
            named = re.search(r"^%s:%d: " % (re.escape(relative), line), said, re.M) or \
                re.search(r"^--- a/%s\n.*\n@@ -%d" % (re.escape(relative), max(1, line - 3)),
                          said, re.M)
            if not named:
                return "the check does not name %s:%d:\n%s" % (relative, line, said)
            if mended:
                runTool(tree, "update", *scopes)
                if (tree / relative).read_text() != (TOP / relative).read_text():
                    status, said = runTool(tree, "check", *scopes)
                    return "update does not mend it (the check then says %d):\n%s" % (status, said)
            return None
        finally:
            shutil.rmtree(tree)


class Pieces(unittest.TestCase):
    def test_aCommentStartsOutsideLiterals(self):
        cases = [
            ('    std::cout << "a//b"; // note', 'std::cout << "a//b";'),
            ("x = '\"'; y = \"\\\"//\"; // note", "x = '\"'; y = \"\\\"//\";"),
            ("// only a comment", ""),
            ("    z(); //", "z();"),
        ]
        for line, code in cases:
            with self.subTest(line):
                self.assertEqual(line[:commentStart(line)].strip(), code)

    def test_aFigureIsWrittenAsItStood(self):
        cases = [(4096, "4,096", "4,096"), (5, "four", "five"), (1, "Four", "One"),
                 (2, "once", "twice"), (13, "four", "13"), (48, "49", "48"),
                 (4, "third", "fourth"), (3, "Fourth", "Third")]
        for value, shown, wanted in cases:
            with self.subTest(shown=shown, value=value):
                self.assertEqual(written(value, shown), wanted)

    def test_aNodeSpansAllItsRanges(self):
        cases = [
            # pandoc 3's table: its rule's range, then the whole table's
            ([["data-pos", "walkthrough.md@4:1-5:1;3:1-6:1"]], (3, 1, 6, 1)),
            # a fenced block in a list item: the item's place, then a range a line
            ([["data-pos", "1:1-13:1"], ["data-pos", "6:3-7:1;7:3-8:1;8:3-9:1"]], (6, 3, 9, 1)),
            ([["data-pos", "2:5-2:9"]], (2, 5, 2, 9)),
            ([["data-pos", ""]], ()),
            ([], None),
        ]
        for places, span in cases:
            with self.subTest(places):
                self.assertEqual(spanOf(["", [], places]), span)

    def test_aWrapperGivesItsPlaceToWhatItHolds(self):
        # pandoc 2 and 3 wrap a word in a Span of its place alone; 3.11 marks it a wrapper too.
        for attributes in ([["data-pos", "3:1-3:5"]], [["wrapper", "1"], ["data-pos", "3:1-3:5"]]):
            with self.subTest(attributes):
                nodes = unwrapped([{"t": "Span", "c": [["", [], attributes],
                                                      [{"t": "Str", "c": "four"}]]}], None)
                self.assertEqual([(n.kind, n.span) for n in nodes], [("Str", (3, 1, 3, 5))])

    def test_theNumbersThatAreNoFigure(self):
        cases = [("C++17", [], True), ("ES.107,", [], True), ("(write(2)", [], True),
                 ("64-bit", [], True), ("HAL9000", [], True), ("3", ["Step"], True),
                 ("12's", ["GCC"], True), ("9", ["takes"], False), ("4,096", ["is"], False),
                 ("2", ["is", "size"], False), ("(x86)", [], True), ("(nine)", [], False)]
        for word, before, wanted in cases:
            with self.subTest(word):
                self.assertEqual(noFigure(word, before), wanted)

    def test_theNumberWordsThatCount(self):
        cases = [("three,", True), ("Twice.", True), ("fourth", True), ("(seven", True),
                 ("one", False), ("once", False), ("first", False), ("second", False),
                 ("threefold", False)]
        for word, wanted in cases:
            with self.subTest(word):
                self.assertEqual(counting(word), wanted)


if __name__ == "__main__":
    BUILD = Path(sys.argv.pop(1)).resolve()
    with tempfile.TemporaryDirectory() as kept:
        RUNS = str(Path(kept) / "runs")
        tests = unittest.main(verbosity=2, exit=False)
    sys.exit(0 if tests.result.wasSuccessful() else 1)
