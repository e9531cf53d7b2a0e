#!/usr/bin/env python3
"""Tests of tools/documents: each kind of fault, made in a copy of the tree's documents, fails
its check with the file and the line, and `update` mends those that a run or a source decides.

    tools/documentsTest.py BUILD     (a configured, built developer build)
"""

import concurrent.futures
import json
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
from runs import Build, Measures  # noqa: E402
import record as records  # noqa: E402
from base import ORDINALS, WORDS, Problem  # noqa: E402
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
        ("a block's size in the record", "docs/record/RosterDemo.json",
         r'"libstdc\+\+": \{\n(?:.*\n)*?.*?"size": (\d+)', bumped(1), ["build"], True),
        ("a value in the record", "docs/record/RobotDemo.json",
         r'"libstdc\+\+": \{\n(?:.*\n)*?.*?"string": "([^"]+)"',
         replaced(1, lambda n: n + "X"), ["build"], True),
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
        # The cases side by side, each in a copy of its own: the runs of gdb take a while.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            for what, failure in zip([c[0] for c in cases], pool.map(self.tried, cases)):
                with self.subTest(what):
                    if failure:
                        self.fail(failure)

    @staticmethod
    def tried(case):
        """What is wrong with the check of one fault, or None."""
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
                if (tree / relative).read_text() != (TOP / relative).read_text():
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
        ("no clang++", lambda tree, own: BUILD, "clang++: not installed"),
    ]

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
                             "--runs", RUNS],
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
        for what, relative, pattern, change, scope, named, mended in self.CASES:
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
                        self.assertIn(line.strip(), quoted, "the update cut the quotation")
                    self.assertIn("tells code that changed", said)
                    status, said = runTool(tree, "check", scope)
                    self.assertNotEqual(status, 0, "the check passes before the prose is read")
                    self.assertIn(place + ": the code quoted here changed", said)
                    result = subprocess.run([sys.executable, str(tree / "tools/documents"),
                                             "read", place], capture_output=True, text=True,
                                            cwd=tree, check=False)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    status, said = runTool(tree, "check", scope)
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


if __name__ == "__main__":
    BUILD = Path(sys.argv.pop(1)).resolve()
    with tempfile.TemporaryDirectory() as kept:
        RUNS = str(Path(kept) / "runs")
        tests = unittest.main(verbosity=2, exit=False)
    sys.exit(0 if tests.result.wasSuccessful() else 1)
