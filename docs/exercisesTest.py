#!/usr/bin/env python3
"""Each exercise's check (exercises/), held to its cases in both copies a reader may do it
in, a copy of the project's tree built with the developer preset and a copy of the installed
examples built by their own CMakeLists.txt: on the programs as they are it fails, with one line
that says what is expected; with the walkthrough's own answer in place, read from the
walkthrough's text (the code blocks of the exercise's folded See, as pandoc reads the Markdown),
it passes, and in the tree so do the tests of each program built from a file the answer changes
(ctest -LE 'tree|documents', those that name it: the programs share no code, so no answer
reaches another's); and with a
plausible wrong answer it fails again, saying so: those cases, which prove that a check sees
a wrong answer, run with --premises (the ctest walkthrough.exercises.premises, label proof),
and then alone. Each case proves its premise: its edit found what it changes, and the failing
line is the one that case should give, with the figures the run measures.

    docs/exercisesTest.py [--premises] BUILD    (a built developer build folder)
"""

import concurrent.futures
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE / "tools" / "documents"))
from compilerCache import cachedEnvironment  # noqa: E402
from markdownTree import children, labelledItems, parsedMarkdown  # noqa: E402


# Where each code block of an answer goes, in the answer's order: (file, how), how being one of
# ("function",): in place of the function whose first line the block's first line names;
# ("lines", first, last): in place of the lines from the one that starts with first to the one
# that starts with last, indented as the first was;
# ("after", line): after the line that starts with it; ("includes",): after the last #include;
# ("end",): at the end of the file.
PLACES = {
    "printer-without-copy": [("roster/RosterDemo.cpp", ("function",))],
    "heap-robot-owned": [("robot/RobotDemo.cpp", ("includes",)),
                         ("robot/RobotDemo.cpp", ("lines", "    MyRobot* secondRobot",
                                                  "    delete secondRobot;"))],
    "const-getter": [("robot/MyRobot.h", ("lines", "    std::string getRobotName();",
                                          "    std::string getRobotName();")),
                     ("robot/MyRobot.cpp", ("lines", "std::string MyRobot::getRobotName()",
                                            "std::string MyRobot::getRobotName()"))],
    "renamable-robot": [("robot/MyRobot.h", ("after", "    std::string getRobotName();")),
                        ("robot/MyRobot.cpp", ("includes",)),
                        ("robot/MyRobot.cpp", ("end",))],
}

# Each exercise's cases: (what, the edit of the answered files or None for the programs as they
# are, or "answer" for the walkthrough's own, the line the check must say, as a pattern of the
# measured figures).
def cases(figures):
    return {
        "printer-without-copy": [
            ("the program as it is", None,
             r"your printer still copies the list: %d allocations, 1 expected$"
             % figures["allocations of RosterDemo"]),
            ("the walkthrough's answer", "answer", r"done$"),
            ("a range-for that still takes the list by value",
             ("roster/RosterDemo.cpp", "const std::vector<std::string>& strings",
              "std::vector<std::string> strings"),
             r"your printer still copies the list: %d allocations, 1 expected$"
             % figures["allocations of RosterDemo"]),
            ("a reference that is not const",
             ("roster/RosterDemo.cpp", "const std::vector<std::string>& strings",
              "std::vector<std::string>& strings"),
             r"^your printer takes its list by reference: by reference to const expected"),
        ],
        "heap-robot-owned": [
            ("the program as it is", None,
             r"robot/RobotDemo\.cpp still has delete, on line \d+: no delete expected"),
            ("the walkthrough's answer", "answer", r"done$"),
            ("the delete taken away, and no owner in its place",
             ("robot/RobotDemo.cpp!", "    delete secondRobot;\n", ""),
             r"^1 block of %d bytes still held at exit, none expected"
             % figures["sizeof MyRobot"]),
        ],
        "const-getter": [
            ("the class as it is", None, r"a const MyRobot cannot be asked its name"),
            ("the walkthrough's answer", "answer", r"done$"),
            ("a const before the type, not after the parameters",
             [("robot/MyRobot.h!", "    std::string getRobotName();",
               "    const std::string getRobotName();"),
              ("robot/MyRobot.cpp!", "std::string MyRobot::getRobotName()",
               "const std::string MyRobot::getRobotName()")],
             r"^a const MyRobot cannot be asked its name: std::string getRobotName\(\) const "
             r"expected"),
        ],
        "renamable-robot": [
            ("the class as it is", None, r"MyRobot has no member function setRobotName"),
            ("the walkthrough's answer", "answer", r"done$"),
            ("a rename that keeps the old name",
             ("robot/MyRobot.cpp", "robotName = std::move(name);", "name = robotName;"),
             r'a robot made as "HAL9000" and renamed "R2D2" gives "HAL9000": "R2D2" '
             r'expected$'),
        ],
    }


def answers():
    """Each exercise of the walkthrough by its check's name (the -R of its Do), with the code
    blocks of its folded See, in order."""
    blocks = parsedMarkdown((SOURCE / "docs/walkthrough.md").read_text(), "docs/walkthrough.md")
    found = {}

    def inside(nodes, codes, inline):
        for node in nodes:
            if node.kind == "CodeBlock":
                codes.append(node.content[1] + "\n")
            elif node.kind == "Code":
                inline.append(node.content[1])
            for held in children(node):
                inside(held, codes, inline)

    for item, _ in labelledItems(blocks, "Exercise:"):
        codes, inline = [], []
        inside(item, codes, inline)
        names = {m.group(1) for c in inline for m in [re.search(r"-R (\S+)", c)] if m}
        for name in names:
            found[name] = codes
    return found


def placed(text, block, how):
    """The file's text with the block put where `how` says, or None where it finds no place."""
    lines = text.splitlines(keepends=True)
    if how[0] == "function":
        head = block.splitlines()[0].split("(")[0] + "("
        start = next((i for i, l in enumerate(lines) if l.startswith(head)), None)
        end = next((i for i in range(start or 0, len(lines)) if lines[i] == "}\n"), None) \
            if start is not None else None
        return None if end is None else "".join(lines[:start]) + block + "".join(lines[end + 1:])
    if how[0] == "lines":
        start = next((i for i, l in enumerate(lines) if l.startswith(how[1])), None)
        end = next((i for i, l in enumerate(lines) if l.startswith(how[2])), None)
        if start is None or end is None or end < start:
            return None
        margin = lines[start][:len(lines[start]) - len(lines[start].lstrip())]
        indented = "".join(margin + l if l.strip() else l
                           for l in block.splitlines(keepends=True))
        return "".join(lines[:start]) + indented + "".join(lines[end + 1:])
    if how[0] == "after":
        at = next((i for i, l in enumerate(lines) if l.startswith(how[1])), None)
        if at is None:
            return None
        margin = how[1][:len(how[1]) - len(how[1].lstrip())]
        indented = "".join(margin + l if l.strip() else l
                           for l in block.splitlines(keepends=True))
        return "".join(lines[:at + 1]) + indented + "".join(lines[at + 1:])
    if how[0] == "includes":
        at = max((i for i, l in enumerate(lines) if l.startswith("#include")), default=None)
        return None if at is None else "".join(lines[:at + 1]) + block + "".join(lines[at + 1:])
    if how[0] == "end":
        return text + "\n" + block
    raise ValueError(how)


class Copy:
    """A copy the exercises are done in: its folder, how it builds their checks, how it runs
    one."""

    def __init__(self, name, folder, environment, configure, build, check, suite=None):
        self.name, self.folder, self.environment = name, folder, environment
        self.configure, self.build, self.check = configure, build, check
        # The tree's: the whole build, and the programs' tests, which a right answer passes.
        self.suite = suite

    def run(self, command):
        return subprocess.run(command, cwd=self.folder, capture_output=True, text=True,
                              check=False, env=self.environment)

    def programsTests(self, programs):
        """A problem of the tests of those programs with the copy as it is, or "" where they
        pass: each test whose name holds a program's as a word of its own (RobotDemo.Names/...,
        .../RobotDemo, not RobotDemoIdiomatic)."""
        build, tests = self.suite
        built = self.run(build)
        if built.returncode != 0:
            return "the build fails:\n" + (built.stdout + built.stderr)[-3000:]
        tests = tests + ["-R", "^(.*[^A-Za-z])?(%s)([^A-Za-z].*)?$" % "|".join(programs)]
        result = self.run(tests)
        ran = re.search(r"tests passed, 0 tests failed out of (\d+)", result.stdout)
        if result.returncode != 0 or not ran or int(ran.group(1)) == 0:
            return "%s fails:\n%s" % (" ".join(tests), result.stdout[-3000:])
        return ""

    def said(self, exercise):
        """What the exercise's check says, and whether it passed; or the build's failure."""
        built = self.run(self.build)
        if built.returncode != 0:
            return None, "the build fails:\n" + (built.stdout + built.stderr)[-3000:]
        result = self.run(self.check + ["-R", "^exercise\\.%s$" % re.escape(exercise), "-V"])
        lines = re.findall(r"^(?:\d+: )?%s: (.*)$" % re.escape(exercise), result.stdout,
                           re.MULTILINE)
        if len(lines) != 1:
            return None, "its check said no one line of its own:\n" + result.stdout[-3000:]
        return result.returncode == 0, lines[0]


def tried(copy, exercise, answer, figures, wrongAnswers, programs):
    """The problems of the exercise's cases: those of the programs as they are and of the
    walkthrough's answer, or those of its wrong answers. programs: each program's name, and the
    files of the tree it is built from."""
    problems = []
    files = {}
    for (relative, how), block in zip(PLACES[exercise], answer):
        text = files.get(relative, (copy.folder / relative).read_text())
        changed = placed(text, block, how)
        if changed is None:
            return ["%s: %s: the walkthrough's answer has no place in %s (%s)"
                    % (copy.name, exercise, relative, how)]
        files[relative] = changed
    kept = {relative: (copy.folder / relative).read_text() for relative in
            {place[0] for place in PLACES[exercise]} | {"robot/RobotDemo.cpp"}}
    for what, edit, wanted in cases(figures)[exercise]:
        if wrongAnswers != (edit not in (None, "answer")):
            continue
        written = {}
        if edit == "answer":
            written = dict(files)
        elif edit is not None:
            # One edit, or several, of the files as the answer leaves them, or as they are
            # where the file's name ends with "!".
            edits = edit if isinstance(edit, list) else [edit]
            written = {} if edits[0][0].endswith("!") else dict(files)
            for relative, before, after in edits:
                fromProgram = relative.endswith("!")
                relative = relative.rstrip("!")
                text = written.get(relative, kept[relative] if fromProgram
                                   else files.get(relative, kept[relative]))
                if before not in text:
                    problems.append("%s: %s, %s: %s holds no %r" % (copy.name, exercise, what,
                                                                     relative, before))
                    break
                written[relative] = text.replace(before, after)
            else:
                edits = None
            if edits is not None:
                continue
        note = ""
        try:
            for relative, text in written.items():
                (copy.folder / relative).write_text(text)
            passed, said = copy.said(exercise)
            if edit == "answer" and copy.suite and passed:
                changed = {place[0] for place in PLACES[exercise]}
                reached = sorted(name for name, sources in programs.items() if changed & sources)
                suite = copy.programsTests(reached) if reached else "it changes no program"
                if suite:
                    problems.append("%s: %s, %s: the tests of %s fail with it: %s"
                                    % (copy.name, exercise, what, " and ".join(reached), suite))
                else:
                    note = " (and the tests of %s pass)" % " and ".join(reached)
        finally:
            for relative, text in kept.items():
                (copy.folder / relative).write_text(text)
        shouldPass = edit == "answer"
        if passed is None:
            problems.append("%s: %s, %s: %s" % (copy.name, exercise, what, said))
        elif passed != shouldPass or not re.search(wanted, said):
            problems.append("%s: %s, %s: the check %s, saying %r, where it should %s, saying "
                            "/%s/" % (copy.name, exercise, what, "passed" if passed else
                                      "failed", said, "pass" if shouldPass else "fail",
                                      wanted))
        elif not shouldPass and "expected" not in said:
            problems.append("%s: %s, %s: the check's line %r does not say what is expected"
                            % (copy.name, exercise, what, said))
        print("%s %s: %s, %s: %s" % ("FAIL" if problems and problems[-1].startswith(
            "%s: %s, %s" % (copy.name, exercise, what)) else "ok  ", copy.name, exercise,
            what, said + note))
    return problems


class WholeLines:
    """A standard output that threads share, each line of each thread written whole."""

    def __init__(self, out):
        self.out, self.lock, self.started = out, threading.Lock(), {}

    def write(self, text):
        with self.lock:
            thread = threading.get_ident()
            whole, _, self.started[thread] = (self.started.get(thread, "") + text).rpartition("\n")
            if whole:
                self.out.write(whole + "\n")
                self.out.flush()
        return len(text)

    def flush(self):
        self.out.flush()


def main():
    arguments = sys.argv[1:]
    premisesOnly = arguments[:1] == ["--premises"]
    if premisesOnly:
        arguments = arguments[1:]
    build = Path(arguments[0]).resolve()
    facts = dict(line.split("\t", 1) for line in
                 (build / "build.tsv").read_text().splitlines() if "\t" in line)
    programs = {row[0]: row for row in (line.split("\t") for line in
                                        (build / "programs.tsv").read_text().splitlines())}
    robotFacts = subprocess.run([programs["RobotDemo"][9]], capture_output=True, text=True,
                                check=True).stdout
    figures = {"allocations of RosterDemo": int(programs["RosterDemo"][7]),
               "sizeof MyRobot": int(dict(l.split("\t") for l in robotFacts.splitlines()
                                          if "\t" in l)["sizeof MyRobot"])}
    builtFrom = {name: {str(Path(p).resolve().relative_to(SOURCE)) for p in row[4].split(";")
                        if Path(p).resolve().is_relative_to(SOURCE)}
                 for name, row in programs.items()}
    found = answers()
    problems = []
    for exercise, places in PLACES.items():
        if exercise not in found:
            problems.append("the walkthrough tells no exercise whose check is %s" % exercise)
        elif len(found[exercise]) != len(places):
            problems.append("the walkthrough's answer to %s has %d code blocks, where %d are "
                            "placed" % (exercise, len(found[exercise]), len(places)))
    problems += ["the walkthrough tells an exercise %s that no check holds" % name
                 for name in found if name not in PLACES]
    if problems:
        for problem in problems:
            print("FAIL " + problem)
        return 1
    targets = ["checkExercise", "RosterDemoCounted", "RobotDemoCounted"]
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        environment, compiling = cachedEnvironment(build, work)
        print(compiling)
        tree = work / "tree"
        shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns("build", ".git"))
        copies = [Copy("the tree", tree, environment, ["cmake", "--preset", "dev"],
                       ["cmake", "--build", "--preset", "dev", "--target"] + targets,
                       ["ctest", "--test-dir", "build/dev", "-L", "exercise"],
                       (["cmake", "--build", "--preset", "dev"],
                        ["ctest", "--test-dir", "build/dev", "-LE", "tree|documents", "-j", "4"]))]
        prefix = work / "installed"
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        examples = work / "examples"
        shutil.copytree(prefix / facts["docdir"] / "examples", examples)
        copies.append(Copy("the examples", examples, environment,
                           ["cmake", "-S", ".", "-B", "build"],
                           ["cmake", "--build", "build", "--target"] + targets,
                           ["ctest", "--test-dir", "build", "-L", "exercise"]))

        def triedIn(copy):
            result = copy.run(copy.configure)
            if result.returncode != 0:
                return ["%s: %s fails:\n%s" % (copy.name, " ".join(copy.configure),
                                                result.stdout + result.stderr)]
            problems = []
            listed = copy.run(copy.check + ["-N"]).stdout
            names = sorted(re.findall(r"exercise\.(\S+)", listed))
            if names != sorted(PLACES):
                problems.append("%s: ctest -L exercise lists %s, where the exercises are %s"
                                % (copy.name, names, sorted(PLACES)))
            for exercise in PLACES:
                problems += tried(copy, exercise, found[exercise], figures, premisesOnly,
                                  builtFrom)
            return problems
        # The copies share nothing: both at once, each line of theirs written whole.
        shown, sys.stdout = sys.stdout, WholeLines(sys.stdout)
        try:
            with concurrent.futures.ThreadPoolExecutor(len(copies)) as pool:
                for copyProblems in pool.map(triedIn, copies):
                    problems += copyProblems
        finally:
            sys.stdout = shown
    for problem in problems:
        print("FAIL " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
