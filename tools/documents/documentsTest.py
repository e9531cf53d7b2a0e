#!/usr/bin/env python3
"""Tests of tools/documents: each kind of fault, made in a copy of the tree's documents, fails
its check with the file and the line, and `update` mends those that a run or a source decides.

    tools/documentsTest.py BUILD     (a configured, built developer build)

It is the ctest documents.check, a proof (label proof) that the maintainer's loop leaves out:
after a change of the tool, run ctest --preset proofs; CI runs it on every change.
"""

import collections
import concurrent.futures
import difflib
import importlib.machinery
import json
import os
import pickle
import re
import shutil
import subprocess
import sys
import tempfile
import types
import unittest
import unittest.mock
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
from markdownTree import spanOf, unwrapped  # noqa: E402  (the tool under test, beside this file)
from runs import Build, Measures  # noqa: E402
import record as records  # noqa: E402
import runs  # noqa: E402
from base import ORDINALS, WORDS, Problem  # noqa: E402
from writer import Writer  # noqa: E402
from prose import counting, noFigure, written  # noqa: E402
from quotations import commentStart  # noqa: E402
from markdownTree import parsedMarkdown  # noqa: E402
from installed import unshipped  # noqa: E402
from document import Document  # noqa: E402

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


def edited(tree, relative, pattern, change):
    """The document with its first match of the pattern changed (change: the match -> its new
    text); the line where the change starts. The pattern finds its place by the tool's markers
    and the documents' structure, not by what a program prints today, so that a program's text
    may change and the faults still be made."""
    path = tree / relative
    text = path.read_text()
    found = re.search(pattern, text, re.M)
    if not found:
        raise AssertionError("the fixture's pattern %r matches nothing in %s" % (pattern, relative))
    new = change(found)
    if new == found.group(0):
        raise AssertionError("the fixture's change of %r in %s changes nothing"
                             % (found.group(0), relative))
    path.write_text(text[:found.start()] + new + text[found.end():])
    # The line of the first character that changed.
    same = next((i for i, (a, b) in enumerate(zip(found.group(0), new)) if a != b),
                min(len(new), len(found.group(0))))
    return text[:found.start() + same].count("\n") + 1


def bumped(group, by=1):
    """A change that adds `by` to the number of a group (a numeral or a number word)."""
    def change(found):
        shown = found.group(group)
        number = int(shown.replace(",", "")) if shown[0].isdigit() else \
            (WORDS + ORDINALS).index(shown.lower()) % len(WORDS) if shown.lower() in WORDS \
            else ORDINALS.index(shown.lower())
        made = written(number + by, shown)
        return found.group(0)[:found.start(group) - found.start()] + made + \
            found.group(0)[found.end(group) - found.start():]
    return change


def replaced(group, new):
    """A change that makes a group's text new(old)."""
    def change(found):
        return found.group(0)[:found.start(group) - found.start()] + new(found.group(group)) + \
            found.group(0)[found.end(group) - found.start():]
    return change


def stateCell(found):
    """The first body row of a table of state with its Size cell (the third) one more."""
    cells = found.group(2).split(" | ")
    cells[2] = str(int(cells[2]) + 1)
    return found.group(1) + " | ".join(cells)


class Faults(unittest.TestCase):
    """Each edit of a document that the check must catch: (what, file, old, new, scopes, mended),
    where `mended` says that `update` writes the document right again."""

    CASES = [
        ("a figure in a new sentence", "docs/walkthrough.md", r"^### Step 1: .*\n\n",
         lambda f: f.group(0) + "A string takes 9 bytes.\n\n", ["tree"], False),
        ("a figure whose marker is dropped", "docs/walkthrough.md",
         r"([\d,]+)<!-- figure: bytes of RosterDemo -->",
         lambda f: str(int(f.group(1).replace(",", "")) + 1), ["tree"], False),
        ("a figure whose marker is dropped in a table of the reader's", "docs/walkthrough.md",
         r"^(\| [^|\n]+ \| )(\d+)<!-- figure: sizeof [^>]*-->",
         lambda f: f.group(1) + f.group(2), ["tree"], False),
        ("a figure of the text changed", "docs/walkthrough.md",
         r"([\d,]+)<!-- figure: bytes of RobotDemo -->", bumped(1), ["tree"], True),
        ("a count in words changed", "docs/walkthrough.md",
         r"(\w+)<!-- figure: allocations of RosterDemo -->", bumped(1), ["build"], True),
        ("a quoted output", "README.md", r"<!-- output of RosterDemo -->\n *```\n *(.*)\n",
         replaced(1, lambda line: line + ","), ["tree"], True),
        ("a quoted line of code", "docs/walkthrough.md",
         r"<!-- code from roster/RosterDemo\.cpp: [^>]* -->\n```cpp\n(?:.*\n)*?.*?(\d)",
         bumped(1), ["tree"], True),
        ("a false comment in quoted code", "docs/walkthrough.md",
         r"<!-- code from roster/RosterDemo\.cpp: [^>]* -->\n```cpp\n(.*)\n",
         replaced(1, lambda line: line + " // frees the list"), ["tree"], False),
        ("a package to install", "README.md",
         r"<!-- packages of test -->\n```sh\n.*apt-get install -y .*?( \S+)\n",
         replaced(1, lambda _: ""), ["tree"], True),
        ("an install line without apt's update", "README.md",
         r"<!-- packages of build -->\n```sh\n(sudo apt-get update && )", replaced(1, lambda _: ""),
         ["tree"], True),
        ("a row of a list's table", "HACKING.md",
         r"<!-- architectures -->\n.*\n.*\n\| \S+ \| ([^|\n]+?) \|",
         replaced(1, lambda text: text + " too"), ["tree"], True),
        ("the version in NEWS", "NEWS", r"^walkthroughs (\d+)\.", bumped(1), ["tree"], True),
        ("a numeral in NEWS", "NEWS", r"\Z", lambda _: "* Three programs, 3 in all.\n", ["tree"],
         False),
        ("the day of a manual page", "robot/RobotDemo.1", r"^\.TH \S+ 1 (\d{4})", bumped(1, -1),
         ["tree"], True),
        ("a quoted output of a manual page", "roster/RosterDemo.1",
         r'^\.\\" output of RosterDemo\n(?:.*\n)*?\.EX\n(.+)', replaced(1, lambda l: l + ","),
         ["tree"], True),
        ("a manual page's count of bytes", "roster/RosterDemo.1",
         r'(\d+)\\" figure: bytes of RosterDemo', bumped(1), ["tree"], True),
        ("a manual page's count in words", "roster/RosterDemo.1",
         r'(\w+)\\" figure: lines of RosterDemo', bumped(1), ["tree"], True),
        ("a manual page's exit status", "robot/RobotDemo.1",
         r'^\.B (\d+)\\" figure: status into a full disk', bumped(1), ["build"], True),
        ("the status of a manual page's example", "robot/RobotDemo.1",
         r'^\.\\" run of RobotDemo into a full disk\n(?:.*\n)*?status (\d+)', bumped(1, -1),
         ["build"], True),
        ("the error line of a manual page's example", "roster/RosterDemo.1",
         r'^\.\\" run of RosterDemo into a full disk\n(?:.*\n)*?\w+(: write error)',
         replaced(1, lambda _: ": error"), ["build"], True),
        ("a manual page's example of output without its marker", "roster/RosterDemo.1",
         r'^\.\\" output of RosterDemo\n', lambda _: "", ["tree"], False),
        ("a number in a manual page that no tool writes", "robot/RobotDemo.1",
         r"^\.SH DESCRIPTION\n", lambda f: f.group(0) + "It makes 2 robots.\n", ["tree"], False),
        ("a marker that no tool knows", "docs/walkthrough.md", r"<!-- state of (RobotDemo) -->",
         replaced(1, lambda _: "the robots"), ["tree"], False),
        ("a link to nowhere", "docs/walkthrough.md", r"\]\(#([a-z0-9-]+)\)",
         replaced(1, lambda anchor: anchor + "-nowhere"), ["tree"], False),
        ("a cell of a table of state", "docs/walkthrough.md",
         r"(<!-- state of RosterDemo -->\n.*\n.*\n)(.*)", stateCell, ["build"], True),
        ("a figure of a picture", "docs/robots-in-memory.svg",
         r'data-figure="allocations">\D*(\d+)', bumped(1), ["build"], True),
        ("a count after a step", "docs/walkthrough.md",
         r"(\w+)<!-- figure: allocations of RosterDemo at step \d+ -->", bumped(1, -1),
         ["build"], True),
        ("a number word that no tool writes", "docs/walkthrough.md", r"^### Step 1: .*\n\n",
         lambda f: f.group(0) + "It takes three lines.\n\n", ["tree"], False),
        ("a name in a picture", "docs/robots-in-memory.svg",
         r'data-value="\*secondRobot\.robotName">"([^"<]*)"', replaced(1, lambda n: n + "X"),
         ["build"], True),
        ("the line of a picture's heading", "docs/robots-in-memory.svg",
         r'data-value="the line">([^<]*)<', replaced(1, lambda _: "delete x;"), ["build"], True),
        ("a number word in a picture", "docs/list-in-memory.svg", r"<title>([^<]*)",
         replaced(1, lambda t: "three " + t), ["build"], False),
        ("a fence never closed", "HACKING.md", r"\Z", lambda _: "```text\nnever closed\n",
         ["tree"], False),
        ("a program's output without its marker", "HACKING.md", r"\Z",
         lambda _: "```text\n%s```\n" % (TOP / "roster/RosterDemo.txt").read_text().splitlines(
             keepends=True)[0], ["tree"], False),
        ("strace's view without its marker", "README.md", r"\Z",
         lambda _: "```text\n+++ exited with 0 +++\n```\n", ["tree"], False),
        ("the C++ runtime's message", "docs/walkthrough.md",
         r"<!-- message of an uncaught std::bad_alloc, libstdc\+\+ -->\n```text\n(.*)",
         replaced(1, lambda l: l + "!"), ["build"], True),
        ("the C++ runtime's message without its marker", "docs/walkthrough.md",
         r"<!-- message of an uncaught std::bad_alloc, libstdc\+\+ -->\n", lambda _: "",
         ["tree"], False),
        ("an empty document", "bench/README.md", r"(?s)\A.+\Z", lambda _: "", ["tree"], False),
        ("a figure's name misspelled", "docs/walkthrough.md",
         r"\d+<!-- figure: (bytes) of RobotDemo -->", replaced(1, lambda _: "byte"), ["build"],
         False),
        ("a sentence that holds only below a standard the build is built as",
         "docs/walkthrough.md", r"<!-- figure: C\+\+ standard, below (C\+\+\d+) -->",
         replaced(1, lambda _: "C++17"), ["build"], False),
        ("a command that builds as another standard", "docs/walkthrough.md",
         r"`g\+\+ -std=c\+\+(\d+) ", replaced(1, lambda _: "14"), ["build"], False),
        ("a qualifier misspelled", "docs/walkthrough.md",
         r"<!-- figure: sizeof MyRobot of RobotDemo, (libstdc\+\+), 64-bit -->",
         replaced(1, lambda _: "libstdc+"), ["build"], False),
        ("a count in the README's prose", "README.md",
         r"(\w+)<!-- figure: bracketed lines of RosterDemo -->", bumped(1), ["tree"], True),
        ("a numeral in HACKING.md that no tool writes", "HACKING.md", r"^## Tests\n\n",
         lambda f: f.group(0) + "The suite has 7 parts.\n\n", ["tree"], False),
        ("a number a source sets", "HACKING.md", r"(\d+)<!-- set in CMakePresets\.json: ",
         bumped(1), ["tree"], True),
        ("a source's words that no longer say it", "HACKING.md",
         r"<!-- set in CMakePresets\.json: (\S+)", replaced(1, lambda w: w + "x"), ["tree"],
         False),
        ("a number kept with no reason", "bench/README.md", r"\d<!-- stands: ([^>]*) -->",
         replaced(1, lambda _: " "), ["tree"], False),
        ("a Guidelines rule's ID", "docs/walkthrough.md",
         r"\[[A-Z][A-Za-z]*\.(?:[a-z]+\.)?(\d+)\]\(https://isocpp", bumped(1), ["tree"], False),
        ("the language's standard", "docs/walkthrough.md",
         r"C\+\+(\d\d)<!-- figure: C\+\+ standard(?:, [^>]*)? -->", replaced(1, lambda _: "14"),
         ["build"], True),
        ("an exit status by a signal", "README.md", r"(\d+)<!-- figure: status by SIGABRT -->",
         bumped(1), ["build"], True),
        ("an exit status of the programs", "docs/walkthrough.md",
         r"(\d+)<!-- figure: EXIT_SUCCESS -->", bumped(1), ["build"], True),
        ("a descriptor", "docs/walkthrough.md", r"(\d+)<!-- figure: STDOUT_FILENO -->",
         bumped(1), ["build"], True),
        ("a second numeral in a picture's figure", "docs/text-way-out.svg",
         r'data-figure="STDOUT_FILENO">[^<\d]*\d+()', replaced(1, lambda _: " or 2"), ["build"],
         False),
        ("the writes of the README's costs", "README.md",
         r"<!-- costs of a run -->\n.*\n.*\n\|(?:[^|\n]*\|){4} (\d+) \|", bumped(1), ["build"],
         True),
        ("a row of the table of figures", "HACKING.md",
         r"<!-- figures -->\n.*\n.*\n\| `[^`]+` \| \w+ \| ([^|\n]+?) \|",
         replaced(1, lambda text: text + " too"), ["tree"], True),
        ("a row of the table of markers", "HACKING.md",
         r"<!-- markers -->\n.*\n.*\n\| `[^`]+` \|(?: [^|\n]+ \|){3} ([^|\n]+?) \|",
         replaced(1, lambda text: text + " too"), ["tree"], True),
        ("a block's size in the record", "docs/record/RosterDemo.json",
         r'"libstdc\+\+": \{\n(?:.*\n)*?.*?"size": (\d+)', bumped(1), ["build"], True),
        ("a value in the record", "docs/record/RobotDemo.json",
         r'"libstdc\+\+": \{\n(?:.*\n)*?.*?"string": "([^"]+)"',
         replaced(1, lambda n: n + "X"), ["build"], True),
        ("one library's figure of a picture", "docs/list-in-memory.svg",
         r'data-figure="names\.block" data-library="libstdc\+\+">\D*(\d+)', bumped(1),
         ["build"], True),
        ("a count of two that no tool writes", "docs/walkthrough.md", r"^### Step 1: .*\n\n",
         lambda f: f.group(0) + "It takes two lines.\n\n", ["tree"], False),
        ("an ordinal that no tool writes", "docs/walkthrough.md", r"^### Step 1: .*\n\n",
         lambda f: f.group(0) + "It is the third line.\n\n", ["tree"], False),
        ("an ordinal of the allocations changed", "docs/walkthrough.md",
         r"(\w+)<!-- figure: allocations of RosterDemo at step 2 -->", bumped(1), ["build"], True),
        ("an ordinal of the allocations without its marker", "docs/walkthrough.md",
         r"first<!-- figure: allocations of RosterDemo at step \d+ -->", lambda _: "second",
         ["tree"], False),
        ("the last allocation made another", "docs/walkthrough.md",
         r"<!-- figure: allocations of RosterDemo at step \d+ --> and (last) allocation",
         replaced(1, lambda _: "second-last"), ["tree"], False),
        ("a link's words that name another Step", "docs/walkthrough.md",
         r"\[step (\d+)\]\(#step-\d+-", bumped(1, 2), ["tree"], False),
        ("a Step named in words that link to none", "docs/walkthrough.md",
         r"\[step \d+\]\(#step-\d+-[^)]*\)( tells how few)", lambda f: "step 5" + f.group(1),
         ["tree"], False),
        ("a number kept as the quotient of two that it is not", "bench/README.md",
         r"(\d+)<!-- stands: the two figures after it, divided -->", bumped(1, 10), ["tree"],
         False),
        ("the compiler that made the figures' library", "docs/walkthrough.md",
         r"GCC (\d+)<!-- figure: compiler version of RosterDemo", bumped(1), ["build"], True),
        ("a picture's stack made the heap", "docs/list-in-memory.svg",
         r'data-where="names">On the (stack)', replaced(1, lambda _: "heap"), ["build"], True),
        ("a picture's heap made the stack", "docs/robots-in-memory.svg",
         r'data-where="\*secondRobot">On the (heap)', replaced(1, lambda _: "stack"), ["build"],
         True),
        ("a picture's figure given the other library", "docs/robots-in-memory.svg",
         r'data-figure="sizeof MyRobot" data-library="(libstdc\+\+)"',
         replaced(1, lambda _: "libc++"), ["build"], False),
        ("the other library's figure of a picture", "docs/list-in-memory.svg",
         r'data-figure="names\.block" data-library="libc\+\+">\D*(\d+)', bumped(1), ["build"],
         True),
        ("a quotation whose name gives nothing of its source", "docs/walkthrough.md",
         r"<!-- code from roster/RosterDemo\.cpp: (printStringVector);",
         replaced(1, lambda name: name + "s"), ["tree"], False),
        ("a quotation whose name gives several places of its source", "docs/walkthrough.md",
         r"<!-- code from roster/RosterDemo\.cpp: (main, step 10);",
         replaced(1, lambda _: "line printStringVector(names);"), ["tree"], False),
        ("a quotation that names nothing", "docs/walkthrough.md",
         r"<!-- code from robot/RobotDemo\.cpp(: main, step 5; read \w+) -->",
         replaced(1, lambda _: ""), ["tree"], False),
        ("a quotation marked read of other code", "docs/walkthrough.md",
         r"<!-- code from robot/MyRobot\.h: [^;>]*; read (\w+) -->",
         replaced(1, lambda read: read[::-1]), ["tree"], False),
        ("a Step heading that is not its anchor's words", "docs/walkthrough.md",
         r"^### Step 7: (\w+)", replaced(1, lambda word: word + "s"), ["tree"], False),

        ("a count of what a step's lines make", "docs/walkthrough.md",
         r"(\w+)<!-- figure: new allocations of RosterDemo at step 4 -->", bumped(1), ["build"],
         True),
        ("a count of what a step's lines make said as none", "docs/walkthrough.md",
         r"(\w+)<!-- figure: new allocations of RosterDemo at step 4 -->",
         replaced(1, lambda _: "no"), ["build"], False),
        ("a list of the sizes of a program's lines with one left out", "docs/walkthrough.md",
         r"^ *2<!-- figure: bytes in line 3 of RosterDemo --> and\n", lambda _: "", ["tree"],
         False),
        # A paragraph that tells code stays prose: its numbers are held as any other's.
        ("a number that no tool writes in a paragraph that tells code", "README.md",
         r"<!-- tells roster/RosterDemo\.cpp: main; read \w+ -->\n",
         lambda f: f.group(0) + "  It keeps 3 names.\n", ["tree"], False),
        ("a paragraph that tells what its source does not hold", "robot/RobotDemo.1",
         r'^\.\\" tells robot/MyRobot\.cpp: (MyRobot::getRobotName)',
         replaced(1, lambda name: name + "s"), ["tree"], False),
        ("a marker of a paragraph before a block of output", "docs/walkthrough.md",
         r"^<!-- output of RobotDemo, in part -->\n",
         lambda f: "<!-- tells robot/RobotDemo.cpp: main -->\n" + f.group(0), ["tree"], False),
        ("the package's description telling a source that is not there", "packaging/CMakeLists.txt",
         r"^# tells (roster/RosterDemo)\.cpp", replaced(1, lambda path: path + "s"), ["tree"],
         False),
    ]

    def test_eachFaultFailsTheCheckAndUpdateMendsWhatItCan(self):
        build = Build(BUILD)
        gdbMissing = build.fact("gdb-problem")
        cases = [c for c in self.CASES if not ("build" in c[4] and gdbMissing)]
        # A record's part is held whole by a build made as it was (Debian 13's compiler holds
        # only main's lines of Debian 12's part): its faults are that build's to find.
        if not gdbMissing:
            madeWith = records.madeWith(Measures(build))
            kept = {path.name: json.loads(path.read_text()) for path in
                    (TOP / records.FOLDER).glob("*.json")}
            cases = [c for c in cases if not c[1].startswith(records.FOLDER) or
                     kept[Path(c[1]).name].get("libstdc++", {}).get("made with") == madeWith]
        status, said = runTool(TOP, "check", "build")
        if status != 0:
            self.fail("the tree's documents fail their check before any fault is made:\n" + said)
        # What the update makes of the tree untouched, each fault's update is to make again: the
        # tree's own text, or, where this build is of another maker than the record's parts
        # (Debian 13's GCC 14), that maker's part and the figures it decides.
        untouched = {}
        for scopes in {tuple(c[4]) for c in cases if c[5]}:
            tree = copyOfTree()
            try:
                runTool(tree, "update", *scopes)
                untouched[scopes] = {c[1]: (tree / c[1]).read_text() for c in cases
                                  if tuple(c[4]) == scopes and c[5]}
            finally:
                shutil.rmtree(tree)
        # The cases side by side, each in a copy of its own: the runs of gdb take a while.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            for what, failure in zip([c[0] for c in cases], pool.map(
                    lambda case: self.tried(case, untouched.get(tuple(case[4]), {})), cases)):
                with self.subTest(what):
                    if failure:
                        self.fail(failure)

    @staticmethod
    def tried(case, untouched):
        """What is wrong with the check of one fault, or None; untouched: each document as the
        update makes it of the tree untouched."""
        what, relative, pattern, change, scopes, mended = case
        tree = copyOfTree()
        try:
            try:
                line = edited(tree, relative, pattern, change)
            except AssertionError as why:
                return str(why)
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
                if (tree / relative).read_text() != untouched[relative]:
                    status, said = runTool(tree, "check", *scopes)
                    return "update does not mend it (the check then says %d):\n%s" % (status, said)
            return None
        finally:
            shutil.rmtree(tree)


def snapshot(tree):
    """Every file of the tree and its bytes, links and folders as what they are."""
    found = {}
    for path in sorted(tree.rglob("*")):
        if path.is_symlink():
            found[path] = ("link", os.readlink(path))
        elif path.is_dir():
            found[path] = ("folder",)
        else:
            found[path] = ("file", path.read_bytes())
    return found


def lineOfStep(relative, library, number):
    """The line of the tree's record that holds a part's step (a step a line, counted from 1),
    or the part's own first line for 0."""
    lines = (TOP / relative).read_text(encoding="utf-8").splitlines()
    start = lines.index(' "%s": {' % library)
    if not number:
        return start + 1
    return lines.index('  "steps": [', start) + 1 + number


class BadInputs(unittest.TestCase):
    """What the tool cannot read or use at all: one line, naming what, exit 2, nothing written.
    Each case: (what, how it is made: a function of (a copy of the tree, a folder of its own)
    that gives the build folder to name, the words the line must hold)."""

    @staticmethod
    def fakeBuild(folder, programs=None, ninja=None):
        """A build folder of the build's own tables, with its programs' lines as given."""
        shutil.copy(BUILD / "build.tsv", folder / "build.tsv")
        lines = (BUILD / "programs.tsv").read_text()
        (folder / "programs.tsv").write_text(programs(lines) if programs else lines)
        if ninja:
            (folder / "build.ninja").write_text(ninja)
        return folder

    CASES = [
        ("no build folder", lambda tree, own: own / "nowhere", "no such build folder"),
        ("a folder that is no build", lambda tree, own: own, "not a configured build"),
        ("an unbuilt build", lambda tree, own: BadInputs.fakeBuild(
            own, lambda lines: lines.replace(str(BUILD / "roster/RosterDemo\t"),
                                             str(own / "roster/RosterDemo\t"), 1)),
         "not built"),
        ("a build configured by another version of the tree", lambda tree, own:
         BadInputs.fakeBuild(own, lambda lines: "".join(
             line.rpartition("\t")[0] + "\n" for line in lines.splitlines())),
         "programs.tsv: a row of 10 columns, where this tool reads 11"),
        ("a document not UTF-8", lambda tree, own: (
            (tree / "README.md").write_bytes((TOP / "README.md").read_bytes() + b"\xff\n"),
            BUILD)[1], "README.md:"),
        ("a document with CRLF", lambda tree, own: (
            (tree / "NEWS").write_bytes((TOP / "NEWS").read_bytes().replace(b"\n", b"\r\n")),
            BUILD)[1], "NEWS:1: CRLF"),
        ("a folder in place of a document", lambda tree, own: (
            (tree / "HACKING.md").unlink(), (tree / "HACKING.md").mkdir(), BUILD)[2],
         "HACKING.md: a folder"),
        ("a link to nothing in place of a document", lambda tree, own: (
            (tree / "bench/README.md").unlink(),
            (tree / "bench/README.md").symlink_to("gone.md"), BUILD)[2],
         "bench/README.md: a link to nothing"),
        ("a picture with CRLF", lambda tree, own: (
            (tree / "docs/list-in-memory.svg").write_bytes(
                (TOP / "docs/list-in-memory.svg").read_bytes().replace(b"\n", b"\r\n")),
            BUILD)[1], "docs/list-in-memory.svg:1: CRLF"),
        ("no pandoc", lambda tree, own: BUILD, "pandoc: not installed"),
        ("a record that is a list", lambda tree, own: (
            (tree / "docs/record/RosterDemo.json").write_text("[]\n"), BUILD)[1],
         "docs/record/RosterDemo.json:1: not a record"),
        ("a record whose part is a number", lambda tree, own: (
            (tree / "docs/record/RosterDemo.json").write_text('{"libc++": 5}\n'), BUILD)[1],
         "docs/record/RosterDemo.json:1: the libc++ part is not an object"),
        ("a record's step without its allocations", lambda tree, own: (
            BadInputs.stepWithout(tree, "docs/record/RosterDemo.json", "libstdc++", 3,
                                  "allocations"), BUILD)[1],
         "docs/record/RosterDemo.json:%d: the libstdc++ part's step 3 has no \"allocations\""
         % lineOfStep("docs/record/RosterDemo.json", "libstdc++", 3)),
        ("a record's digest of a source that is not a text", lambda tree, own: (
            BadInputs.partChanged(tree, "docs/record/RosterDemo.json", "libc++", lambda part:
                                  part["sources"].update({"roster/RosterDemo.cpp": 5})),
            BUILD)[1],
         "docs/record/RosterDemo.json:%d: the libc++ part's \"sources\" are not each a text"
         % lineOfStep("docs/record/RosterDemo.json", "libc++", 0)),
        ("a record's key that no tool reads", lambda tree, own: (
            BadInputs.replacedIn(tree, "docs/record/RobotDemo.json", '"libc++": {',
                                 '"libcxx": {'), BUILD)[1],
         "docs/record/RobotDemo.json:%d: a key this tool does not know: \"libcxx\""
         % lineOfStep("docs/record/RobotDemo.json", "libc++", 0)),
        ("a byte-order mark in README.md", lambda tree, own: BadInputs.marked(tree, "README.md"),
         "README.md:1: a byte-order mark"),
        ("a byte-order mark in the walkthrough", lambda tree, own: BadInputs.marked(
            tree, "docs/walkthrough.md"), "docs/walkthrough.md:1: a byte-order mark"),
        ("a byte-order mark in a picture", lambda tree, own: BadInputs.marked(
            tree, "docs/robots-in-memory.svg"), "docs/robots-in-memory.svg:1: a byte-order mark"),
        ("a build older than its objects", lambda tree, own: BadInputs.builtFrom(own, False),
         "RosterDemo is older than its objects"),
        ("a build older than its sources", lambda tree, own: BadInputs.builtFrom(own, True),
         "RosterDemo is older than %s" % (Path(tempfile.gettempdir()).resolve())),
        ("a build whose program is compiled with a file of the tree that it does not list",
         lambda tree, own: BadInputs.builtFrom(own, None, TOP / "roster/RosterDemo.txt"),
         "RosterDemo is compiled with roster/RosterDemo.txt, which is not among its SOURCES: "
         "list it there (roster/CMakeLists.txt)"),
        ("no clang++", lambda tree, own: BUILD, "clang++: not installed"),
    ]

    @staticmethod
    def marked(tree, relative):
        """The document with a byte-order mark before its text; the build to name."""
        (tree / relative).write_bytes(b"\xef\xbb\xbf" + (TOP / relative).read_bytes())
        return BUILD

    @staticmethod
    def replacedIn(tree, relative, old, new):
        text = (TOP / relative).read_text(encoding="utf-8")
        if text.count(old) != 1:
            raise AssertionError("the fixture cannot change %r in %s" % (old, relative))
        (tree / relative).write_text(text.replace(old, new), encoding="utf-8")

    @staticmethod
    def partChanged(tree, relative, library, change):
        """The record with a library's part changed (change: the part -> nothing)."""
        record = json.loads((TOP / relative).read_text(encoding="utf-8"))
        change(record[library])
        (tree / relative).write_text(records.text(record), encoding="utf-8")

    @staticmethod
    def stepWithout(tree, relative, library, number, key):
        """The record with a key dropped from a part's step."""
        lines = (TOP / relative).read_text(encoding="utf-8").splitlines(keepends=True)
        index = lineOfStep(relative, library, number) - 1
        dropped = re.sub(r'"%s": [^,]*, ' % re.escape(key), "", lines[index], count=1)
        if dropped == lines[index]:
            raise AssertionError("the fixture finds no %s in %s:%d" % (key, relative, index + 1))
        lines[index] = dropped
        (tree / relative).write_text("".join(lines), encoding="utf-8")


    @staticmethod
    def builtFrom(own, sourceNewer, source=None):
        """A build whose RosterDemo is made of an object that ninja compiled here, from a source
        of its own (or the one given): the object newer than the program, the source newer than
        the object, or (None) neither."""
        own = own.resolve()
        made = own / "RosterDemo.cpp.o"
        if source is None:
            source = own / "newer.h"
            source.write_text("// a source\n")
        BadInputs.fakeBuild(own, lambda lines: "".join(
            "\t".join(fields[:3] + [str(made)] + fields[4:]) if fields[0] == "RosterDemo"
            else line for line, fields in ((l, l.split("\t")) for l in
                                           lines.splitlines(keepends=True))),
            # The source's path may hold spaces ("/root/ci main/..."): escaped as ninja reads
            # a path (which it quotes for the shell itself) and as a compiler's record of its
            # inputs writes it.
            "rule copy\n  command = cp $in $out && cp $out.dd $out.d\n"
            "  depfile = $out.d\n  deps = gcc\nbuild %s: copy %s\n"
            % (made.name, str(source).replace("$", "$$").replace(" ", "$ ").replace(":", "$:")))
        (own / (made.name + ".dd")).write_text("%s: %s\n" % (made.name,
                                                           str(source).replace(" ", "\\ ")))
        subprocess.run(["ninja", "-C", str(own)], capture_output=True, check=True)
        program = Build(BUILD).programs["RosterDemo"].path
        built = os.stat(program).st_mtime_ns
        if sourceNewer:
            os.utime(made, ns=(built - 20 * 10**9, built - 20 * 10**9))
            os.utime(source, ns=(built - 10 * 10**9, built - 10 * 10**9))
        elif sourceNewer is None:
            os.utime(made, ns=(built, built))
        else:
            os.utime(made, None)
        return own

    def test_eachBadInputIsOneLineAndWritesNothing(self):
        for what, make, words in self.CASES:
            for mode in ("check", "update"):
                with self.subTest(what=what, mode=mode):
                    tree = copyOfTree()
                    own = Path(tempfile.mkdtemp(prefix="walkthroughs-bad-"))
                    try:
                        build = make(tree, own)
                        before = snapshot(tree)
                        environment = dict(os.environ)
                        if what in ("no pandoc", "no clang++"):
                            # A PATH with every tool of this one but that one.
                            bare = own / "bin"
                            bare.mkdir()
                            for folder in os.environ["PATH"].split(os.pathsep):
                                for tool in Path(folder).glob("*") if Path(folder).is_dir() else []:
                                    if tool.name != what[len("no "):] and \
                                            not (bare / tool.name).exists():
                                        (bare / tool.name).symlink_to(tool)
                            environment["PATH"] = str(bare)
                        result = subprocess.run(
                            [sys.executable, str(tree / "tools/documents"), mode, str(build),
                             # Runs of its own: no tree that another case kept for it
                             # (without pandoc), and none kept for the others.
                             "--runs", str(own / "runs")],
                            capture_output=True, text=True, env=environment, check=False)
                        said = (result.stdout + result.stderr).strip().splitlines()
                        self.assertEqual(result.returncode, 2, "\n".join(said))
                        self.assertEqual(len(said), 1, "more than one line:\n" + "\n".join(said))
                        self.assertIn(words, said[0])
                        self.assertEqual(snapshot(tree), before, "a file was written")
                    finally:
                        shutil.rmtree(tree)
                        shutil.rmtree(own)


class Recorder(unittest.TestCase):
    """tests/harness/recordRun.py on RosterDemo's script changed: each case a change to the
    script and what its record must then show, at some stop of main."""

    @staticmethod
    def names(step):
        return next(v["value"] for v in step["frames"][-1]["variables"] if v["name"] == "names")

    @staticmethod
    def lineOf(source, code):
        """The line of the source whose code it is: the only one."""
        lines = [n for n, line in enumerate(source.splitlines(), 1) if line.strip() == code]
        assert len(lines) == 1, "%r stands %d times in the source" % (code, len(lines))
        return lines[0]

    @staticmethod
    def position(step):
        return next(v["value"] for v in step["frames"][-1]["variables"] if v["name"] == "position")

    CASES = [
        # A string too long for its own buffer gets a block of its own, which the C++ library's
        # code, loaded after start-up, asks for.
        ("a first name of twenty characters",
         'names[0] = "alice";', 'names[0] = "alexandrina-victoria";',
         lambda steps, source: any(
             Recorder.names(s).get("vector") and Recorder.names(s)["vector"][0].get("block") and
             any(b["block"] == Recorder.names(s)["vector"][0]["block"] and
                 b["holder"] == "main: names[0]" and b["size"] > 20 for b in s["blocks"])
             for s in steps)),
        # An insertion into a full vector moves its entries to a new block: an iterator into
        # the old one is invalid, its block freed, from the line that did it.
        ("an insertion that moves the list",
         "names.resize(2);\n", "names.resize(2);\n    names.shrink_to_fit();\n",
         lambda steps, source: any(
             Recorder.position(s).get("why") == "freed" and
             Recorder.position(s)["invalid"]["line"] == Recorder.lineOf(
                 source, 'names.insert(position, std::string("anna"));') for s in steps)),
    ]

    def test_eachChangedScriptIsRecordedAsItRuns(self):
        build = Build(BUILD)
        gdb = build.tool("gdb")
        compiler = shutil.which("g++")
        if compiler is None:
            self.skipTest("no g++ to build the changed script with")
        for what, old, new, shows in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as kept:
                folder = Path(kept)
                (folder / "roster").mkdir()
                source = (TOP / "roster/RosterDemo.cpp").read_text(encoding="utf-8")
                self.assertEqual(source.count(old), 1, "the change cannot be made")
                (folder / "roster/RosterDemo.cpp").write_text(source.replace(old, new),
                                                              encoding="utf-8")
                shutil.copy(TOP / "roster/finishOutput.h", folder / "roster")
                program = folder / "RosterDemo"
                subprocess.run([compiler, "-std=c++17", "-g", "-O0", "-gdwarf-4", "-o",
                                str(program), str(folder / "roster/RosterDemo.cpp")], check=True)
                record = folder / "record.json"
                result = subprocess.run(
                    [gdb, "-nx", "-batch", "-x", str(TOP / "tests/harness/recordRun.py"),
                     str(program)], capture_output=True, text=True, timeout=300,
                    env=dict(os.environ, WALKTHROUGHS_OUTPUT=str(folder / "output"),
                             WALKTHROUGHS_RECORD=str(record), WALKTHROUGHS_TOP=str(folder),
                             WALKTHROUGHS_SOURCES="%s;%s" % (folder / "roster/RosterDemo.cpp",
                                                             folder / "roster/finishOutput.h")))
                self.assertTrue(record.is_file(), "gdb made no record:\n" + result.stderr[-2000:])
                steps = json.loads(record.read_text(encoding="utf-8"))["steps"]
                self.assertTrue(shows(steps, source.replace(old, new)),
                                "the record does not show %s" % what)


class RecorderFails(unittest.TestCase):
    def test_gdbsOwnWordsAreShownWhereItMakesNoRecord(self):
        # A gdb that says why on its standard error and exits 0, as gdb does where its script
        # fails in batch mode.
        words = "Cannot insert breakpoint -9."

        class Program:
            path, sources = "/nonexistent/program", ""

        class FakeBuild:
            emulator = []

            def __init__(self, gdb):
                self.gdb = gdb

            def tool(self, _name):
                return self.gdb

            def program(self, _name):
                return Program()

            def fact(self, _name):
                return None
        with tempfile.TemporaryDirectory() as kept:
            gdb = Path(kept) / "gdb"
            gdb.write_text("#!/bin/sh\necho '%s' >&2\n" % words, encoding="utf-8")
            gdb.chmod(0o755)
            with self.assertRaises(Problem) as said:
                Measures(FakeBuild(str(gdb))).recorded("RosterDemo")
            self.assertIn(words, str(said.exception))


class Quotations(unittest.TestCase):
    """A change of a quoted source, made in a copy of the tree: what the check then names, and
    what the update and marking the prose read make of it. Each case: (what, the source, its
    pattern and change, the scope, the place the check must name (a function of the copy), and
    whether the update then writes the quotation and `read` marks it so that the check passes)."""

    @staticmethod
    def lineOf(tree, relative, code):
        lines = [n for n, line in enumerate((tree / relative).read_text().splitlines(), 1)
                 if line.strip() == code]
        assert len(lines) == 1, "%r stands %d times in %s" % (code, len(lines), relative)
        return "%s:%d" % (relative, lines[0])

    @staticmethod
    def markerOf(tree, path):
        """The place of the walkthrough's quotation of that source, the only one."""
        return Quotations.lineOf(tree, "docs/walkthrough.md", next(
            line.strip() for line in (tree / "docs/walkthrough.md").read_text().splitlines()
            if line.strip().startswith("<!-- code from %s: " % path)))

    CASES = [
        # The first and last lines of the old quotation would take it to the constructor's brace.
        ("a quoted function's line changed", "robot/MyRobot.cpp", r"return (robotName);",
         lambda f: "return this->robotName;", "tree",
         lambda tree: Quotations.markerOf(tree, "robot/MyRobot.cpp"), True),
        # A line more in the text: what the update lists after it is at its line as written.
        ("a blank line added to a quoted class", "robot/MyRobot.h", r"^()private:",
         replaced(1, lambda _: "\n"), "tree",
         lambda tree: Quotations.markerOf(tree, "robot/MyRobot.h"), True),
        ("a line of main in no step", "roster/RosterDemo.cpp", r"// (Step 1: )an empty list",
         replaced(1, lambda _: ""), "build",
         lambda tree: Quotations.lineOf(tree, "roster/RosterDemo.cpp",
                                        "std::vector<std::string> names;"), False),
        ("an anchor's words not its heading's", "roster/RosterDemo.cpp", r"// Step 7: the (size)",
         replaced(1, lambda word: word + "s"), "tree",
         lambda tree: Quotations.lineOf(tree, "roster/RosterDemo.cpp", "// Step 7: the sizes"),
         False),
    ]

    def test_eachChangeOfAQuotedSource(self):
        # A build of another maker than the record's own part (Debian 13's GCC 14) cannot
        # record that part anew: a source changed is, rightly, its stale part's refusal there.
        kept = json.loads((TOP / records.FOLDER / "RosterDemo.json").read_text())
        ownMaker = kept.get("libstdc++", {}).get("made with") == \
            records.madeWith(Measures(Build(BUILD)))
        for what, relative, pattern, change, scope, named, mended in self.CASES:
            if scope == "build" and not ownMaker:
                print("left out, as this build cannot record the part anew: " + what)
                continue
            with self.subTest(what):
                tree = copyOfTree()
                try:
                    edited(tree, relative, pattern, change)
                    place = named(tree)
                    status, said = runTool(tree, "check", scope)
                    self.assertNotEqual(status, 0, "the check passes:\n" + said)
                    self.assertIn(place, said, "the check does not name %s" % place)
                    if not mended:
                        continue
                    status, said = runTool(tree, "update", scope)
                    self.assertEqual(status, 0, said)
                    # The update writes the whole quotation as the source has it now, and says
                    # which paragraphs tell it; the check fails until they are marked read.
                    old = (TOP / relative).read_text().splitlines()
                    new = (tree / relative).read_text().splitlines()
                    changed = [n for n, (a, b) in enumerate(zip(old, new)) if a != b]
                    text = (tree / "docs/walkthrough.md").read_text().splitlines()
                    start = int(place.rpartition(":")[2]) + 1
                    end = next(i for i in range(start, len(text)) if text[i].strip() == "```")
                    quoted = [line.strip() for line in text[start:end]]
                    for line in new[changed[0] - 4:changed[0] + 2]:
                        if not line.strip().startswith("//"):  # shown without its comments
                            self.assertIn(line.strip(), quoted, "the update cut the quotation")
                    self.assertIn("tells code that changed", said)
                    for relative, at, words in re.findall(
                            r'^(\S+):(\d+): "(.+?)(?:\.\.\.)?" tells code that changed', said,
                            re.M):
                        shown = (tree / relative).read_text().splitlines()[int(at) - 1]
                        for word in re.findall(r"\w+", words)[:1]:
                            self.assertIn(word, shown, "%s:%s is not the paragraph listed, %r"
                                          % (relative, at, words))
                    # Its section's heading among them, which tells the code as its words do.
                    heading = max(n for n, l in enumerate(text[:start], 1) if l.startswith("#"))
                    self.assertIn("docs/walkthrough.md:%d: " % heading, said)
                    # The quotation's, and those of the paragraphs far from it that tell it.
                    listed = {p for line in said.splitlines() if "tells code that changed" in line
                              for p in line.partition("tools/documents read ")[2].split()}
                    self.assertIn(place, listed)
                    status, said = runTool(tree, "check", scope)
                    self.assertNotEqual(status, 0, "the check passes before the prose is read")
                    self.assertIn(place + ": the code quoted here changed", said)
                    result = subprocess.run([sys.executable, str(tree / "tools/documents"),
                                             "read"] + sorted(listed), capture_output=True,
                                            text=True, cwd=tree, check=False)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    status, said = runTool(tree, "check", scope)
                    self.assertEqual(status, 0, "the check fails once read:\n" + said)
                finally:
                    shutil.rmtree(tree)


    def test_aReadOfSeveralPlacesIsAllOrNothing(self):
        tree = copyOfTree()
        try:
            place = self.markerOf(tree, "robot/MyRobot.h")
            edited(tree, "docs/walkthrough.md", r"<!-- code from robot/MyRobot\.h: [^;>]*; read "
                   r"(\w+) -->", replaced(1, lambda _: "00000000"))

            def read(*places):
                return subprocess.run([sys.executable, str(tree / "tools/documents"), "read"] +
                                      list(places), capture_output=True, text=True, cwd=tree,
                                      check=False)
            result = read(place, "README.md:1")
            self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
            self.assertIn("README.md:1: no quotation's marker", result.stdout)
            self.assertIn("; read 00000000 -->", (tree / "docs/walkthrough.md").read_text(),
                          "a read that fails wrote its other places")
            result = read(place)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertNotIn("; read 00000000 -->", (tree / "docs/walkthrough.md").read_text())
        finally:
            shutil.rmtree(tree)


class ToldProse(unittest.TestCase):
    """A change of a source that prose tells in words no run decides (the README's, a manual
    page's, the package's description, a heading), made in a copy of the tree as a maintainer
    makes it: the update lists each paragraph marked with that code, and no other, the check
    fails until each is marked read, and passes once they are. Each case: (what, its edits
    (source, pattern, change), the markers' words the update must list, with the documents
    each stands in)."""

    CASES = [
        ("the getter hands out a reference",
         [("robot/MyRobot.h", r"^    (std::string getRobotName\(\));",
           replaced(1, lambda _: "const std::string& getRobotName() const")),
          ("robot/MyRobot.cpp", r"^(std::string MyRobot::getRobotName\(\))",
           replaced(1, lambda _: "const std::string& MyRobot::getRobotName() const"))],
         {"tells robot/MyRobot.cpp: MyRobot::getRobotName":
          ["README.md", "robot/RobotDemo.1", "docs/walkthrough.md"],
          "tells robot/MyRobot.h: class MyRobot": ["docs/walkthrough.md"]}),
        ("a robot of the script made another way",
         [("robot/RobotDemo.cpp", r'MyRobot firstRobot(\("HAL9000"\));',
           replaced(1, lambda _: '{"HAL9000"}'))],
         {"tells robot/RobotDemo.cpp: main":
          ["README.md", "robot/RobotDemo.1", "docs/walkthrough.md", "CMakeLists.txt",
           "packaging/CMakeLists.txt"]}),
        ("a program added",
         [("CMakeLists.txt", r"^add_subdirectory\(robot\)\n",
           lambda f: f.group(0) + "add_subdirectory(another)\n")],
         {"tells CMakeLists.txt: line add_subdirectory(roster) to line add_subdirectory(docs)":
          ["README.md", "docs/walkthrough.md", "CMakeLists.txt", "packaging/CMakeLists.txt"]}),
    ]

    @staticmethod
    def markersIn(tree, relative, words):
        return ["%s:%d" % (relative, n) for n, line in
                enumerate((tree / relative).read_text().splitlines(), 1)
                if re.search(r"\b%s(; read |\s*-->|$)" % re.escape(words), line)]

    def test_eachChangeListsTheParagraphsThatTellIt(self):
        for what, edits, told in self.CASES:
            with self.subTest(what):
                tree = copyOfTree()
                try:
                    wanted = set()
                    for words, documents in told.items():
                        for relative in documents:
                            found = self.markersIn(tree, relative, words)
                            self.assertTrue(found, "%s holds no marker <%s>" % (relative, words))
                            wanted.update(found)
                    for relative, pattern, change in edits:
                        edited(tree, relative, pattern, change)
                    status, said = runTool(tree, "check", "tree")
                    self.assertNotEqual(status, 0, "the check passes:\n" + said)
                    status, said = runTool(tree, "update", "tree")
                    self.assertEqual(status, 0, said)
                    listed = {place for line in said.splitlines()
                              if "tells code that changed" in line
                              for place in line.partition("tools/documents read ")[2].split()}
                    # A quotation's marker is listed with its section's paragraphs; the
                    # paragraphs' own markers are those of the case, every one and no other.
                    self.assertEqual(wanted, {p for p in listed if "tells" in
                                              (tree / p.rpartition(":")[0]).read_text()
                                              .splitlines()[int(p.rpartition(":")[2]) - 1]},
                                     said)
                    status, said = runTool(tree, "check", "tree")
                    self.assertNotEqual(status, 0, "the check passes before the prose is read")
                    for place in wanted:
                        self.assertIn(place, said, "the check does not name %s" % place)
                    result = subprocess.run([sys.executable, str(tree / "tools/documents"),
                                             "read"] + sorted(listed), capture_output=True,
                                            text=True, cwd=tree, check=False)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    status, said = runTool(tree, "check", "tree")
                    self.assertEqual(status, 0, "the check fails once read:\n" + said)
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
        # The language's standard, a Guidelines rule, an exit status and a descriptor are
        # facts, each written or checked like a figure: not among these.
        cases = [("C++17", [], False), ("ES.107,", [], False), ("(write(2)", [], True),
                 ("64-bit", [], True), ("HAL9000", [], True), ("3", ["Step"], True),
                 ("12's", ["GCC"], True), ("9", ["takes"], False), ("4,096", ["is"], False),
                 ("2", ["is", "size"], False), ("(x86)", [], True), ("(nine)", [], False),
                 ("s390x),", [], True), ("(LGPL-2.1+)", [], True), ("1", ["status"], False),
                 ("1", ["descriptor"], False), ("2.36", ["glibc"], False), ("13,", ["or"], True),
                 ("022", ["umask"], False)]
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


class KeptRunsOfABuild(unittest.TestCase):
    """The runs kept in a build folder between checks: each thing that decides a run changes
    their digest, so that every run is made again, and a document's change does not; a file cut
    short, or kept under another digest, holds no runs; what is read from the tree is never
    kept. Each case: (what, a change of the fake build made in its folder, whether it decides)."""

    CASES = [
        ("the program as built", lambda f: f.append("program"), True),
        ("its facts program", lambda f: f.append("facts"), True),
        ("its expected text", lambda f: f.append("expected.txt"), True),
        ("a source of it", lambda f: f.append("source.cpp"), True),
        ("the build's table", lambda f: f.append("build/build.tsv"), True),
        ("the recorder", lambda f: f.append("tree/tests/harness/recordRun.py"), True),
        ("the tool's own code", lambda f: f.append("tree/tools/documents/runs.py"), True),
        ("gdb", lambda f: f.append("gdb"), True),
        ("the packages installed", lambda f: f.append("status"), True),
        ("the loader's environment", lambda f: f.environment.update(LD_BIND_NOW="1"), True),
        ("a document", lambda f: f.append("tree/docs/walkthrough.md"), False),
        ("the tool's own test", lambda f: f.append("tree/tools/documents/documentsTest.py"),
         False),
        ("the working directory", lambda f: f.environment.update(PWD="/elsewhere"), False),
    ]

    class Fake:
        """A build folder's files, the tree's and the machine's that decide its runs."""

        def __init__(self, root):
            self.root = root
            self.environment = {}
            for relative in ("program", "facts", "expected.txt", "source.cpp", "build/build.tsv",
                             "build/programs.tsv", "tree/tests/harness/recordRun.py",
                             "tree/tools/documents/runs.py",
                             "tree/tools/documents/documentsTest.py",
                             "tree/docs/walkthrough.md", "gdb", "status"):
                (root / relative).parent.mkdir(parents=True, exist_ok=True)
                (root / relative).write_text(relative + "\n")
            root = self.root

            class Program:
                path, facts, expected = str(root / "program"), str(root / "facts"), \
                    str(root / "expected.txt")
                sources = str(root / "source.cpp")

            class Build:
                folder = root / "build"
                programs = {"P": Program()}

                @staticmethod
                def fact(key):
                    return str(root / "gdb") if key == "gdb" else ""
            self.build = Build()

        def append(self, relative):
            with open(self.root / relative, "a") as file:
                file.write("changed\n")

        def kept(self):
            with unittest.mock.patch.object(runs, "SOURCE", self.root / "tree"), \
                    unittest.mock.patch.object(runs.KeptRuns, "PACKAGES", self.root / "status"), \
                    unittest.mock.patch.dict(os.environ, self.environment):
                return runs.KeptRuns(self.build)

    def test_whatDecidesARunChangesTheDigest(self):
        for what, change, decides in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fake = self.Fake(Path(folder))
                before = fake.kept().head
                change(fake)
                self.assertEqual(fake.kept().head != before, decides,
                                 "%s %s the digest of the runs" % (
                                     what, "does not change" if decides else "changes"))

    def test_onlyRunsOfTheSameDigestAreRead(self):
        with tempfile.TemporaryDirectory() as folder:
            fake = self.Fake(Path(folder))
            measures = Measures(fake.build)
            measures.cache = {("status", "P"): (True, 0), ("expected", "P"): (True, "text"),
                              ("installed walkthrough",): (True, ([], True))}
            fake.kept().save(measures)
            # Another run of the tool meanwhile keeps its own runs beside these.
            other = Measures(fake.build)
            other.cache = {("strace", "P"): (True, "write(1, ...)")}
            fake.kept().save(other)
            read = Measures(fake.build)
            fake.kept().load(read)
            self.assertEqual(read.cache, {("status", "P"): (True, 0),
                                          ("strace", "P"): (True, "write(1, ...)")})
            path = fake.kept().path
            whole = path.read_bytes()
            for what, content in (("cut short", whole[:len(whole) - 3]),
                                  ("of another digest", b"0" * 64 + whole[64:])):
                with self.subTest(what):
                    path.write_bytes(content)
                    read = Measures(fake.build)
                    fake.kept().load(read)
                    self.assertEqual(read.cache, {}, "a file %s is read" % what)


class BadRunsFiles(unittest.TestCase):
    """A --runs file that the tool cannot read or keep: one line, naming it, exit 2, nothing
    written. Each case: (what, how it is made: a function of a folder of its own that gives the
    path to name, the words the line must hold, with {} for that path)."""

    CASES = [
        ("a file that is no record of runs", lambda own: (
            (own / "runs").write_bytes(b"not what the tool keeps\n"), own / "runs")[1],
         "--runs {}: not a file of this tool's runs"),
        ("a record of runs of another shape", lambda own: (
            (own / "runs").write_bytes(pickle.dumps(["runs"])), own / "runs")[1],
         "--runs {}: not a file of this tool's runs"),
        ("a file in a folder that does not exist", lambda own: own / "nowhere/runs",
         "--runs {}: no folder"),
    ]

    def test_eachBadRunsFileIsOneLineAndWritesNothing(self):
        for what, make, words in self.CASES:
            for mode in ("check", "update"):
                with self.subTest(what=what, mode=mode):
                    tree = copyOfTree()
                    own = Path(tempfile.mkdtemp(prefix="walkthroughs-bad-"))
                    try:
                        runs = make(own)
                        before = snapshot(tree), snapshot(own)
                        result = subprocess.run(
                            [sys.executable, str(tree / "tools/documents"), mode, str(BUILD),
                             "--runs", str(runs)], capture_output=True, text=True, check=False)
                        said = (result.stdout + result.stderr).strip().splitlines()
                        self.assertEqual(result.returncode, 2, "\n".join(said))
                        self.assertEqual(len(said), 1, "more than one line:\n" + "\n".join(said))
                        self.assertIn(words.format(runs), said[0])
                        self.assertEqual((snapshot(tree), snapshot(own)), before,
                                         "a file was written")
                    finally:
                        shutil.rmtree(tree)
                        shutil.rmtree(own)


def declaredAt(relative, name):
    """The line of the tree's CMakeLists.txt where the program's ALLOCATIONS stands."""
    lines = (TOP / relative).read_text(encoding="utf-8").splitlines()
    start = lines.index("walkthroughs_add_program(%s" % name)
    return next(i for i in range(start, len(lines))
                if re.match(r"\s*ALLOCATIONS \d+", lines[i])) + 1


def declaredAs(count):
    """A change of programs.tsv's lines: RosterDemo's ALLOCATIONS (the eighth column) made
    count."""
    def change(lines):
        rows = [l.split("\t") for l in lines.splitlines()]
        for row in rows:
            if row[0] == "RosterDemo":
                row[7] = str(count)
        return "".join("\t".join(row) + "\n" for row in rows)
    return change


def brokenSibling(own):
    """A developer build beside a build folder that cmake cannot build (its tables, no cache),
    and that build's folder."""
    for name in ("dev", "libcxx"):
        (own / name).mkdir()
        BadInputs.fakeBuild(own / name)
    return own / "dev"


def staleLibcxx(tree):
    """The tree's RosterDemo record with its libc++ part's first step of other code."""
    relative = "docs/record/RosterDemo.json"
    lines = (TOP / relative).read_text(encoding="utf-8").splitlines(keepends=True)
    index = lineOfStep(relative, "libc++", 1) - 1
    lines[index] = lines[index].replace('"code": "', '"code": "gone(); ', 1)
    (tree / relative).write_text("".join(lines), encoding="utf-8")


class WhatToEdit(unittest.TestCase):
    """A change a maintainer makes on purpose, refused until the files it needs are edited: the
    refusal names the file and the line to edit, and the command. Each case: (what, how it is
    made: a function of (a copy of the tree, a folder of its own) that gives the build folder to
    name, the mode, the place that a line must begin with or None, the words it must hold and
    those it must not)."""

    CASES = [
        ("a program's text with a line more", lambda tree, own: (
            (tree / "roster/RosterDemo.txt").write_text(
                (TOP / "roster/RosterDemo.txt").read_text() + "[alice]\n"), BUILD)[1], "check",
         "roster/RosterDemo.txt:%d" % (len((TOP / "roster/RosterDemo.txt").read_text()
                                           .splitlines()) + 1),
         ["RosterDemo", "roster/idiomatic/RosterDemo.cpp", "--target documents"], []),
        ("a program's text with a line changed", lambda tree, own: (
            (tree / "robot/RobotDemo.txt").write_text(
                "changed\n" + "".join((TOP / "robot/RobotDemo.txt").read_text()
                                      .splitlines(keepends=True)[1:])), BUILD)[1], "check",
         "robot/RobotDemo.txt:1", ["RobotDemo", "robot/idiomatic/RobotDemo.cpp",
                                   "--target documents"], []),
        ("a count of allocations that is not the declared one", lambda tree, own:
         BadInputs.fakeBuild(own, declaredAs(3)), "check",
         "roster/CMakeLists.txt:%d" % declaredAt("roster/CMakeLists.txt", "RosterDemo"),
         ["RosterDemo", "ALLOCATIONS here declares 3", "--target documents"], []),
        ("a part of the other library from other sources", lambda tree, own: (
            staleLibcxx(tree), BUILD)[1], "check", None,
         ["the libc++ part of docs/record/RosterDemo.json was recorded from other sources",
          "--target documents writes it anew", "cmake --preset libcxx"],
         ["libstdc++ build", "cmake --preset dev"]),
        ("a build beside this one that fails to build", lambda tree, own: (
            staleLibcxx(tree), brokenSibling(own))[1], "update", None,
         ["--target buildFacts failed", "Error"], []),
    ]

    def test_eachRefusalNamesTheFileToEditAndTheCommand(self):
        if Build(BUILD).fact("gdb-problem"):
            self.skipTest(Build(BUILD).fact("gdb-problem"))
        # The cases side by side, each in a copy of its own, as the faults are.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(self.CASES)) as pool:
            for case, failure in zip(self.CASES, pool.map(self.refused, self.CASES)):
                with self.subTest(case[0]):
                    if failure:
                        self.fail(failure)

    @staticmethod
    def refused(case):
        """What is wrong with the refusal of one change, or None."""
        what, make, mode, place, words, unsaid = case
        tree = copyOfTree()
        own = Path(tempfile.mkdtemp(prefix="walkthroughs-refused-"))
        try:
            build = make(tree, own)
            before = snapshot(tree)
            result = subprocess.run(
                [sys.executable, str(tree / "tools/documents"), mode, str(build),
                 "--scope", "build", "--runs", RUNS],
                capture_output=True, text=True, check=False)
            said = result.stdout + result.stderr
            if result.returncode != 1:
                return "exits %d, not 1:\n%s" % (result.returncode, said)
            # A problem's words, its first line naming its place, the rest showing what a
            # tool said.
            lines = [l for l in said.splitlines() if l.startswith(place + ": ")] \
                if place else [said]
            if not lines:
                return "no line begins with %s:\n%s" % (place, said)
            if not any(all(w in l for w in words) for l in lines):
                return "no line says %s:\n%s" % (words, said)
            if any(word in said for word in unsaid):
                return "it says one of %s:\n%s" % (unsaid, said)
            if snapshot(tree) != before:
                return "a file was written"
            return None
        finally:
            shutil.rmtree(tree)
            shutil.rmtree(own)


class UnrecordedRuns(unittest.TestCase):
    def test_aRunThatGdbCannotRecordIsSaidInItsOwnWords(self):
        # A program the walkthrough does not step through has no record in the tree: where gdb
        # fails on it, what gdb said is the problem, not a file that is not there.
        words = "gdb made no record of RosterDemoIdiomatic: Cannot insert breakpoint -9."

        class Failing(Measures):
            def recorded(self, name):
                raise Problem(words)
        writer = Writer(Build(BUILD), {"build"})
        writer.measures = Failing(writer.build)
        with self.assertRaises(Problem) as said:
            writer.part("RosterDemoIdiomatic", writer.ownLibrary())
        self.assertEqual(str(said.exception), words)


def inPart(library, change):
    """A change of a record that changes its library's part (change: the part -> nothing),
    written back as the tool writes a record."""
    def changed(found):
        record = json.loads(found.group(0))
        change(record[library])
        return records.text(record)
    return changed


def mainStep(part, index):
    """The index-th stop of main at the start of its line."""
    return records.mainSteps(part)[index]


class Refusals(unittest.TestCase):
    """Each fault that a rule of the tool refuses, by that rule's own words: (what, the edits
    (file, pattern, change), scopes, mode, the words). Where the mode is update, nothing is
    written."""

    CASES = [
        ("an update while a problem stands",
         [("docs/walkthrough.md", r"([\d,]+)<!-- figure: bytes of RobotDemo -->", bumped(1)),
          ("HACKING.md", r"^## Tests\n\n", lambda f: f.group(0) + "It has three parts.\n\n")],
         ["tree"], "update", r"^not updated, as the problems below stand: docs/walkthrough\.md$"),
        # A robot made before the picture's line, and left out of it: each word of it true.
        ("a picture that leaves out an object alive after its line",
         [("docs/robots-in-memory.svg", r'font-weight="bold">(firstRobot)</text>',
           replaced(1, lambda _: "a robot"))], ["build"], "check",
         r"docs/robots-in-memory\.svg:1: firstRobot, alive on the stack after the picture's "
         r"line, is named nowhere in its words"),
        # The anchors renumbered: the update would write step 5's code under Step 6's heading.
        ("a quotation of one step in the section of another",
         [("docs/walkthrough.md", r"<!-- code from robot/RobotDemo\.cpp: main, step (6);",
           replaced(1, lambda _: "5"))], ["tree"], "check",
         r"docs/walkthrough\.md:\d+: a quotation of main, step 5 in the section of Step 6: name "
         r"step 6"),
        ("a part recorded from other sources",
         [("docs/record/RosterDemo.json", r"(?s)\A.+\Z", inPart("libc++", lambda part: mainStep(
             part, 2).update(code=mainStep(part, 2)["code"] + " // not the source's"))),
          ], ["build"], "check",
         r"the libc\+\+ part of docs/record/RosterDemo\.json was recorded from other sources: "
         r"roster/RosterDemo\.cpp:\d+ was `.*// not the source's`"),
        # A getter that returns a reference in place of a copy changes no line that a run stops
        # at, and the run makes no copy: the part's counts and blocks are of other sources.
        ("a part recorded from sources changed at no line it stops at",
         [("robot/MyRobot.h", r"^ *(std::string getRobotName\(\);)$",
           replaced(1, lambda _: "const std::string& getRobotName() const;")),
          ("robot/MyRobot.cpp", r"^(std::string MyRobot::getRobotName\(\))$",
           replaced(1, lambda _: "const std::string& MyRobot::getRobotName() const"))],
         ["build"], "check",
         r"the libc\+\+ part of docs/record/RobotDemo\.json was recorded from other sources: "
         r"robot/MyRobot\.cpp and robot/MyRobot\.h changed since: cmake --build \S+ --target "
         r"documents writes it anew"),
        ("a part recorded from the sources compiled as another C++",
         [("docs/record/RosterDemo.json", r"(?s)\A.+\Z", inPart("libc++", lambda part: part.update(
             standard="C++20")))], ["build"], "check",
         r"the libc\+\+ part of docs/record/RosterDemo\.json was recorded from the sources "
         r"compiled as C\+\+20, and this tree is C\+\+17: cmake --build \S+ --target documents "
         r"writes it anew"),
        ("a part that keeps no digest of a source its program is built from",
         [("docs/record/RosterDemo.json", r"(?s)\A.+\Z", inPart("libc++", lambda part: part[
             "sources"].pop("roster/finishOutput.h")))], ["build"], "check",
         r"the libc\+\+ part of docs/record/RosterDemo\.json was recorded from other sources: "
         r"roster/finishOutput\.h not among them then"),
        ("two parts that run other lines of main",
         [("docs/record/RosterDemo.json", r"(?s)\A.+\Z", inPart("libc++", lambda part: part[
             "steps"].remove(mainStep(part, 1))))], ["build"], "check",
         r"the libstdc\+\+ and libc\+\+ parts of RosterDemo's record run other lines of main"),
        ("a part of another maker that differs at a line of main",
         [("docs/record/RobotDemo.json", r"(?s)\A.+\Z", inPart("libstdc++", lambda part: (
             part.update({"made with": "libstdc++ 14, GNU 14, 64-bit"}),
             mainStep(part, 1).update(allocations=mainStep(part, 1)["allocations"] + 1))))],
         ["build"], "check", r"the libstdc\+\+ part, made with libstdc\+\+ 14, GNU 14, 64-bit, "
         r"differs from this build's run, made with .*, at a line of main"),
        ("a marker of a program this build does not make",
         [("docs/walkthrough.md", r"<!-- output of (RosterDemo), in part -->",
           replaced(1, lambda n: n + "X"))], ["tree"], "check",
         r"^docs/walkthrough\.md:\d+: no program RosterDemoX in this build"),
        ("a quotation of a source that is not there",
         [("docs/walkthrough.md", r"<!-- code from (roster/RosterDemo\.cpp): ",
           replaced(1, lambda _: "roster/Gone.cpp"))], ["tree"], "check",
         r"^docs/walkthrough\.md:\d+: no source roster/Gone\.cpp"),
        ("a group of packages that the list does not have",
         [("README.md", r"<!-- packages of (test) -->", replaced(1, lambda g: g + "s"))],
         ["tree"], "check", r"^README\.md:\d+: no group tests in tools/packages\.txt"),
        ("a figure at a step that quotes no line of main",
         [("docs/walkthrough.md", r"<!-- figure: allocations of RosterDemo at step (\d+) -->",
           replaced(1, lambda _: "99"))], ["build"], "check",
         r"^docs/walkthrough\.md:\d+: step 99 of RosterDemo's main holds no line that runs"),
        ("a figure at a step that the record does not count",
         [("docs/walkthrough.md", r"<!-- figure: (names\.size) of RosterDemo at step",
           replaced(1, lambda _: "names.length"))], ["build"], "check",
         r"^docs/walkthrough\.md:\d+: the record has no count names\.length after a line of "
         r"RosterDemo"),
        ("a heading of a table of state that the tool does not know",
         [("docs/walkthrough.md", r"<!-- state of RosterDemo -->\n\| Step \| [^|]* \| (Size) \|",
           replaced(1, lambda _: "Length"))], ["build"], "check",
         r"a heading of a table of state that this tool does not know: Length"),
        ("a picture after a line that main does not run",
         [("docs/list-in-memory.svg", r'data-after="([^"]+)"', replaced(1, lambda _: "gone();"))],
         ["build"], "check", r"^docs/list-in-memory\.svg:1: no line `gone\(\);` in RosterDemo's "
         r"main"),
        ("a picture's value that the record does not show",
         [("docs/robots-in-memory.svg", r'data-value="(firstRobot\.robotName)"',
           replaced(1, lambda _: "firstRobot.name"))], ["build"], "check",
         r"^docs/robots-in-memory\.svg:\d+: the record shows no value firstRobot\.name after"),
        ("a picture that is not well-formed",
         [("docs/text-way-out.svg", r"(</svg>)\n\Z", replaced(1, lambda _: ""))], ["build"],
         "check", r"^docs/text-way-out\.svg:\d+: not well-formed"),
        ("a manual page's example that never ends",
         [("roster/RosterDemo.1", r"^\.EE\n", lambda _: "")], ["tree"], "check",
         r"^roster/RosterDemo\.1:\d+: an example \(\.EX\) that no \.EE ends"),
        ("a manual page that the linters find fault with",
         [("robot/RobotDemo.1", r"^\.SH DESCRIPTION\n", lambda f: f.group(0) + ".XX\n")],
         ["tree"],
         "check", r"^robot/RobotDemo\.1:1: \S+ finds fault \(exit \d+\)"),
        ("a manual page without the version's copy",
         [("robot/RobotDemo.1", r'^\.TH \S+ 1 \S+ ("walkthroughs [^"]*")',
           replaced(1, lambda _: '"walkthroughs"'))], ["tree"], "check",
         r"^robot/RobotDemo\.1:1: no copy of the version where it belongs"),
        ("a picture's figure whose words name another library",
         [("docs/robots-in-memory.svg",
           r'data-figure="sizeof MyRobot" data-library="(libstdc\+\+)"',
           replaced(1, lambda _: "libc++"))], ["build"], "check",
         r"^docs/robots-in-memory\.svg:\d+: a figure of libc\+\+ whose words name libstdc\+\+"),
        ("a figure's marker alone",
         [("docs/walkthrough.md", r"^### Step 1: .*\n\n",
           lambda f: f.group(0) + "<!-- figure: bytes of RosterDemo -->\n\n")], ["tree"], "check",
         r"^docs/walkthrough\.md:\d+: a figure's marker stands after its number, not alone"),
        ("a source's number's marker alone",
         [("docs/walkthrough.md", r"^### Step 1: .*\n\n",
           lambda f: f.group(0) + "<!-- set in roster/RosterDemo.cpp: {} -->\n\n")], ["tree"],
         "check",
         r"^docs/walkthrough\.md:\d+: a figure's marker stands after its number, not alone"),
        ("a manual page's marker of no kind",
         [("roster/RosterDemo.1", r'^\.\\" output of RosterDemo()\n',
           replaced(1, lambda _: " into a full disk"))], ["tree"], "check",
         r"^roster/RosterDemo\.1:\d+: a marker this tool does not know: output of RosterDemo "
         r"into a full disk$"),
        ("a table's marker in a document that may not hold it",
         [("bench/README.md", r"\Z", lambda _: "\n<!-- figures -->\n| figure |\n|---|\n")],
         ["tree"], "check",
         r"^bench/README\.md:\d+: a marker this tool does not know: <!-- figures -->$"),
        ("the costs of a run without the line of what measured them",
         [("README.md", r"<!-- costs of a run -->\n(?:\|.*\n)+\n(Measured on .*\n)",
           replaced(1, lambda _: ""))], ["tree"], "check",
         r"^README\.md:\d+: the costs' table is not followed by its line"),
        ("packages to install without apt-get's -y",
         [("README.md", r"<!-- packages of build -->\n```sh\n.*(apt-get install -y)",
           replaced(1, lambda _: "apt-get install"))], ["tree"], "check",
         r"^README\.md:\d+: no apt-get install -y at the end of"),
        ("a table of state apart from its marker",
         [("docs/walkthrough.md", r"(<!-- state of RobotDemo -->\n)", lambda f: f.group(1) + "\n")],
         ["build"], "check", r"^docs/walkthrough\.md:\d+: the marker is not followed at once by"),
        ("a part of a program's output left out",
         [("docs/walkthrough.md", r"^### Step 7: .*\n(?:.*\n)*?(<!-- output of RosterDemo, in "
           r"part -->\n```text\n(?:.*\n)*?```\n)", replaced(1, lambda _: ""))], ["tree"], "check",
         r"^docs/walkthrough\.md:\d+: the parts of RosterDemo's output have \d+ lines in all, "
         r"and its text has \d+"),
        ("an allocation called the last that is not",
         [("docs/walkthrough.md", r"<!-- figure: allocations of RosterDemo at step (\d+) --> and "
           r"last allocation", replaced(1, lambda _: "6"))], ["build"], "check",
         r"^docs/walkthrough\.md:\d+: the \w+ allocation is not the last: RosterDemo makes \d+"),
        ("a picture's heading of where values live without its marker",
         [("docs/list-in-memory.svg", r'( data-where="[^"]*")>On the', replaced(1, lambda _: ""))],
         ["build"], "check", r"^docs/list-in-memory\.svg:\d+: where values live, told without "
         r"the data-where that writes it"),
        ("a part that names a maker no build is",
         [("docs/record/RosterDemo.json", r'"libstdc\+\+": \{\n(?:.*\n)*?  "made with": '
           r'"libstdc\+\+ \d+, GNU (\d+)', bumped(1))], ["build"], "check",
         r"^docs/record/RosterDemo\.json:\d+: the libstdc\+\+ part says it was made with "
         r"libstdc\+\+ \d+, GNU \d+, 64-bit, which no build is"),
    ]

    def test_eachRuleRefusesItsFaultInItsOwnWords(self):
        build = Build(BUILD)
        gdbMissing = build.fact("gdb-problem")
        madeWith = None if gdbMissing else records.madeWith(Measures(build))
        cases = []
        for case in self.CASES:
            parts = [json.loads((TOP / relative).read_text()).get("libstdc++", {})
                     for relative, _, _ in case[1] if relative.startswith(records.FOLDER)]
            # As in the fault table: a record's faults are found by a build made as it was.
            if not ("build" in case[2] and gdbMissing) and \
                    all(p.get("made with") == madeWith for p in parts):
                cases.append(case)
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            for what, failure in zip([c[0] for c in cases], pool.map(self.tried, cases)):
                with self.subTest(what):
                    if failure:
                        self.fail(failure)

    @staticmethod
    def tried(case):
        what, edits, scopes, mode, words = case
        tree = copyOfTree()
        try:
            try:
                for relative, pattern, change in edits:
                    edited(tree, relative, pattern, change)
            except AssertionError as why:
                return str(why)
            before = snapshot(tree)
            status, said = runTool(tree, mode, *scopes)
            if status != 1:
                return "%s: %s ends with %d, not 1:\n%s" % (what, mode, status, said)
            if not re.search(words, said, re.M):
                return "%s: %s does not say /%s/:\n%s" % (what, mode, words, said)
            if snapshot(tree) != before:
                return "%s: %s wrote a file" % (what, mode)
            return None
        finally:
            shutil.rmtree(tree)


class InstalledExamples(unittest.TestCase):
    """The installed walkthrough's quotations, each of a source that its examples/ must hold:
    the source read from the marker as the update reads it. Each case: (what, the marker, the
    sources missing that the check names)."""

    CASES = [
        ("a function of a source shipped", "code from roster/RosterDemo.cpp: main; read 0123abcd",
         []),
        ("a source not shipped", "code from robot/MyRobot.h: class MyRobot",
         ["robot/MyRobot.h"]),
        # Without a name, the update refuses the quotation; this check still names the source
        # alone, not the marker's words after it.
        ("a source shipped, marked read, without a name",
         "code from roster/RosterDemo.cpp; read 0123abcd", []),
        ("a source not shipped, marked read, without a name",
         "code from robot/MyRobot.h; read 0123abcd", ["robot/MyRobot.h"]),
        ("a marker of another kind", "output of RosterDemo", []),
    ]

    def test_eachQuotationNamesTheSourceItQuotes(self):
        with tempfile.TemporaryDirectory() as docs:
            (Path(docs) / "examples/roster").mkdir(parents=True)
            (Path(docs) / "examples/roster/RosterDemo.cpp").write_text("int main() {}\n")
            for what, marker, missing in self.CASES:
                with self.subTest(what):
                    text = "# A walkthrough\n\n<!-- %s -->\n```cpp\nint main() {}\n```\n" % marker
                    self.assertEqual(unshipped(parsedMarkdown(text, "a walkthrough"), Path(docs)),
                                     ["installed walkthrough.md: no examples/%s" % path
                                      for path in missing])


def toolModule():
    """The tool's own __main__.py, as a module: its functions, without running it."""
    loader = importlib.machinery.SourceFileLoader("documentsTool", str(HERE / "__main__.py"))
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


class RecordsRead(unittest.TestCase):
    """A record is read once, by the tool's first reads, and the writer's record of the program
    is made of that read: no second read that a record changed in between would make another.
    One the tree holds none of yet is a document as any other, of no text."""

    def test_eachRecordIsReadOnceAndHandedOn(self):
        build = Build(BUILD)
        paths = sorted((TOP / records.FOLDER).glob("*.json"))
        reads = collections.Counter()

        def counted(read):
            def reading(path, *args, **kwargs):
                reads[Path(path).resolve()] += 1
                return read(path, *args, **kwargs)
            return reading
        records.kept.cache_clear()  # as a run of the tool starts
        with unittest.mock.patch.object(Path, "read_bytes", counted(Path.read_bytes)), \
                unittest.mock.patch.object(Path, "read_text", counted(Path.read_text)):
            toolModule().readFirst(build)
            writer = Writer(build, {"tree"})
            made = {path: writer.record(path.stem) for path in paths}
        self.assertTrue(paths, "the tree holds no record")
        for path in paths:
            with self.subTest(path.name):
                self.assertEqual(reads[path.resolve()], 1, "read %d times" % reads[path.resolve()])
                self.assertEqual(made[path].stood, json.loads(path.read_text()))

    def test_aRecordNotMadeYetIsADocumentOfNoText(self):
        made = records.RecordDocument("NoSuchProgram")
        empty = Document(records.relative("NoSuchProgram"), "")
        self.assertEqual({key: value for key, value in vars(made).items() if key in vars(empty)},
                         vars(empty))
        self.assertEqual(made.stood, {"program": "NoSuchProgram"})


class BenchCosts(unittest.TestCase):
    """The README's costs of a run written from the benchmark's figures (--bench): measured
    here, an instruction count within the tolerance stands as the README gives it, and one
    beyond it fails the check and is written by the update; measured elsewhere (another
    compiler, C library or processor), the instructions stand as they are and the check says
    so, but the writes and allocations, the same on any, are held exactly. Each case: (what,
    measured elsewhere, the change of the README's first row's figures (instructions, writes,
    allocations), the check's status, a line it says (a pattern), the first row that the update
    then writes, or None where the case is the check's alone)."""

    CASES = [
        ("instructions within the tolerance, measured here", False, lambda i, w, a: (
            round(i * 1.01), w, a), 0, None, None),
        ("instructions beyond the tolerance, measured here", False, lambda i, w, a: (
            round(i * 1.05), w, a), 1, r"^README\.md is not what this build makes of it",
         lambda i, w, a: (float("%.3g" % (i * 1.05)), w, a)),
        ("instructions beyond the tolerance, measured elsewhere", True, lambda i, w, a: (
            round(i * 1.05), w, a), 0, r"^left as it stands: the README's costs of a run were "
         r"measured .*: their instructions stand as they are$", None),
        ("an allocation more, measured elsewhere", True, lambda i, w, a: (i, w, a + 1), 1,
         r"^README\.md is not what this build makes of it", lambda i, w, a: (i, w, a + 1)),
    ]

    @staticmethod
    def costs(text):
        """The README's costs' rows, each (program, build, instructions, ratio, writes,
        allocations), the index of its first line, and its line "Measured on ...", read."""
        lines = text.splitlines()
        first = lines.index("<!-- costs of a run -->") + 3
        last = lines.index("", first)
        rows = [[cell.strip() for cell in line.strip("|").split("|")]
                for line in lines[first:last]]
        measured = re.fullmatch(r"Measured on (\S+) with ([^,]+), ([^,]+), on (\S+)\.",
                                lines[last + 1])
        if not rows or not measured:
            raise AssertionError("the README holds no costs' table and its line")
        return rows, first, measured

    @staticmethod
    def rowOf(row, counts):
        """A row of the costs' table, its instructions, writes and allocations as given."""
        instructions, writes, allocations = counts
        return "| %s |" % " | ".join([row[0], row[1], "{:,}".format(int(instructions)), row[3],
                                      str(writes), str(allocations)])

    def test_eachFigureOfTheBenchmarkStandsOrIsWritten(self):
        rows, first, measured = self.costs((TOP / "README.md").read_text())
        counts = (int(rows[0][2].replace(",", "")), int(rows[0][4]), int(rows[0][5]))
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(self.CASES)) as pool:
            for case, failure in zip(self.CASES, pool.map(
                    lambda case: self.tried(case, rows, first, measured, counts), self.CASES)):
                with self.subTest(case[0]):
                    if failure:
                        self.fail(failure)

    def tried(self, case, rows, first, measured, counts):
        """What is wrong with the check and the update of one case, or None."""
        what, elsewhere, change, status, words, updated = case
        tree, own = copyOfTree(), Path(tempfile.mkdtemp(prefix="walkthroughs-bench-"))
        try:
            figures = own / "figures.tsv"
            compiler, libc, architecture = (("GNU 99.1.0", "glibc 9.99", "riscv64") if elsewhere
                                            else measured.group(2, 3, 4))
            lines = ["measured\tdate\t2027-01-02", "measured\tcompiler\t" + compiler,
                     "measured\tlibc\t" + libc, "measured\tarchitecture\t" + architecture]
            for index, row in enumerate(rows):
                made = change(*counts) if index == 0 else (
                    int(row[2].replace(",", "")), row[4], row[5])
                lines.append("\t".join(["run", row[0], {"developer": "dev"}.get(row[1], row[1]),
                                         str(made[0]), row[3], str(made[1]), str(made[2])]))
            figures.write_text("\n".join(lines) + "\n")

            def run(mode):
                result = subprocess.run(
                    [sys.executable, str(tree / "tools/documents"), mode, str(BUILD), "--runs",
                     RUNS, "--scope", "build", "--bench", str(figures)],
                    capture_output=True, text=True, check=False)
                return result.returncode, result.stdout + result.stderr
            before = (tree / "README.md").read_text()
            said = run("check")
            if said[0] != status or words and not re.search(words, said[1], re.M):
                return "%s: the check ends with %d (%d meant)%s:\n%s" % (
                    what, said[0], status, ", or does not say /%s/" % words if words else "",
                    said[1])
            if updated is None:
                return None
            run("update")
            text = (tree / "README.md").read_text()
            wanted = before.splitlines()
            wanted[first] = self.rowOf(rows[0], updated(*counts))
            wanted[first + len(rows) + 1] = "Measured on 2027-01-02 with %s, %s, on %s." % (
                compiler, libc, architecture)
            if text.splitlines() != wanted:
                return "%s: the update does not write the row and the line:\n%s" % (
                    what, "".join(difflib.unified_diff(wanted, text.splitlines(), "wanted",
                                                       "written", lineterm="\n")))
            said = run("check")
            if said[0] != 0:
                return "%s: the check after the update ends with %d:\n%s" % (what, *said)
            return None
        finally:
            shutil.rmtree(tree)
            shutil.rmtree(own)


if __name__ == "__main__":
    BUILD = Path(sys.argv.pop(1)).resolve()
    with tempfile.TemporaryDirectory() as kept:
        RUNS = str(Path(kept) / "runs")
        tests = unittest.main(verbosity=2, exit=False)
    sys.exit(0 if tests.result.wasSuccessful() else 1)
