"""The figures a document may name, each once, in one table: its name, the scope that makes it
and how it is measured. A name is a key: `{n}` stands for a number, `{signal}` for a signal's
name, `{count}` for one of valgrind's counts and `{fact}` for a key of the build's own facts;
nothing else of a name is read. The check, the update, the tool's help and HACKING.md's table
of figures are all made from this table."""

import re
from collections import namedtuple

from base import Problem, SOURCE, numberAfter
from runs import walkedThrough as walked

Figure = namedtuple("Figure", "name scope means measure")

# What each placeholder of a name may be.
PLACES = {"n": r"\d+", "signal": r"SIG[A-Z]+", "count": r"allocs|frees|bytes at exit|blocks at exit",
          "fact": r".+", "name": r".+"}
# valgrind's counts, by the words its report writes just before each.
VALGRIND = {"allocs": "total heap usage: ", "frees": " allocs, ",
            "bytes at exit": "in use at exit: ", "blocks at exit": " bytes in "}
WITHOUT_FREERES = ("--run-libc-freeres=no", "--run-cxx-freeres=no")


def textLines(writer, name):
    return writer.measures.expected(name).splitlines(keepends=True)


def lineOf(writer, name, n):
    lines = textLines(writer, name)
    if not 1 <= int(n) <= len(lines):
        raise Problem("%s prints no line %s" % (name, n))
    return lines[int(n) - 1]


def listed(path):
    lines = (SOURCE / path).read_text().splitlines()
    return sum(1 for line in lines if line.strip() and not line.startswith("#"))


def programs(writer, only=None):
    return sum(1 for program in writer.build.programs.values()
               if program.kind == "program" and (only is None or program.name in only))


def fromRecord(what):
    def measure(writer, name):
        part = writer.part(name, writer.ownLibrary())
        return part["buffer"] if what == "stdout buffer" else part["steps"][-1][what]
    return measure


def atStepOnly(writer, name):
    raise Problem("a figure of what a step makes names its step: new allocations of %s at "
                  "step N" % name)


def compilerVersion(writer, name):
    # Of a program: of the compiler that made the record's part of this build's library, the
    # one its figures were measured with; of none, the build's own.
    if not name:
        return fact(writer, name, "compiler version")
    compiler = writer.part(name, writer.ownLibrary())["compiler"]
    version = compiler.rpartition(" ")[2]
    if not version.isdigit():
        raise Problem("the record of %s says no compiler's version: %s" % (name, compiler))
    return int(version)


def bySignal(writer, name, signal):
    # What a shell reports of a process ended by a signal: 128 and the signal's number.
    facts = writer.measures.buildFacts()
    if signal not in facts:
        raise Problem("the build's facts have no signal %s" % signal)
    return 128 + int(facts[signal])


def valgrind(without):
    def measure(writer, name, count):
        report = writer.measures.valgrind(name, *(WITHOUT_FREERES if without else ()))
        return numberAfter(report, VALGRIND[count])
    return measure


def fact(writer, name, fact):
    # A size of a program's own class is its facts program's; any other fact, the build's.
    facts = writer.measures.buildFacts(name) if name and fact.startswith("sizeof ") else \
        writer.measures.buildFacts()
    if fact not in facts:
        raise Problem("a figure this tool does not know: %s%s" % (fact, " of " + name if name else ""))
    # A version is written as it is (2.36); any other fact is a count.
    return facts[fact] if "." in facts[fact] else int(facts[fact])


FIGURES = [
    Figure("bytes", "tree", "the bytes of the program's text",
           lambda w, p: len(w.measures.expected(p).encode())),
    Figure("lines", "tree", "the lines of the program's text", lambda w, p: len(textLines(w, p))),
    Figure("bracketed lines", "tree", "the lines of its text that print a list, [...]",
           lambda w, p: sum(1 for l in textLines(w, p) if l.startswith("["))),
    Figure("bytes in line {n}", "tree", "the bytes of line N of its text, its line end too",
           lambda w, p, n: len(lineOf(w, p, n).encode())),
    Figure("line {n}", "tree", "the number that line N of its text is",
           lambda w, p, n: int(lineOf(w, p, n))),
    Figure("programs", "tree", "the programs the project builds", lambda w, p: programs(w)),
    Figure("programs walked through", "tree", "the programs the walkthrough steps through",
           lambda w, p: programs(w, walked())),
    Figure("foreign architectures", "tree", "the architectures of toolchains/architectures.txt",
           lambda w, p: listed("toolchains/architectures.txt")),
    Figure("allocations", "build", "the allocations of a run, from its record; at step N, those "
           "made by the end of that step", fromRecord("allocations")),
    Figure("new allocations", "build", "at step N, the allocations that the lines of that step "
           "make, from the record", atStepOnly),
    Figure("writes", "build", "the write(2) calls of a run, from its record", fromRecord("writes")),
    Figure("stdout buffer", "build", "the size of stdout's buffer in a run, from its record",
           fromRecord("stdout buffer")),
    Figure("compiler version", "build", "the major version of the compiler that made the "
           "record's part of this build's library", compilerVersion),
    Figure("status", "build", "the exit status of a run", lambda w, p: w.measures.status(p)),
    Figure("status into a full disk", "build", "the exit status of a run into /dev/full",
           lambda w, p: w.measures.intoFullDisk(p)[1]),
    Figure("status by {signal}", "build", "what a shell reports of a run ended by the signal",
           bySignal),
    Figure("terminal buffer", "build", "the size of stdout's buffer on a terminal",
           lambda w, p: w.measures.terminalBuffer(p)),
    Figure("unbuffered writes", "build", "the write(2) calls of a run without stdout's buffer",
           lambda w, p: w.measures.unbufferedWrites(p)),
    Figure("start-up reserve", "build", "the C++ library's first allocation, before main",
           lambda w, p: numberAfter(w.measures.valgrind(p, "--trace-malloc=yes"), "-- malloc(")),
    Figure("valgrind {count} without freeres", "build",
           "valgrind's count, its libraries' freeing at exit turned off", valgrind(True)),
    Figure("valgrind {count}", "build", "valgrind's count of a run: allocs, frees, bytes at exit "
           "or blocks at exit", valgrind(False)),
    Figure("bench {name}", "tree", "a figure of the benchmark's figures.tsv (bench/run.sh), "
           "where the tool is given them", None),
    Figure("{fact}", "build", "a key of what the build's facts program prints (tests/harness/"
           "buildFacts.cpp), or a program's own facts program's (sizeof CLASS)", fact),
]


def pattern(name):
    return re.compile("".join("(?P<%s>%s)" % (part[1:-1], PLACES[part[1:-1]])
                              if part.startswith("{") else re.escape(part)
                              for part in re.split(r"(\{\w+\})", name)) + "$")


PATTERNS = [(pattern(figure.name), figure) for figure in FIGURES]


def named(what):
    """The figure a name is, and its placeholders' values: the first entry it matches."""
    return next((figure, found.groupdict()) for regex, figure in PATTERNS
                for found in [regex.match(what)] if found)


def scopeOf(what):
    """The scope that makes a figure: `tree` for what the sources alone decide."""
    return named(what)[0].scope


def measure(writer, what, name):
    """The figure's value, as this build measures it."""
    figure, places = named(what)
    return figure.measure(writer, name, **places)


def table():
    """HACKING.md's table of the figures: each name and what it is."""
    return [["`%s`" % figure.name, figure.scope, figure.means] for figure in FIGURES]
