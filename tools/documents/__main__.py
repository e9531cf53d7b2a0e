#!/usr/bin/env python3
"""Writes, or checks, every part of the project's documents that a run or a source decides.

    tools/documents update BUILD [--scope tree|build] [--bench FIGURES] [--runs FILE]
    tools/documents check BUILD [--scope tree|build] [--bench FIGURES] [--runs FILE]
    tools/documents read FILE:LINE...

BUILD is a configured build folder (build/dev, say): its programs.tsv and build.tsv name the
programs, their sources and texts, the tools this build found and what it is built as. `update`
rewrites the documents in place, and the writer reads `git diff`; `check` makes the same text
and fails with a unified diff of each document that differs, and with a line for each thing it
cannot make at all (an unknown marker, an unmarked figure, a broken link). `--runs` keeps what
the build's runs showed in a file, for later runs on the same build, unchanged, to read instead
of running the programs again, and beside it each Markdown text as pandoc read it (the tool's
own test, documentsTest.py, runs it once for each of its faults: after a change of this tool,
run that test with the other proofs, ctest --preset proofs). Without it, the runs are kept in the build folder
(documents-runs.pickle), under a digest of all that decides them, and made again where any of
it changes: a change of the documents alone runs no program again.

The scope `tree` is what the sources alone decide, the same in every build: quoted code and
outputs, the packages to install, the tables of the project's lists, the version and its day,
links, the manual pages' lint and the figures of the programs' texts. The scope `build` is what
only a run of this build can tell: error lines, strace's view, the tables of state, the
pictures, and the figures that gdb, valgrind or the build's own sizes give. A figure of one C++
library, one version of it or one word size is made only by a build that has it, and left as
it stands by the others.

Markdown is read by pandoc (GitHub's dialect, with source positions), pictures by expat and
HTML by Python's HTML parser. Each quotation is marked by a comment <!-- ... --> just before its
fenced block or table, each figure by one just after its number: each kind once in the table of
markers.py, which --help lists, with the figures a marker may name (figures.py). Any other
numeral or counting word of the prose is a problem, but for the few kinds that are no figure;
so is a -std=c++N in the documents' code that is not the C++ standard the build is built as.
A manual page marks its examples with .\\" comments before .EX ... .EE (the table's kinds of
manual pages), and its numbers with NUMBER\\" figure: ... (or set in, or stands) ending their
line, NUMBER\\c\\" where punctuation follows on the next.
"""

import argparse
import difflib
import os
import sys
from pathlib import Path

# Run from the source tree: no __pycache__ left in it.
sys.dont_write_bytecode = True
from base import MARKDOWN, SOURCE, Problem, Unreadable, readText  # noqa: E402  (beside this file)
from runs import Build, KeptRuns, walkedThrough
from document import Document
from writer import Writer
from prose import unwrittenIn
from quotations import markRead
from copies import manPage, manPageLint, versionCopies
from installed import installedWalkthrough
from pictures import picture
import markdownTree
import record as records
import figures
import markers
import tells


def everything(writer):
    tree, build = "tree" in writer.scopes, "build" in writer.scopes
    documents = [writer.markdown(relative) for relative in MARKDOWN]
    if tree:
        documents += [plainText(Document("NEWS")), Document("packaging/changelog")]
        documents += [tells.cmakeFile(writer, relative) for relative in markers.CMAKE_FILES]
    for program in writer.build.programs.values():
        if program.manPage:
            document = manPage(writer, program)
            if tree:
                manPageLint(writer, document)
            documents.append(document)
    if tree:
        for document in documents:
            document.substitutions += versionCopies(writer, document)
    if build:
        walkthrough = next(d for d in documents if d.relative == "docs/walkthrough.md")
        for shown in dict.fromkeys(walkthrough.pictures):
            documents.append(picture(writer, "docs/" + shown))
        # The records of the programs the walkthrough steps through, which the tables, the
        # pictures and the HTML copy's view are made from.
        for name in sorted(walkedThrough()):
            if name in writer.build.programs:
                writer.numberSteps(name)
                documents.append(writer.record(name))
    return documents


def plainText(document):
    """A document of plain text, which can hold no marker (NEWS): no numeral or counting word in
    its prose that is a figure, under its first line, whose version and day the tool writes."""
    before = []
    for number, line in enumerate(document.lines[1:], 2):
        for word in unwrittenIn(line.split(), before):
            document.problem(number, "%r is a figure in a document that can hold no marker: "
                             "say it in words that are no figure" % word)
    return document


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="The markers a document may hold (markers.py), with where each stands, the scope "
        "that writes it and what it is:\n" + markers.helped() +
        "\nThe figures a marker may name (WHAT), with the scope that makes each:\n" +
        "".join("  %-34s %-5s %s\n" % (figure.name, figure.scope, figure.means)
                for figure in figures.FIGURES) +
        "\nThis tool's own test is documentsTest.py beside it, the ctest documents.check, a "
        "proof that its checks see their faults:\nafter a change of the tool, run ctest "
        "--preset proofs (CI runs it on every change).")
    # The options both modes take, given to each mode's own parser, so that each has its help.
    shared = argparse.ArgumentParser(add_help=False)
    shared.add_argument("build", help="a configured build folder (build/dev, say)")
    shared.add_argument("--scope", choices=["tree", "build"], action="append",
                        help="what to make (both unless named)")
    shared.add_argument("--bench", metavar="FIGURES",
                        help="the benchmark's figures (build/bench/figures.tsv), for the README's "
                        "costs of a run")
    shared.add_argument("--runs", metavar="FILE",
                        help="what the build's runs showed, read from FILE where it is there and "
                        "written to it after, and each Markdown text as pandoc read it, in the "
                        "folder FILE.markdown: for runs of this tool on the same build, unchanged "
                        "in between, as the tool's own tests make them")
    modes = parser.add_subparsers(dest="mode", required=True, metavar="{update,check,read}")
    modes.add_parser("update", parents=[shared],
                     help="rewrite every document as the build makes it",
                     description="Rewrites, in place, every part of the documents that a run or "
                     "a source decides, as this build makes it; on a problem it cannot mend (an "
                     "unknown marker, an unmarked figure, a broken link, a line of a program "
                     "that no step tells) it writes nothing and exits 1. A record's part of the "
                     "other C++ library it makes with a build of it beside this one, configuring "
                     "and building the library's preset (cmake --preset libcxx) where there is "
                     "none.")
    modes.add_parser("check", parents=[shared],
                     help="compare every document with what the build makes of it",
                     description="Makes every part of the documents that a run or a source "
                     "decides, as this build makes it, and compares: exits 1 with a unified diff "
                     "of each document that differs, and a line for each problem.")
    read = modes.add_parser("read", help="mark a quotation's prose read, once read",
                            description="Writes into each quotation's marker the digest of the "
                                        "code it quotes, as the update wrote it, and into each "
                                        "marker of a paragraph that tells code (tells PATH: "
                                        "NAME) the digest of that code now: its prose, read "
                                        "again, tells that code.")
    read.add_argument("places", nargs="+", metavar="FILE:LINE",
                      help="a quotation's marker, or a paragraph's, as the check and the "
                      "update name it")
    options = parser.parse_args()
    try:
        if options.mode == "read":
            return marked([tells.markRead(place) or markRead(place)
                           for place in options.places])
        return documentsOf(options)
    except Unreadable as why:
        # What the tool cannot read or use at all: one line, and nothing written.
        print("documents: %s" % why)
        return 2


def marked(places):
    """Writes each marker marked read, once every place given is known to be one: all, or
    nothing."""
    files = {}
    for relative, number, made, _ in places:
        files.setdefault(relative, Document(relative).lines)[number - 1] = made
    for relative, lines in files.items():
        (SOURCE / relative).write_text("".join(lines), encoding="utf-8")
    for place in places:
        print(place[3])
    return 0


def documentsOf(options):
    """Makes, and writes or compares, every document; the exit status."""
    build = Build(options.build)
    build.ready()
    readFirst(build)
    writer = Writer(build, set(options.scope or ["tree", "build"]), options.bench,
                    options.mode == "update")
    runs = NamedRuns(options.runs) if options.runs else KeptRuns(build)
    runs.load(writer.measures)
    documents = everything(writer)
    made = {document.relative: document.made() for document in documents}
    problems = problemsOf(writer, documents)
    runs.save(writer.measures)
    differ = writtenOrCompared(options.mode, documents, made, problems, commandOf(options, build))
    return reported(options, writer, problems, differ)


def readFirst(build):
    """Every file the tool may read or write, read first: one it cannot read stops it at once
    (Unreadable), before anything runs or is written."""
    for relative in MARKDOWN + ["NEWS", "packaging/changelog"] + markers.CMAKE_FILES + sorted(
            str(p.relative_to(SOURCE)) for p in (SOURCE / "docs").glob("*")
            if p.suffix in (".svg", ".json")):
        readText(SOURCE / relative, relative)
    for path in sorted((SOURCE / records.FOLDER).glob("*.json")):
        records.kept(path.stem)  # read once: its document is made of this read
    for program in build.programs.values():
        if program.manPage:
            readText(program.manPage, os.path.relpath(program.manPage, SOURCE))


class NamedRuns:
    """The runs kept in the file that --runs names, read whole before anything runs, as it is
    written after; and each Markdown text as pandoc read it, in the folder beside it. Without
    it, the runs are the build's own (KeptRuns)."""

    def __init__(self, path):
        self.path = path

    def load(self, measures):
        measures.load(self.path)
        markdownTree.KEPT = Path(self.path + ".markdown")

    def save(self, measures):
        measures.save(self.path)


def problemsOf(writer, documents):
    """Every problem, each said once: a measure's failure that several figures meet, and a
    problem of a record that a figure read, whether or not the record is kept. Any other is
    said where it is."""
    kept = {d.relative for d in documents}
    said, problems = set(), []
    for problem in [p for d in documents for p in d.problems] + \
            [p for d in writer.records.values() if d.relative not in kept for p in d.problems]:
        message = problem.split(": ", 1)[-1]
        if message not in writer.shared:
            message = problem
        if message not in said:
            said.add(message)
            problems.append(problem)
    if "build" in writer.scopes:
        try:
            problems += installedWalkthrough(writer)
        except Problem as why:
            problems.append(str(why))
    return problems


def commandOf(options, build):
    """The command that writes the documents as this build makes them."""
    folder = os.path.relpath(build.folder)
    if options.bench:
        return "bench/run.sh, then python3 tools/documents update %s --bench %s" % (
            folder, options.bench)
    return "cmake --build %s --target documents" % folder


def writtenOrCompared(mode, documents, made, problems, command):
    """Each document that differs from what is made of it written (an update without
    problems), or shown as a diff (a check) with the command that writes it; how many differ."""
    differ = [d for d in documents if made[d.relative] != d.text]
    for document in differ:
        if mode == "update" and problems:
            # Half an update would leave words of two runs side by side: all, or nothing.
            print("not updated, as the problems below stand: %s" % document.relative)
        elif mode == "update":
            document.write(made[document.relative])
            print("updated %s" % document.relative)
        else:
            sys.stdout.writelines(difflib.unified_diff(
                document.text.splitlines(keepends=True),
                made[document.relative].splitlines(keepends=True),
                "a/" + document.relative, "b/" + document.relative))
            print("%s is not what this build makes of it (%s writes it)"
                  % (document.relative, command))
    return len(differ)


def reported(options, writer, problems, differ):
    """What was left, what is to be read again and each problem, said; the exit status."""
    for reason in writer.left():
        print("left as it stands: %s" % reason)
    for paragraph in writer.listedToRead():
        print(paragraph)
    for problem in problems:
        print(problem)
    if problems or (differ and options.mode == "check"):
        print("documents: %s%d differ, %d problems" % (
            "nothing written, " if options.mode == "update" else "", differ, len(problems)))
        return 1
    print("documents: %s, in the scope %s" % ("every one as this build makes it" if
                                              options.mode == "check" else "updated",
                                              " and ".join(sorted(writer.scopes))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
