#!/usr/bin/env python3
"""Writes, or checks, every part of the project's documents that a run or a source decides.

    tools/documents.py update BUILD [--scope tree|build]
    tools/documents.py check BUILD [--scope tree|build]

BUILD is a configured build folder (build/dev, say): its programs.tsv and build.tsv name the
programs, their sources and texts, the tools this build found and what it is built as. `update`
rewrites the documents in place, and the writer reads `git diff`; `check` makes the same text
and fails with a unified diff of each document that differs, and with a line for each thing it
cannot make at all (an unknown marker, an unmarked figure, a broken link).

The scope `tree` is what the sources alone decide, the same in every build: quoted code and
outputs, the packages to install, the tables of the project's lists, the version and its day,
links, the manual pages' lint and the figures of the programs' texts. The scope `build` is what
only a run of this build can tell: error lines, strace's view, the tables of state, the
pictures, and the figures that gdb, valgrind or the build's own sizes give. A figure of one C++
library, one version of it or one word size is made only by a build that has it, and left as
it stands by the others.

Markdown is read by pandoc (GitHub's dialect, with source positions), pictures by expat and
HTML by Python's HTML parser; each quotation is marked by a comment:

    <!-- output of P -->, <!-- output of P, in part -->   the text P prints, whole or in parts
    <!-- error of P into a full disk -->                  P's standard error into /dev/full
    <!-- strace of P into a file -->                      strace -e trace=write of a run
    <!-- code from PATH -->                               lines of that source, in order
    <!-- packages of GROUP -->                            apt-get install of that group
    <!-- state of P -->                                   the table of state, a row a line
    <!-- LIST -->                                         a table of one of LISTS below
    NUMBER<!-- figure: WHAT[ of P][, QUALIFIER]... -->    a figure in the prose

each just before its fenced block or table (a figure's just after its number). A manual page
marks its quotations with .\\" comments before .EX ... .EE.
"""

import argparse
import datetime
import difflib
import gzip
import html.parser
import json
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import xml.parsers.expat
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
MARKDOWN = ["README.md", "HACKING.md", "bench/README.md", "docs/walkthrough.md"]
# The documents whose prose may hold no figure that no tool writes.
COUNTED = ["docs/walkthrough.md"]
# The project's lists that a document shows as a table, and how many words of an entry its
# first cells are (the last one takes the rest of the line).
LISTS = {
    "architectures": ("HACKING.md", "toolchains/architectures.txt", 2),
    "promises": ("HACKING.md", "packaging/promises.txt", 3),
}
WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
         "eleven", "twelve"]
TIMES = {"once": 1, "twice": 2}


class Unmeasurable(Exception):
    """What this build cannot measure, and why."""


class Problem(Exception):
    """A document that the tool cannot read as it should be."""


def run(command, environment=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        timeout=300, check=True):
    result = subprocess.run(command, env=environment, stdin=stdin, stdout=stdout,
                            stderr=subprocess.PIPE, timeout=timeout, check=False)
    if check and result.returncode != 0:
        raise Problem("%s ended with %d:\n%s" % (" ".join(map(str, command)),
                                                 result.returncode,
                                                 result.stderr.decode(errors="replace")))
    return result


def cleanEnvironment(**added):
    """The caller's environment without a preloaded library (faketime's), whose allocations and
    start-up are no part of what a user's run shows."""
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    environment.update(added)
    return environment


def grouped(number):
    return "{:,}".format(number)


# --- The build --------------------------------------------------------------------------------

class Program:
    def __init__(self, row):
        # A row of programs.tsv, whose columns cmake/WalkthroughsProgram.cmake names.
        (self.name, _kind, self.path, _objects, _sources, self.expected, self.manPage,
         _allocations, self.tracked, self.facts) = row


class Build:
    def __init__(self, folder):
        self.folder = Path(folder).resolve()
        self.facts = {}
        for line in (self.folder / "build.tsv").read_text().splitlines():
            key, _, value = line.partition("\t")
            self.facts[key] = value
        self.programs = {}
        # The build names the sources where it was configured; this tool reads them where it
        # stands itself, so that a copy of the tree can be checked with the same build.
        configured = Path(self.facts.get("source-dir") or SOURCE)
        for line in (self.folder / "programs.tsv").read_text().splitlines():
            program = Program(line.split("\t"))
            program.expected = str(SOURCE / Path(program.expected).relative_to(configured))
            if program.manPage:
                program.manPage = str(SOURCE / Path(program.manPage).relative_to(configured))
            self.programs[program.name] = program
        self.emulator = [w for w in self.facts.get("emulator", "").split(";") if w]

    def fact(self, key):
        return self.facts.get(key, "")

    def program(self, name):
        if name not in self.programs:
            raise Problem("no program %s in this build" % name)
        return self.programs[name]

    def tool(self, name):
        """A tool's path, or Unmeasurable with why this build has none."""
        if self.fact(name + "-problem"):
            raise Unmeasurable(self.fact(name + "-problem"))
        return self.fact(name)


class Measures:
    """What runs of this build show, each measured once."""

    def __init__(self, build):
        self.build = build
        self.cache = {}

    def once(self, key, make):
        if key not in self.cache:
            try:
                self.cache[key] = (True, make())
            except Unmeasurable as why:
                self.cache[key] = (False, why)
        known, value = self.cache[key]
        if not known:
            raise value
        return value

    def expected(self, name):
        return self.once(("expected", name),
                         lambda: Path(self.build.program(name).expected).read_bytes().decode())

    def errorIntoFullDisk(self, name):
        def make():
            program = self.build.program(name)
            with open("/dev/full", "wb") as full:
                result = run(self.build.emulator + [program.path], cleanEnvironment(),
                             stdout=full, check=False)
            return result.stderr.decode()
        return self.once(("error", name), make)

    def straceIntoAFile(self, name):
        def make():
            strace = self.build.tool("strace")
            program = self.build.program(name)
            with tempfile.TemporaryFile() as output:
                result = run([strace, "-e", "trace=write"] + self.build.emulator + [program.path],
                             cleanEnvironment(LSAN_OPTIONS="detect_leaks=0"), stdout=output)
            lines = result.stderr.decode().splitlines(keepends=True)
            return "".join(l for l in lines if l.startswith(("write(1, ", "+++ ")))
        return self.once(("strace", name), make)

    def gdbRecords(self, name, terminal=False, **environment):
        """The records of tests/harness/stepState.py of one run of the program under gdb."""
        gdb = self.build.tool("gdb")
        program = self.build.program(name)
        with tempfile.NamedTemporaryFile() as output:
            command = [gdb, "-nx", "-batch", "-x",
                       str(SOURCE / "tests/harness/stepState.py"), program.path]
            variables = cleanEnvironment(WALKTHROUGHS_OUTPUT=output.name, **environment)
            if terminal:
                shown = onTerminal(command, variables)
            else:
                shown = run(command, variables, timeout=120).stdout.decode()
        records = [line.split("\t") for line in shown.replace("\r\n", "\n").splitlines()]
        records = [r for r in records if r[0] in ("state", "sizes", "unbuffered", "terminal")]
        if not records:
            raise Problem("gdb wrote no record of %s:\n%s" % (name, shown))
        return records, shown

    def stepped(self, name):
        """(sizes, lines): gdb's sizes, and for each line of main it stepped over, the line and
        what it read after it."""
        def make():
            program = self.build.program(name)
            records, _ = self.gdbRecords(name, WALKTHROUGHS_TRACKED=program.tracked)
            sizes, lines = {}, []
            for fields in records:
                if fields[0] == "sizes":
                    sizes = pairs(fields[1:])
                elif fields[0] == "state":
                    lines.append((fields[1], pairs(fields[2:])))
            if not lines:
                raise Problem("gdb read no line of %s's main" % name)
            return sizes, lines
        return self.once(("stepped", name), make)

    def unbufferedWrites(self, name):
        def make():
            records, _ = self.gdbRecords(name, WALKTHROUGHS_UNBUFFERED="1")
            figures = pairs(next(r for r in records if r[0] == "unbuffered")[1:])
            if figures["written"] != self.expected(name):
                raise Problem("%s, written without a buffer, wrote %r" % (name, figures["written"]))
            return int(figures["writes"])
        return self.once(("unbuffered", name), make)

    def terminalBuffer(self, name):
        def make():
            records, shown = self.gdbRecords(name, terminal=True, WALKTHROUGHS_ON_TERMINAL="1")
            if self.expected(name) not in shown.replace("\r\n", "\n"):
                raise Problem("%s did not show its text on the terminal:\n%s" % (name, shown))
            return int(pairs(next(r for r in records if r[0] == "terminal")[1:])["buffer"])
        return self.once(("terminal", name), make)

    def valgrind(self, name, *options):
        def make():
            valgrind = self.build.tool("valgrind")
            program = self.build.program(name)
            result = run([valgrind] + list(options) + [program.path], cleanEnvironment(),
                         timeout=120)
            return re.sub(r"(?m)^==\d+== ", "", result.stderr.decode())
        return self.once(("valgrind", name) + options, make)

    def buildFacts(self, name=""):
        """What the build's code is built as: the sizes of its types, its C++ library."""
        def make():
            path = self.build.program(name).facts if name else self.build.fact("facts")
            if not path:
                raise Unmeasurable("this build has no facts program for %s" % (name or "it"))
            return pairs(run(self.build.emulator + [path]).stdout.decode().split("\t"))
        return self.once(("facts", name), make)

    def qualifies(self, qualifiers):
        """Whether this build is the one a figure of those qualifiers is measured on."""
        facts = self.buildFacts()
        library, version, bits = facts["library"], facts["library version"], facts["bits"]
        for qualifier in qualifiers:
            if qualifier.endswith("-bit"):
                if qualifier != bits + "-bit":
                    return False
            elif qualifier not in (library, library + " " + version):
                return False
        return True

    def figure(self, what, name):
        """The figure `what` of the program `name` (or of the build), as this build measures it."""
        if ofText(what):
            text = self.expected(name)
            if what == "bytes":
                return len(text.encode())
            lines = text.splitlines(keepends=True)
            if what == "lines":
                return len(lines)
            wanted = int(what.rpartition(" ")[2])
            if not 1 <= wanted <= len(lines):
                raise Problem("%s prints no line %d" % (name, wanted))
            if what.startswith("line "):  # a line that is a number
                return int(lines[wanted - 1])
            return len(lines[wanted - 1].encode())
        if what in ("allocations", "writes", "stdout buffer"):
            return int(self.stepped(name)[1][-1][1]["buffer" if what == "stdout buffer" else what])
        if what == "terminal buffer":
            return self.terminalBuffer(name)
        if what == "unbuffered writes":
            return self.unbufferedWrites(name)
        if what == "start-up reserve":
            trace = self.valgrind(name, "--trace-malloc=yes")
            return numberAfter(trace, "-- malloc(")
        if what.startswith("valgrind "):
            counted, without, _ = what[len("valgrind "):].partition(" without freeres")
            options = ("--run-libc-freeres=no", "--run-cxx-freeres=no") if without else ()
            report = self.valgrind(name, *options)
            after = {"allocs": "total heap usage: ", "frees": " allocs, ",
                     "bytes at exit": "in use at exit: ", "blocks at exit": " bytes in "}
            if counted not in after:
                raise Problem("valgrind counts no %s" % counted)
            return numberAfter(report, after[counted])
        facts = self.buildFacts(name)
        if what in facts:
            return int(facts[what])
        raise Problem("a figure this tool does not know: %s%s" % (what, " of " + name if name else ""))


def pairs(fields):
    def unescaped(field):
        return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), field)
    return {fields[i]: unescaped(fields[i + 1]) for i in range(0, len(fields) - 1, 2)}


def numberAfter(text, before):
    at = text.find(before)
    if at < 0:
        raise Problem("no %r in:\n%s" % (before, text))
    return int(re.match(r"[\d,]+", text[at + len(before):]).group().replace(",", ""))


def onTerminal(command, environment):
    """What the command writes with a pseudo-terminal as its standard output."""
    leader, follower = pty.openpty()
    process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                               stdout=follower, stderr=subprocess.PIPE)
    os.close(follower)
    shown = b""
    while True:
        ready, _, _ = select.select([leader], [], [], 120)
        if not ready:
            process.kill()
            raise Problem("gdb wrote nothing on the terminal for 120 s")
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the terminal is gone with the last writer
            break
        if not chunk:
            break
        shown += chunk
    os.close(leader)
    if process.wait() != 0:
        raise Problem("gdb on a terminal failed:\n%s" % process.stderr.read().decode())
    return shown.decode(errors="replace")


# --- Reading Markdown -------------------------------------------------------------------------

class Node:
    """A block or inline of pandoc's tree, with the source lines and columns it spans."""

    def __init__(self, kind, content, span):
        self.kind, self.content, self.span = kind, content, span


def parsedMarkdown(text, name):
    """The document's blocks as pandoc reads GitHub's Markdown, each with its place."""
    result = subprocess.run(["pandoc", "--from", "gfm+sourcepos", "--to", "json"],
                            input=text.encode(), capture_output=True, check=False)
    if result.returncode != 0:
        raise Problem("pandoc cannot read %s: %s" % (name, result.stderr.decode()))
    return unwrapped(json.loads(result.stdout)["blocks"], None)


def spanOf(attributes):
    """The place pandoc gives a node: its first line and column, its last line and the column
    after it. A node may have several ranges (a line each, inside a list item; pandoc 3 gives a
    table its rule's range before the whole's): it spans from the first start to the last end."""
    places = [value for key, value in attributes[2] if key == "data-pos"]
    if not places:
        return None
    # Inside a list item, a block carries the item's place first, then its own.
    ranges = [tuple(int(n) for n in found)
              for found in re.findall(r"(\d+):(\d+)-(\d+):(\d+)", places[-1])]
    if not ranges:
        return ()
    return min(r[:2] for r in ranges) + max(r[2:] for r in ranges)


def unwrapped(items, span):
    """pandoc's tree with the Divs and Spans that only carry a place taken away, their place
    given to what they held."""
    nodes = []
    for item in items:
        kind, content = item["t"], item.get("c")
        if kind in ("Div", "Span") and content[0][0] == "" and not content[0][1] and \
                content[0][2] and all(key == "data-pos" for key, _ in content[0][2]):
            nodes += unwrapped(content[1], spanOf(content[0]) or span)
            continue
        if kind in ("CodeBlock", "Code", "Header", "Link", "Image", "Table"):
            own = spanOf(content[1] if kind == "Header" else content[0])
            nodes.append(Node(kind, content, own or span))
        else:
            nodes.append(Node(kind, content, span))
    return nodes


def children(node):
    """The blocks and inlines a node holds, each list of them as pandoc keeps it."""
    kind, content = node.kind, node.content
    if kind in ("Para", "Plain", "Emph", "Strong", "Strikeout", "Underline", "SmallCaps",
                "Superscript", "Subscript", "BlockQuote", "Note"):
        return [unwrapped(content, node.span)]
    if kind == "Header":
        return [unwrapped(content[2], node.span)]
    if kind in ("Link", "Image", "Quoted", "Span", "Div"):
        return [unwrapped(content[1], node.span)]
    if kind == "BulletList":
        return [unwrapped(item, node.span) for item in content]
    if kind == "OrderedList":
        return [unwrapped(item, node.span) for item in content[1]]
    return []


def walk(nodes, visit):
    """Calls visit(list, index) for every node of every list in the tree, tables aside."""
    for index, node in enumerate(nodes):
        visit(nodes, index)
        for inner in children(node):
            walk(inner, visit)


def stringified(nodes):
    """The text of inlines, as Markdown writes the few kinds a table cell here holds."""
    text = ""
    for node in nodes:
        if node.kind == "Str":
            text += node.content
        elif node.kind in ("Space", "SoftBreak"):
            text += " "
        elif node.kind == "Code":
            text += "`" + node.content[1] + "`"
        elif node.kind in ("Plain", "Para", "Emph", "Strong"):
            inner = stringified(children(node)[0])
            text += {"Emph": "*%s*", "Strong": "**%s**"}.get(node.kind, "%s") % inner
        else:
            raise Problem("a table cell holds a %s, which this tool does not write" % node.kind)
    return text


def tableRows(table):
    """A table's heading cells and its body's rows of cells, each cell's text as written."""
    _attr, _caption, _specs, head, bodies, _foot = table.content

    def cells(row):
        return [stringified(unwrapped(cell[4], table.span)) for cell in row[1]]
    heading = [cells(row) for row in head[1]]
    body = [cells(row) for b in bodies for row in b[3]]
    return heading[0] if heading else [], body


# --- Editing a document -----------------------------------------------------------------------

class Document:
    """A document's text, the edits that make it as it should be, and the problems found in it."""

    def __init__(self, relative):
        self.relative = relative
        self.path = SOURCE / relative
        self.text = self.path.read_text(encoding="utf-8")
        self.lines = self.text.splitlines(keepends=True)
        self.starts = [0]
        for line in self.lines:
            self.starts.append(self.starts[-1] + len(line))
        self.edits = []  # (first line, first column, last line, end column, new text), 1-based
        self.substitutions = []  # (pattern, replacement, count), made once the edits are
        self.problems = []
        self.pictures = []  # those a Markdown document shows, as pandoc reads it

    def problem(self, line, message):
        self.problems.append("%s:%s: %s" % (self.relative, line, message))

    def replaceLines(self, first, last, lines):
        """Lines first..last (1-based, inclusive; last = first - 1 to insert) become `lines`."""
        self.edits.append((first, 1, last + 1, 1, "".join(lines)))

    def replaceSpan(self, span, text):
        self.edits.append(tuple(span) + (text,))

    def offset(self, line, column):
        return self.starts[min(line, len(self.starts)) - 1] + column - 1

    def at(self, span):
        return self.text[self.offset(span[0], span[1]):self.offset(span[2], span[3])]

    def made(self):
        text = self.text
        for first, column, last, end, new in sorted(self.edits, reverse=True):
            text = text[:self.offset(first, column)] + new + text[self.offset(last, end):]
        for pattern, replacement, count in self.substitutions:
            text = re.sub(pattern, replacement, text, count=count)
        return text


def followed(document, marker, block, kind):
    """Whether the marker's line is followed at once by a block of that kind (CodeBlock or
    Table); a problem of the document if not."""
    if block is None or block.kind != kind or not block.span or \
            block.span[0] != marker.span[0] + 1:
        document.problem(marker.span[0], "the marker is not followed at once by its %s"
                         % {"CodeBlock": "fenced block", "Table": "table"}[kind])
        return False
    return True


def fenced(document, marker, node, content):
    """Makes the fenced block just after a marker's line hold `content` (text of lines)."""
    line = marker.span[0] + 1
    opening = document.lines[line - 1]
    indent = opening[:len(opening) - len(opening.lstrip(" "))]
    if not opening.lstrip().startswith("```"):
        document.problem(marker.span[0], "the marker is not followed at once by a fenced block")
        return
    count = len(node.content[1].split("\n")) if node.content[1] else 0
    closing = line + count + 1
    if closing > len(document.lines) or not document.lines[closing - 1].strip().startswith("```"):
        document.problem(line, "cannot find where this fenced block ends")
        return
    lines = [(indent + l if l else "") + "\n" for l in content.splitlines()]
    document.replaceLines(line + 1, closing - 1, lines)


MARKER = re.compile(r"^<!-- (.*) -->\n?$")


def markersOf(blocks):
    """(marker, its node, the block just after it) for each marker comment of a document."""
    found = []

    def visit(nodes, index):
        node = nodes[index]
        if node.kind == "RawBlock" and node.content[0] == "html" and \
                MARKER.match(node.content[1]):
            following = nodes[index + 1] if index + 1 < len(nodes) else None
            found.append((MARKER.match(node.content[1]).group(1), node, following))
    walk(blocks, visit)
    return found


def ofText(what):
    """Whether a figure is one of a program's text, which the sources alone decide."""
    return what in ("bytes", "lines") or what.startswith(("bytes in line ", "line "))


class Writer:
    """Makes each document as it should be, in the scopes asked for."""

    def __init__(self, build, scopes):
        self.build = build
        self.measures = Measures(build)
        self.scopes = scopes
        self.skipped = set()

    def measured(self, document, line, make):
        """make()'s value, or None where this build cannot measure it (said once per reason)."""
        try:
            return make()
        except Unmeasurable as why:
            self.skipped.add(str(why))
            return None
        except (Problem, subprocess.SubprocessError, KeyError, StopIteration) as why:
            document.problem(line, str(why) or repr(why))
            return None

    # Markdown

    def markdown(self, relative):
        document = Document(relative)
        try:
            blocks = parsedMarkdown(document.text, relative)
        except Problem as why:
            document.problem(1, str(why))
            return document
        parts = {}
        for marker, node, block in markersOf(blocks):
            self.marked(document, marker, node, block, parts)
        figures = []

        def visit(nodes, index):
            node = nodes[index]
            if node.kind == "RawInline" and node.content[1].startswith("<!-- figure: "):
                figures.append(self.figure(document, nodes, index))
        walk(blocks, visit)
        anchors, targets, document.pictures = linksOf(blocks)
        if "tree" in self.scopes:
            for name, (line, shown) in parts.items():
                whole = self.measures.expected(name)
                if shown.count("\n") != whole.count("\n"):
                    document.problem(line, "the parts of %s's output have %d lines in all, and "
                                     "its text has %d" % (name, shown.count("\n"),
                                                          whole.count("\n")))
            if relative in COUNTED:
                self.uncounted(document, blocks, figures)
            for number, message in brokenLinks(anchors, targets, document.path.parent):
                document.problem(number, message)
        return document

    def marked(self, document, marker, node, block, parts):
        line = node.span[0] if node.span else 0
        found = re.match(r"(output|error|strace|state) of (\S+)(, in part| into a full disk| "
                         r"into a file)?$", marker)
        if found and (found.group(1), found.group(3)) not in (
                ("output", None), ("output", ", in part"), ("error", " into a full disk"),
                ("strace", " into a file"), ("state", None)):
            found = None
        listed = marker in LISTS and LISTS[marker][0] == document.relative
        if not (found or listed or marker.startswith(("code from ", "packages of "))):
            document.problem(line, "a figure's marker stands after its number, not alone"
                             if marker.startswith("figure: ") else
                             "a marker this tool does not know: <!-- %s -->" % marker)
            return
        table = listed or found and found.group(1) == "state"
        if not followed(document, node, block, "Table" if table else "CodeBlock"):
            return
        if marker.startswith("code from "):
            if "tree" in self.scopes:
                self.code(document, node, block, marker[len("code from "):])
        elif marker.startswith("packages of "):
            if "tree" in self.scopes:
                self.packages(document, node, block, marker[len("packages of "):])
        elif listed:
            if "tree" in self.scopes:
                self.listed(document, node, block, marker)
        else:
            kind, name = found.group(1), found.group(2)
            if name not in self.build.programs:
                document.problem(line, "no program %s in this build: %s" % (name, marker))
            elif kind == "output" and "tree" in self.scopes:
                text = self.measures.expected(name)
                if found.group(3):
                    # The parts, in order, are the whole text: each takes as many of its
                    # lines as it has now.
                    part = block.content[1] + "\n"
                    first, shown = parts.get(name, (line, ""))
                    parts[name] = (first, shown + part)
                    lines = text.splitlines(keepends=True)
                    start = shown.count("\n")
                    text = "".join(lines[start:start + part.count("\n")])
                fenced(document, node, block, text)
            elif kind == "error" and "build" in self.scopes:
                text = self.measured(document, line,
                                     lambda: self.measures.errorIntoFullDisk(name))
                if text is not None:
                    fenced(document, node, block, text)
            elif kind == "strace" and "build" in self.scopes:
                text = self.measured(document, line, lambda: self.measures.straceIntoAFile(name))
                if text is not None:
                    fenced(document, node, block, text)
            elif kind == "state" and "build" in self.scopes:
                self.state(document, node, block, name)

    def code(self, document, node, block, path):
        line = node.span[0]
        source = SOURCE / path
        if not source.is_file():
            document.problem(line, "no source %s" % path)
            return
        quoted = block.content[1] + "\n"
        sourceLines = source.read_text().splitlines()
        numbered = codeNumbered(sourceLines)
        code = [c for _, c in numbered]
        wanted = codeLines(quoted.splitlines())
        if wanted and any(code[i:i + len(wanted)] == wanted for i in range(len(code))):
            return
        # Otherwise the source's lines as they are now: from the quotation's first line to its
        # last, if the source still has both, or else the run of as many lines most like it.
        chosen = None
        for start in (i for i, (_, c) in enumerate(numbered) if wanted and c == wanted[0]):
            end = next((j for j in range(start, len(numbered)) if numbered[j][1] == wanted[-1]),
                       None)
            if end is not None:
                chosen = (numbered[start][0], numbered[end][0])
                break
        if chosen is None and wanted:
            alike = [(difflib.SequenceMatcher(None, "\n".join(wanted),
                                              "\n".join(code[i:i + len(wanted)])).ratio(), i)
                     for i in range(len(code) - len(wanted) + 1)]
            ratio, start = max(alike, default=(0, 0))
            if ratio >= 0.75:
                chosen = (numbered[start][0], numbered[start + len(wanted) - 1][0])
        if chosen is None:
            document.problem(line, "the quoted code is not in %s, nor anything like it:\n%s"
                             % (path, quoted))
            return
        taken = sourceLines[chosen[0]:chosen[1] + 1]
        if not any(l.strip().startswith("//") for l in quoted.splitlines()):
            # The source's comments speak to its readers; a quotation without them stays so.
            taken = [l for l in taken if not l.strip().startswith("//")]
        margin = min(len(l) - len(l.lstrip()) for l in taken if l.strip())
        fenced(document, node, block, "\n".join(l[margin:] for l in taken) + "\n")

    def packages(self, document, node, block, group):
        groups = {entry[0]: entry[1].split() for entry in listEntries("tools/packages.txt", 2)}
        if group not in groups:
            document.problem(node.span[0], "no group %s in tools/packages.txt" % group)
            return
        text = block.content[1] + "\n"
        found = re.search(r"apt-get install -y [^\n]*\n?$", text)
        if not found:
            document.problem(node.span[0], "no apt-get install -y at the end of:\n" + text)
            return
        fenced(document, node, block,
               text[:found.start()] + "apt-get install -y " + " ".join(groups[group]) + "\n")

    def listed(self, document, node, block, name):
        _, path, fields = LISTS[name]
        heading, rows = tableRows(block)
        kept = {row[0]: row for row in rows}
        made = []
        for entry in listEntries(path, fields):
            row = list(entry) + kept.get(entry[0], [])[fields:]
            if name == "architectures" and len(row) < len(heading):
                row.append("`g++-%s`" % gnuType(entry[0]))
            made.append(row)
        self.table(document, node, block, heading, made)

    def table(self, document, node, block, heading, rows):
        first = node.span[0] + 1
        _, body = tableRows(block)
        last = first + 1 + len(body)
        if not document.lines[first - 1].startswith("|") or \
                not document.lines[last - 1].startswith("|"):
            document.problem(first, "the marker is not followed at once by its table")
            return
        rule = document.lines[first]
        text = ["| " + " | ".join(heading) + " |\n", rule]
        text += ["| " + " | ".join(row) + " |\n" for row in rows]
        document.replaceLines(first, last, text)

    def state(self, document, node, block, name):
        line = node.span[0]
        program = self.build.program(name)
        run = self.measured(document, line, lambda: self.measures.stepped(name))
        library = self.measured(document, line, lambda: self.measures.buildFacts()["library"])
        if run is None or library is None:
            return
        sizes, lines = run
        heading, body = tableRows(block)
        rows = []
        for index, (code, figures) in enumerate(lines):
            current = body[index] if index < len(body) else []
            row = []
            for column, title in enumerate(heading):
                cell = stateCell(title, code, figures, sizes, program.tracked, library)
                if cell is None:
                    cell = current[column] if column < len(current) else "?"
                row.append(cell)
            rows.append(row)
        self.table(document, node, block, heading, rows)

    # Figures

    def figure(self, document, nodes, index):
        """Rewrites the number before a figure's marker as this build measures it; returns the
        places of the words it covers."""
        marker = nodes[index]
        line = marker.span[0] if marker.span else 0
        found = re.match(r"<!-- figure: ([^,]*?)(?: of (\S+))?((?:, [^,]+)*) -->$", marker.content[1])
        if not found:
            document.problem(line, "a figure's marker this tool cannot read: " + marker.content[1])
            return []
        what, name = found.group(1), found.group(2) or ""
        qualifiers = [q.strip() for q in found.group(3).split(",") if q.strip()]
        # The number's words: the Str nodes just before the marker (and before any marker of
        # the same figure just before it), with no space between them.
        at = index - 1
        while at >= 0 and nodes[at].kind == "RawInline" and "figure:" in nodes[at].content[1]:
            at -= 1
        words = []
        while at >= 0 and nodes[at].kind == "Str" and re.fullmatch(r"[\d,]+|[A-Za-z]+",
                                                                   nodes[at].content):
            words.insert(0, nodes[at])
            if re.fullmatch(r"[A-Za-z]+", nodes[at].content):
                break
            at -= 1
        while words and words[0].content == ",":
            words.pop(0)
        shown = "".join(w.content for w in words)
        if not words or not (re.fullmatch(r"\d{1,3}(,\d{3})*", shown) or
                             shown.lower() in WORDS or shown.lower() in TIMES):
            document.problem(line, "no number just before the figure %s" % marker.content[1])
            return []
        span = (words[0].span[0], words[0].span[1], words[-1].span[2], words[-1].span[3])
        if document.at(span) != shown:
            document.problem(line, "pandoc's place of %r is not where it stands" % shown)
            return [w.span for w in words]
        if ("tree" if ofText(what) else "build") in self.scopes and self.measured(
                document, line, lambda: self.measures.qualifies(qualifiers)):
            value = self.measured(document, line, lambda: self.measures.figure(what, name))
            if value is not None:
                document.replaceSpan(span, written(value, shown))
        return [w.span for w in words]

    def uncounted(self, document, blocks, figures):
        """Every numeral of the prose that no tool writes, and that is not of the few kinds of
        number that are no figure (noFigure)."""
        covered = {span for places in figures for span in places}

        def visit(nodes, index):
            # A word: Str nodes with nothing between them ("4", ",", "096"; "64", "-", "bit").
            node = nodes[index]
            if node.kind != "Str" or (index > 0 and nodes[index - 1].kind == "Str"):
                return
            end = index
            while end + 1 < len(nodes) and nodes[end + 1].kind == "Str":
                end += 1
            word = "".join(n.content for n in nodes[index:end + 1])
            if not re.search(r"\d", word) or any(n.span in covered for n in nodes[index:end + 1]):
                return
            before = [n.content for n in nodes[max(0, index - 6):index] if n.kind == "Str"]
            if not noFigure(word, before):
                document.problem(node.span[0] if node.span else 0,
                                 "%r is a figure that no tool writes: mark it, or say it in "
                                 "words that are no figure (after: %s)" % (word, " ".join(before)))
        # A table is either written whole by this tool, or the reader's.
        walk([b for b in blocks if b.kind != "Table"], visit)


def noFigure(word, before):
    """Whether a numeral of the prose is of the few kinds that are no figure: a standard's
    name, a Guidelines rule, a manual's section, a word size, a name (HAL9000), a step's or a
    line's number, a tool's version, an exit status (the end-to-end tests hold each program's)
    and a file descriptor's number (POSIX's)."""
    word = re.sub(r"'s$", "", word.strip(".,;:!?\"'*"))
    if word.startswith("(") and word.count("(") > word.count(")"):
        word = word[1:]
    if word.endswith(")") and word.count(")") > word.count("("):
        word = word[:-1]
    previous = before[-1].lower() if before else ""
    return bool(
        re.fullmatch(r"C\+\+\d\d", word)
        or re.fullmatch(r"[A-Z][A-Za-z]*\.([a-z]+\.)?\d+", word)  # ES.107, SL.io.10
        or re.fullmatch(r"[a-z_]*\(\d\)", word)  # write(2), (2)
        or re.fullmatch(r"(32|64)-bit|x86(-64|_64)?|[A-Za-z]+\d+", word)
        or (re.fullmatch(r"\d+(\.\d+)*", word) and previous in
            ("gcc", "clang", "debian", "version", "libstdc++", "llvm", "library"))
        or (re.fullmatch(r"\d+", word) and previous in
            ("step", "steps", "and", "line", "lines", "entry", "section", "status", "exits",
             "descriptor")))


def written(value, shown):
    """The value as the document writes it: in words where it did, grouped digits otherwise."""
    lower = shown.lower()
    if lower in WORDS or lower in TIMES:
        if lower in TIMES and value in TIMES.values():
            word = next(w for w, n in TIMES.items() if n == value)
        elif lower in WORDS and value < len(WORDS):
            word = WORDS[value]
        else:
            return grouped(value)
        return word.capitalize() if shown[0].isupper() else word
    return grouped(value)


def stateCell(title, code, figures, sizes, tracked, library):
    """The cell of a table of state under a heading after a line, as gdb read it; None where the
    heading is the reader's (the step) or the other library's."""
    def ending(end):
        return next((v for k, v in figures.items() if k.endswith(end)), "")

    def bytesOf(count):
        return "%s byte%s" % (grouped(count), "" if count == 1 else "s")

    def alive():
        objects = [o.rsplit(" ", 1) for o in figures.get("alive", "").split("; ") if o]
        cell = "; ".join("`%s` on the %s" % (name, where) for name, where in objects)
        return cell or "none", sum(1 for _, where in objects if where == "heap")
    what, _, of = title.rpartition(", ")
    if of in ("libstdc++", "libc++"):
        if of != library:
            return None
        if what == "Entries' block":
            return bytesOf(int(ending(".block")))
        if what == "On the heap":
            return bytesOf(alive()[1] * int(sizes[tracked]))
    cells = {
        "Step": lambda: None,
        "After the line": lambda: "`%s`" % code,
        "Size": lambda: ending(".size"),
        "Capacity": lambda: ending(".capacity"),
        "Allocations so far": lambda: figures["allocations"],
        "Output so far": lambda: " ".join("`%s`" % l for l in
                                          (figures["written"] + figures["buffered"]).splitlines())
        or "none",
        "In stdout's buffer": lambda: bytesOf(len(figures["buffered"].encode())),
        "Written": lambda: bytesOf(len(figures["written"].encode())),
        "Alive, and where": lambda: alive()[0],
    }
    if title not in cells:
        raise Problem("a heading of a table of state that this tool does not know: " + title)
    return cells[title]()


# --- Sources and lists ------------------------------------------------------------------------

def commentStart(line):
    """Where a line's comment starts: the first // outside a string or character literal."""
    quote, i = "", 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = ""
        elif c in "\"'":
            quote = c
        elif line.startswith("//", i):
            return i
        i += 1
    return len(line)


def codeNumbered(lines):
    """(index, code) of each line with code: without its indentation and its comment."""
    found = []
    for number, line in enumerate(lines):
        code = line[:commentStart(line)].strip()
        if code:
            found.append((number, code))
    return found


def codeLines(lines):
    return [code for _, code in codeNumbered(lines)]


def listEntries(path, fields):
    """The entries of one of the project's lists, comment and blank lines left out: each entry's
    first `fields - 1` words, then the rest of its line."""
    entries = []
    for line in (SOURCE / path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        words = line.split(None, fields - 1)
        entries.append(words[:fields - 1] + [" ".join(words[fields - 1:])])
    return entries


def gnuType(architecture):
    result = run(["dpkg-architecture", "-a", architecture, "-qDEB_HOST_GNU_TYPE"], check=False)
    return result.stdout.decode().strip() or "?"


# --- The version ------------------------------------------------------------------------------

def versionCopies(writer, document):
    """Each copy of the version and its day in the document, as (pattern, replacement, count):
    NEWS's heading, the changelog's, the manual pages' titles, and the package and archive
    names in the Markdown (walkthroughs_1.0.0_amd64.deb, walkthroughs-1.0.0)."""
    version, day = writer.build.fact("version"), writer.build.fact("release-date")
    date = datetime.date.fromisoformat(day)
    wanted = {
        "NEWS": [(r"\Awalkthroughs \S+ \(\S+\)", "walkthroughs %s (%s)" % (version, day), 1)],
        "packaging/changelog": [
            (r"\Awalkthroughs \(\S+\)", "walkthroughs (%s)" % version, 1),
            (r"(?m)^( -- [^>]*>  )\w{3}, \d+ \w{3} \d{4}",
             r"\g<1>%s, %d %s" % (date.strftime("%a"), date.day, date.strftime("%b %Y")), 1),
        ],
    }
    for program in writer.build.programs.values():
        if program.manPage:
            wanted[relativeTo(program.manPage)] = [
                (r'(?m)^(\.TH \S+ \d+ )\S+ "walkthroughs [^"]*"',
                 r'\g<1>%s "walkthroughs %s"' % (day, version), 1)]
    copies = wanted.get(document.relative, [])
    for pattern, _, _ in copies:
        if not re.search(pattern, document.text):
            document.problem(1, "no copy of the version where it belongs (%s)" % pattern)
    if document.relative in MARKDOWN:
        copies.append((r"walkthroughs([_-])\d+(?:\.\d+)+", r"walkthroughs\g<1>" + version, 0))
    return copies


def relativeTo(path):
    return str(Path(path).resolve().relative_to(SOURCE))


# --- Manual pages -----------------------------------------------------------------------------

def roff(text):
    """Text as a manual page's example shows it."""
    lines = []
    for line in text.splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-").replace("'", "\\(aq")
        lines.append(("\\&" if line.startswith(".") else "") + line + "\n")
    return lines


def manPage(writer, program):
    document = Document(relativeTo(program.manPage))
    marked = None
    for number, line in enumerate(document.lines, 1):
        found = re.match(r'^\.\\" (.*)$', line.rstrip("\n"))
        if found:
            marked = (number, found.group(1))
            continue
        if marked and line.startswith(".EX"):
            start = number + 1
            end = next((n for n in range(start, len(document.lines) + 1)
                        if document.lines[n - 1].startswith(".EE")), None)
            words = re.match(r"(output|error) of (\S+)( into a full disk)?$", marked[1])
            text = None
            if not words or (words.group(1) == "error") != bool(words.group(3)):
                document.problem(marked[0], "a marker this tool does not know: " + marked[1])
            elif words.group(1) == "output" and "tree" in writer.scopes:
                text = writer.measures.expected(words.group(2))
            elif words.group(1) == "error" and "build" in writer.scopes:
                text = writer.measured(document, marked[0],
                                       lambda: writer.measures.errorIntoFullDisk(words.group(2)))
            if text is not None and end:
                document.replaceLines(start, end - 1, roff(text))
            marked = None
    return document


def manPageLint(writer, document):
    """groff's warnings and mandoc's strictest lint of the page, its date set in the past,
    where mandoc would call a release's day in the future a fault of style."""
    for tool, arguments in (("groff", ["-man", "-ww", "-z"]), ("mandoc", ["-T", "lint", "-W", "style"])):
        try:
            path = writer.build.tool(tool)
        except Unmeasurable as why:
            writer.skipped.add(str(why))
            continue
        page = re.sub(r'(?m)^(\.TH \S+ \d+ )\S+', r"\g<1>2000-01-01", document.text)
        result = subprocess.run([path] + arguments, input=page.encode(), capture_output=True,
                                check=False)
        said = (result.stdout + result.stderr).decode().strip()
        if result.returncode != 0 or said:
            document.problem(1, "%s finds fault (exit %d):\n%s" % (tool, result.returncode, said))


# --- Links ------------------------------------------------------------------------------------

def linksOf(blocks):
    """(anchors, targets, pictures) of a Markdown document as pandoc reads it."""
    anchors, targets, pictures = [], [], []

    def visit(nodes, index):
        node = nodes[index]
        if node.kind == "Header":
            anchors.append(node.content[1][0])
        elif node.kind == "Link":
            targets.append((node.content[2][0], node.span))
        elif node.kind == "Image":
            targets.append((node.content[2][0], node.span))
            pictures.append(node.content[2][0])
    walk(blocks, visit)
    return anchors, targets, pictures


def brokenLinks(anchors, targets, folder):
    broken = []
    for target, span in targets:
        if re.match(r"(https?|mailto):", target):
            continue
        file, hashed, anchor = target.partition("#")
        line = span[0] if span else 0
        if file and not (folder / file).exists():
            broken.append((line, "%s: no such file" % target))
        elif hashed and not file and anchor not in anchors:
            broken.append((line, "%s: no such anchor" % target))
        elif hashed and file:
            broken.append((line, "%s: an anchor in another document, which is not followed" % target))
    return broken


class HtmlLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.anchors, self.targets = [], []

    def handle_starttag(self, tag, attributes):
        for key, value in attributes:
            if key == "id":
                self.anchors.append(value)
            elif key in ("href", "src"):
                self.targets.append((value, (self.getpos()[0],)))


def installedWalkthrough(writer):
    """The walkthrough as this build installs it: every link and picture leads where it says,
    in the Markdown and its HTML copy, and every source it quotes is in examples/."""
    problems = []
    with tempfile.TemporaryDirectory() as prefix:
        run(["cmake", "--install", str(writer.build.folder), "--prefix", prefix])
        docs = Path(prefix) / writer.build.fact("docdir")
        compressed = docs / "walkthrough.md.gz"
        text = (gzip.decompress(compressed.read_bytes()).decode() if compressed.exists()
                else (docs / "walkthrough.md").read_text())
        blocks = parsedMarkdown(text, "the installed walkthrough.md")
        anchors, targets, pictures = linksOf(blocks)
        for line, message in brokenLinks(anchors, targets, docs):
            problems.append("installed walkthrough.md:%s: %s" % (line, message))
        for marker, _, _ in markersOf(blocks):
            quoted = marker[len("code from "):]
            if marker.startswith("code from ") and not (docs / "examples" / quoted).is_file():
                problems.append("installed walkthrough.md: no examples/%s" % quoted)
        if writer.build.fact("walkthrough-html"):
            reader = HtmlLinks()
            reader.feed((docs / "walkthrough.html").read_text())
            for line, message in brokenLinks(reader.anchors, reader.targets, docs):
                problems.append("installed walkthrough.html:%s: %s" % (line, message))
            shown = [t for t, _ in reader.targets]
            problems += ["installed walkthrough.html does not show %s" % p
                         for p in pictures if p not in shown]
        else:
            writer.skipped.add("this build makes no HTML copy of the walkthrough")
    return problems


# --- Pictures ---------------------------------------------------------------------------------

def picture(writer, relative):
    """A picture of a run: its <svg> names the program and the line of main after which it shows
    it (data-program, data-after); each <text> with data-figure (and data-library where it is
    one library's) shows that figure of that line first, or a size of gdb's (sizeof NAME)."""
    document = Document(relative)
    raw = document.path.read_bytes()
    figures, root = [], {}
    parser = xml.parsers.expat.ParserCreate()
    current = []

    def start(tag, attributes):
        if tag == "svg":
            root.update(attributes)
        if tag == "text" and "data-figure" in attributes:
            current.append([attributes, None, "", parser.CurrentLineNumber])
        elif current:
            current.append(None)

    def characters(data):
        if current and current[-1] is not None:
            if current[-1][1] is None:
                current[-1][1] = parser.CurrentByteIndex
            current[-1][2] += data

    def end(tag):
        if current:
            item = current.pop()
            if item is not None:
                figures.append(item)
    parser.StartElementHandler, parser.CharacterDataHandler = start, characters
    parser.EndElementHandler = end
    try:
        parser.Parse(raw, True)
    except xml.parsers.expat.ExpatError as why:
        document.problem(why.lineno, "not well-formed: %s" % why)
        return document
    name, after = root.get("data-program", ""), root.get("data-after", "")
    run = writer.measured(document, 1, lambda: writer.measures.stepped(name))
    library = writer.measured(document, 1, lambda: writer.measures.buildFacts()["library"])
    if run is None or library is None:
        return document
    sizes, lines = run
    line = next((f for code, f in lines if code == after), None)
    if line is None:
        document.problem(1, "no line `%s` in %s's main" % (after, name))
        return document
    edits = []
    for attributes, offset, text, number in figures:
        if attributes.get("data-library", library) != library:
            continue
        key = attributes["data-figure"]
        if key.startswith("sizeof "):
            value = sizes.get(key[len("sizeof "):])
        elif key in ("written", "buffered"):
            value = str(len(line[key].encode()))
        else:
            value = line.get(key)
        found = re.search(r"\d{1,3}(?:,\d{3})+|\d+", text)
        if value is None or not found:
            document.problem(number, "no figure %s after `%s`, or no number in %r" % (key, after, text))
            continue
        if raw[offset:offset + len(text.encode())].decode() != text:
            document.problem(number, "the figure's text is written with entities: %r" % text)
            continue
        start = offset + len(text[:found.start()].encode())
        edits.append((start, start + len(found.group()), grouped(int(value)).encode()))
    for first, last, new in sorted(edits, reverse=True):
        raw = raw[:first] + new + raw[last:]
    document.made = lambda: raw.decode()
    return document


# --- The whole ----------------------------------------------------------------------------------

def everything(writer):
    tree, build = "tree" in writer.scopes, "build" in writer.scopes
    documents = [writer.markdown(relative) for relative in MARKDOWN]
    if tree:
        documents += [Document("NEWS"), Document("packaging/changelog")]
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
    return documents


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["update", "check"])
    parser.add_argument("build", help="a configured build folder")
    parser.add_argument("--scope", choices=["tree", "build"], action="append",
                        help="what to make (both unless named)")
    options = parser.parse_args()
    build = Build(options.build)
    writer = Writer(build, set(options.scope or ["tree", "build"]))
    documents = everything(writer)
    made = {document.relative: document.made() for document in documents}
    problems = [p for d in documents for p in d.problems]
    if "build" in writer.scopes:
        try:
            problems += installedWalkthrough(writer)
        except Problem as why:
            problems.append(str(why))
    command = "cmake --build %s --target documents" % os.path.relpath(build.folder)
    differ = 0
    for document in documents:
        if made[document.relative] == document.text:
            continue
        differ += 1
        if options.mode == "update":
            document.path.write_text(made[document.relative], encoding="utf-8")
            print("updated %s" % document.relative)
        else:
            sys.stdout.writelines(difflib.unified_diff(
                document.text.splitlines(keepends=True),
                made[document.relative].splitlines(keepends=True),
                "a/" + document.relative, "b/" + document.relative))
            print("%s is not what this build makes of it (%s writes it)"
                  % (document.relative, command))
    for reason in sorted(r for r in writer.skipped if r):
        print("left as it stands: %s" % reason)
    for problem in problems:
        print(problem)
    if problems or (differ and options.mode == "check"):
        print("documents: %d differ, %d problems" % (differ if options.mode == "check" else 0,
                                                      len(problems)))
        return 1
    print("documents: %s, in the scope %s" % ("every one as this build makes it" if
                                              options.mode == "check" else "updated",
                                              " and ".join(sorted(writer.scopes))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
