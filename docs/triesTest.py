#!/usr/bin/env python3
"""Every Try of the walkthrough, as it is written, in both copies a reader may do it in: a copy
of the project's tree, built with the developer preset, and a copy of the installed examples,
built by their own CMakeLists.txt. Each Try is its edit, and what comes as the text tells it:
whether the build then stops, read from the words of the Try's folded See ("the build stops",
"the second build passes", as pandoc reads the Markdown), and what the program prints or the
build or a tool says, which the text must say too, in words that are the tools' options and
the program's names, not one compiler's sentences; each edit is undone before the next. In the
examples it also runs the commands the text gives there: CMake's, and the two g++ lines. Its
premises, with --premises (the ctest walkthrough.tries.premises, label proof), and then alone:
the first Try's edit in a copy of the examples without their warnings builds, and so fails its
Try; and the first Try told as a build that goes on fails it too.

In the tree, each Try builds the program it changes (the target the Try's command would build
first), not every test: the Try's words are about the program's build.

    docs/triesTest.py [--premises] BUILD    (a built developer build folder)
"""

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE / "tools" / "documents"))
from compilerCache import cachedEnvironment  # noqa: E402
from markdownTree import children, labelledItems, parsedMarkdown  # noqa: E402

# (what: the first words of the Try in the text, and which of its builds where it tells two,
#  the file, [(the text as it stands, the text as the Try makes it)], the program, the check of
#  what comes: a function of (said, run) -> problem or "", whose `told` is what the Try's See
#  must say of it). Whether the build stops is the text's (told()).
TRIES = []


def says(pattern):
    def check(said, _run):
        return "" if re.search(pattern, said) else "the build does not say %r" % pattern
    check.told = pattern
    return check


def printsItsText(said, run):
    output, status, _ = run()
    return "" if status == 0 and output == run.expected else \
        "it printed %r and exited %d, where its text is %r" % (output, status, run.expected)


printsItsText.told = None


def lostOneRobot(said, run):
    problem = printsItsText(said, run)
    if problem:
        return problem
    report = run.valgrind()
    if report is None:
        return ""
    found = re.search(r"definitely lost: ([\d,]+) bytes in ([\d,]+) blocks", report)
    if not found or int(found.group(1).replace(",", "")) != run.robotSize or found.group(2) != "1":
        return "valgrind does not say one robot of %d bytes is lost:\n%s" % (run.robotSize, report)
    return ""


lostOneRobot.told = r"definitely lost: [\d,]+ bytes in 1 blocks"


def writesALine(said, run):
    problem = printsItsText(said, run)
    if problem:
        return problem
    writes = run.writes()
    if writes is not None and writes != run.expected.count("\n"):
        return "%d writes, where the text has %d lines" % (writes, run.expected.count("\n"))
    return ""


writesALine.told = r"writes, one a line"

ASSERTION = ("#include <string>\n", "#include <string>\n#include <type_traits>\n")
ASSERTED = ("};\n", "};\n\nstatic_assert(std::is_nothrow_move_constructible_v<MyRobot>);\n")
TRIES = [
    (("take a cast away", None), "roster/RosterDemo.cpp",
     [("static_cast<std::size_t>(position) < strings.size()", "position < strings.size()")],
     "RosterDemo", says(r"sign-compare")),
    (("forget the delete", None), "robot/RobotDemo.cpp", [("    delete secondRobot;\n", "")],
     "RobotDemo", lostOneRobot),
    (("make the first robot const", None), "robot/RobotDemo.cpp",
     [('    MyRobot firstRobot("HAL9000");', '    const MyRobot firstRobot("HAL9000");')],
     "RobotDemo", says(r"(?s)getRobotName.*const|const.*getRobotName")),
    (("ask the compiler whether a robot can be moved", "first"), "robot/MyRobot.h",
     [ASSERTION, ASSERTED], "RobotDemo", says(r"static[_ ]assert")),
    (("ask the compiler whether a robot can be moved", "second"), "robot/idiomatic/MyRobot.h",
     [ASSERTION, ASSERTED], "RobotDemoIdiomatic", printsItsText),
    (("make every line flush", None), "roster/RosterDemo.cpp",
     [('std::cout << "]\\n";', 'std::cout << "]" << std::endl;'),
      ('std::cout << names.size() << "\\n";', "std::cout << names.size() << std::endl;")],
     "RosterDemo", writesALine),
]


def plainText(nodes):
    """The words of blocks or inlines as a reader sees them, code and code blocks included,
    markers left out."""
    text = ""
    for node in nodes:
        if node.kind == "Str":
            text += node.content
        elif node.kind in ("Space", "SoftBreak", "LineBreak"):
            text += " "
        elif node.kind == "Code":
            text += node.content[1]
        elif node.kind == "CodeBlock":
            text += "\n" + node.content[1] + "\n"
        for held in children(node):
            text += plainText(held) + " "
    return text


def toldTries(markdown):
    """Each Try of the text: its first words, and the words of its folded See."""
    found = []
    for item, opening in labelledItems(parsedMarkdown(markdown, "docs/walkthrough.md"), "Try:"):
        title = plainText(opening).strip()
        see = ""
        for inner in item[1:]:
            for part in children(inner) if inner.kind == "BulletList" else []:
                if part and part[0].kind in ("RawBlock", "Plain") and \
                        "<details>" in str(part[0].content):
                    see = plainText(part)
        found.append((title, " ".join(see.split())))
    return found


# What the text says of a build: "the build stops", "the first build stops", "the second
# build passes", "the build goes through"; "goes on" and "passes" as through.
BUILD = re.compile(r"\b(?:(first|second) )?build (stops|goes through|goes on|passes)\b",
                   re.IGNORECASE)


def told(markdown):
    """For each row of TRIES: (whether the text says its build stops, the words of its See),
    or a problem where the text tells no such Try, or nothing of its build."""
    tries = toldTries(markdown)
    outcomes = []
    for (start, which), *_ in TRIES:
        see = next((s for title, s in tries if title.startswith(start)), None)
        if see is None:
            outcomes.append("the walkthrough tells no Try that starts %r" % start)
            continue
        # The first that the See says of this build: of the build, or of the first or the
        # second where the Try tells two.
        claims = [m.group(2).lower() for m in BUILD.finditer(see)
                  if (m.group(1) or "").lower() == (which or "")]
        if not claims:
            outcomes.append("the Try %r says nothing of whether its %sbuild stops: %s"
                            % (start, which + " " if which else "", see[:300]))
            continue
        outcomes.append((claims[0] == "stops", see))
    return outcomes


class Copy:
    """A copy the Tries are done in: its folder, how it builds a program, where it puts it."""

    def __init__(self, name, folder, environment, configure, build, built):
        self.name, self.folder, self.environment = name, folder, environment
        self.configure, self.build, self.built = configure, build, built

    def run(self, command, **options):
        return subprocess.run(command, cwd=self.folder, capture_output=True, text=True,
                              check=False, env=self.environment, **options)


class Run:
    """A run of a built program, as the checks ask for it."""

    def __init__(self, path, expected, robotSize):
        self.path, self.expected, self.robotSize = path, expected, robotSize

    def __call__(self):
        result = subprocess.run([str(self.path)], capture_output=True, text=True, check=False)
        return result.stdout, result.returncode, result.stderr

    def valgrind(self):
        if not shutil.which("valgrind"):
            return None
        return subprocess.run(["valgrind", str(self.path)], capture_output=True, text=True,
                              check=False).stderr

    def writes(self):
        if not shutil.which("strace"):
            return None
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(["strace", "-e", "trace=write", str(self.path)],
                                    stdout=output, stderr=subprocess.PIPE, text=True, check=False)
        return sum(1 for line in result.stderr.splitlines() if line.startswith("write(1, "))


def tried(copy, texts, robotSize, outcomes, quiet=False):
    """Each Try in the copy, as the text tells what comes: a line of what is wrong, or none."""
    problems = []
    for ((start, which), relative, edits, program, check), outcome in zip(TRIES, outcomes):
        what = start + (", the %s build" % which if which else "")
        if isinstance(outcome, str):
            problems.append("%s: %s" % (copy.name, outcome))
            continue
        stops, see = outcome
        if check.told and not re.search(check.told, see):
            problems.append("%s: %s: the text does not tell what comes, %r: %s"
                            % (copy.name, what, check.told, see[:300]))
            continue
        path = copy.folder / relative
        kept = path.read_text()
        changed = kept
        for before, after in edits:
            if changed.count(before) < 1:
                problems.append("%s: %s, %s holds no %r" % (copy.name, what, relative, before))
                break
            changed = changed.replace(before, after, 1 if before in (ASSERTION[0], ASSERTED[0])
                                      else -1)
        else:
            path.write_text(changed)
            try:
                result = copy.run(copy.build(program))
                said = result.stdout + result.stderr
                if (result.returncode != 0) != stops:
                    problems.append("%s: %s: the build %s, where the walkthrough says it %s:\n%s"
                                    % (copy.name, what, "stops" if result.returncode else "goes"
                                       " through", "stops" if stops else "goes through",
                                       said[-3000:]))
                else:
                    problem = check(said, Run(copy.built(program), texts[program], robotSize))
                    if problem:
                        problems.append("%s: %s: %s" % (copy.name, what, problem))
            finally:
                path.write_text(kept)
        if not quiet:
            print("%s %s: %s" % ("ok  " if not problems or not problems[-1].startswith(
                "%s: %s" % (copy.name, what)) else "FAIL", copy.name, what))
    return problems


def main():
    arguments = sys.argv[1:]
    premisesOnly = arguments[:1] == ["--premises"]
    if premisesOnly:
        arguments = arguments[1:]
    build = Path(arguments[0]).resolve()
    markdown = (SOURCE / "docs/walkthrough.md").read_text()
    outcomes = told(markdown)
    facts = dict(line.split("\t", 1) for line in
                 (build / "build.tsv").read_text().splitlines() if "\t" in line)
    programs = [line.split("\t") for line in (build / "programs.tsv").read_text().splitlines()]
    texts = {row[0]: Path(row[5]).read_text() for row in programs}
    robotFacts = next(row[9] for row in programs if row[0] == "RobotDemo")
    robotSize = int(dict(l.split("\t") for l in subprocess.run(
        [robotFacts], capture_output=True, text=True, check=True).stdout.splitlines()
        if "\t" in l)["sizeof MyRobot"])
    problems = []
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        environment, compiling = cachedEnvironment(build, work)
        print(compiling)
        # The tree, without its builds and history, built as the developer build is.
        tree = work / "tree"
        if not premisesOnly:
            shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns("build", ".git"))
        copies = [] if premisesOnly else [
            Copy("the tree", tree, environment, ["cmake", "--preset", "dev"],
                 lambda program: ["cmake", "--build", "--preset", "dev", "--target", program],
                 lambda program: next(tree / "build/dev" / Path(row[2]).relative_to(build)
                                      for row in programs if row[0] == program))]
        # The installed examples, built by their own CMakeLists.txt, as the text says.
        prefix = work / "installed"
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        examples = work / "examples"
        shutil.copytree(prefix / facts["docdir"] / "examples", examples)
        copies.append(Copy("the examples", examples, environment,
                           ["cmake", "-S", ".", "-B", "build"],
                           lambda program: ["cmake", "--build", "build", "--target", program],
                           lambda program: examples / "build" / program))
        for copy in copies:
            result = copy.run(copy.configure)
            if result.returncode != 0:
                problems.append("%s: %s fails:\n%s" % (copy.name, " ".join(copy.configure),
                                                        result.stdout + result.stderr))
                continue
            if not premisesOnly:
                problems += tried(copy, texts, robotSize, outcomes)
        examplesCopy = copies[-1]
        if premisesOnly:
            problems += premises(prefix / facts["docdir"] / "examples", work, examplesCopy, texts,
                                 robotSize, markdown)
        else:
            problems += otherCommands(examplesCopy, examples, texts, robotSize, facts)
    for problem in problems:
        print("FAIL " + problem)
    return 1 if problems else 0


def otherCommands(examplesCopy, examples, texts, robotSize, facts):
    """The text's other commands in the examples: the whole build, and g++ without CMake."""
    problems = []
    # g++ as the text writes it: with the standard the project is built as, which the
    # documents check holds the text to.
    standard = "-std=c++%s" % facts["cxx-standard"]
    commands = [(["cmake", "--build", "build"], None),
                (["g++", standard, "-Wall", "-Wextra", "-Werror", "-o", "RosterDemo",
                  "roster/RosterDemo.cpp"], "RosterDemo"),
                (["g++", standard, "-Wall", "-Wextra", "-Werror", "-o", "RobotDemo",
                  "robot/RobotDemo.cpp", "robot/MyRobot.cpp"], "RobotDemo")]
    for command, program in commands:
        result = examplesCopy.run(command)
        if result.returncode != 0:
            problems.append("the examples: %s fails:\n%s" % (" ".join(command),
                                                              result.stdout + result.stderr))
        elif program:
            output, status, _ = Run(examples / program, texts[program], robotSize)()
            if status != 0 or output != texts[program]:
                problems.append("the examples: %s builds a %s that prints %r"
                                % (" ".join(command), program, output))
        print("%s the examples: %s" % ("FAIL" if problems and command[0] in problems[-1]
                                       else "ok  ", " ".join(command)))
    return problems


def premises(installedExamples, work, examplesCopy, texts, robotSize, markdown):
    """The problems of the premises: each fault must fail the first Try."""
    problems = []
    # Without the examples' warnings, the first Try's build goes through.
    bare = work / "bare"
    shutil.copytree(installedExamples, bare)
    lists = bare / "CMakeLists.txt"
    lists.write_text(lists.read_text().replace("PRIVATE ${warnings}", "PRIVATE"))
    premise = Copy("the examples without their warnings", bare, examplesCopy.environment,
                   ["cmake", "-S", ".", "-B", "build"],
                   lambda program: ["cmake", "--build", "build", "--target", program],
                   lambda program: bare / "build" / program)
    premise.run(premise.configure)
    kept = TRIES[:]
    TRIES[:] = TRIES[:1]
    seen = tried(premise, texts, robotSize, told(markdown), quiet=True)
    # And the text's own words are what it holds the Try to: the first Try told as a
    # build that goes on, in the examples as they are, fails it.
    retold = markdown.replace("the build stops before any test runs",
                              "the build goes on and every test passes")
    if retold == markdown:
        problems.append("the walkthrough no longer says \"the build stops before any test "
                        "runs\": the premise of the text's words cannot be tried")
        misread = ["the text's premise untried"]
    else:
        misread = tried(examplesCopy, texts, robotSize, told(retold), quiet=True)
    TRIES[:] = kept
    if seen:
        print("ok   without the examples' warnings, the first Try fails (%s)"
              % seen[0].splitlines()[0][:120])
    else:
        problems.append("without the examples' warnings the first Try still holds: the "
                        "test sees no fault")
    if misread:
        print("ok   the first Try told as \"the build goes on and every test passes\" "
              "fails (%s)" % misread[0].splitlines()[0][:120])
    else:
        problems.append("the first Try told as a build that goes on still holds: the "
                        "test does not read what the text tells")
    return problems


if __name__ == "__main__":
    sys.exit(main())
