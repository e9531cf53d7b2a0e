"""What the tool writes into the Markdown documents: quoted outputs, code and tables, the
tables of state and the figures of the prose, and the numerals that no tool writes."""

import os
import re
from pathlib import Path

from base import (COUNTED, COUNTING, LISTS, ORDINALS, Problem, SOURCE, TIMES, Unmeasurable,
                  Unreadable, WORDS, grouped, run)
from runs import RECORDER, Build, Measures, recorderVersion
from sources import Sources, digest
from markers import QUOTATION
import markers
import record as records
import figures
from markdownTree import brokenLinks, children, linksOf, markersOf, parsedMarkdown, tableRows, walk
from document import Document, fenced, followed


class Writer:
    """Makes each document as it should be, in the scopes asked for."""

    def __init__(self, build, scopes, bench=None, updating=False):
        self.build = build
        self.bench = bench  # the benchmark's figures.tsv, where given
        self.benchRead = None  # its lines, once read
        self.updating = updating
        self.measures = Measures(build)
        self.scopes = scopes
        self.skipped = set()
        # For each program, (document, its "Step N" sections: (N, the code lines they quote)).
        self.sections = {}
        self.anchors = {}  # for each program, its Step sections' anchors, by their numbers
        self.records = {}  # the records of the programs' runs, by name
        self.others = {}  # the other builds of this tree, by their C++ library
        self.unmade = {}  # why this build made no part of a program's record, by its name
        self.shared = set()  # what a measure failed with, which many figures may meet
        self.sources = Sources(self.measures)
        self.quoted = []  # (document, line, path, name) of each quotation of code
        # The paragraphs that tell code changed since they were read: (document, line) ->
        # [its first words, the lines of the quotations' markers], and what the update says.
        self.unread, self.toRead = {}, []

    def record(self, name):
        """The program's record as this build makes it: its own library's part from its run,
        the others' as they stand."""
        if name not in self.records:
            document = records.RecordDocument(name)
            self.records[name] = document
            if "build" in self.scopes and name in self.build.programs:
                self.makePart(document, name)
                for library in records.LIBRARIES:
                    kept = document.stood.get(library)
                    if isinstance(kept, dict) and document.record.get(library) is kept:
                        unmade(document, library, kept.get("made with", ""))
            # The view's code pane is made from the sources installed beside it, not from a copy.
            document.record.pop("sources", None)
        return self.records[name]

    def makePart(self, document, name):
        try:
            part = self.measures.recorded(name)
            library = self.ownLibrary()
            madeWith = records.madeWith(self.measures)
        except Unmeasurable as why:
            self.skipped.add(str(why))
            self.unmade[name] = why
            return
        except Problem as why:
            self.said(document, 1, why)
            self.unmade[name] = why
            return
        part = dict(records.stamp(self.measures), **part)
        self.heldToAllocations(document, name, part)
        stood = document.stood.get(library)
        if self.updating or not stood or stood.get("made with") == madeWith:
            document.record[library] = part
        elif records.projection(stood) != records.projection(part):
            ours, theirs = records.projection(stood), records.projection(part)
            index = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b),
                         min(len(ours), len(theirs)))
            shown = records.mainSteps(stood)[min(index, len(ours) - 1)] if ours else None
            document.problem(records.lineOfStep(document, library, shown),
                             "the %s part, made with %s, differs from this build's run, made "
                             "with %s, at a line of main and what it leaves: %s"
                             % (library, stood["made with"], madeWith,
                                "`%s`" % shown["code"] if shown else "its first"))
        else:
            self.skipped.add("the record's %s part was made with %s: this build, made with "
                             "%s, is held to main's lines and what each leaves"
                             % (library, stood["made with"], madeWith))

    def heldToAllocations(self, document, name, part):
        """A problem, at the program's ALLOCATIONS, where its run makes another count: the tests
        hold the program to that count, and the documents write the run's."""
        declared = self.build.program(name).allocations
        if not part["steps"] or not declared.isdigit():
            return
        counted = part["steps"][-1]["allocations"]
        if counted != int(declared):
            self.said(document, 1, Problem(
                "%s makes %d allocations in its run, and its ALLOCATIONS here declares %s, which "
                "the tests hold it to: where the change is meant, write %d here, then %s"
                % (name, counted, declared, counted, self.build.command()),
                where=self.build.declaration(name)))

    def otherBuild(self, library):
        """The build of this tree beside this one whose programs link that library (build/libcxx
        beside build/dev), brought up to date; where there is none, the library's preset
        configured and built (cmake --preset libcxx). A part of another library is made by a
        build that has it. A build that fails to configure or build is a Problem."""
        if library not in self.others:
            try:
                self.others[library] = self.libraryBuild(library)
            except Problem as why:
                self.others[library] = why  # met once: the next part needs no second try
        if isinstance(self.others[library], Problem):
            raise self.others[library]
        return self.others[library]

    def libraryBuild(self, library):
        preset = BUILDS[library]
        made = SOURCE / "build" / preset
        ours = Path(self.build.fact("source-dir") or SOURCE).resolve()
        folders = [made] + sorted(self.build.folder.parent.iterdir())
        for folder in dict.fromkeys(f.resolve() for f in folders):
            if folder == self.build.folder or not (folder / "build.tsv").is_file():
                continue
            try:
                other = Build(folder)
            except Unreadable as why:
                raise Problem("the build %s, beside this one, cannot be read: %s"
                              % (os.path.relpath(folder), why)) from None
            # One of another tree, or one that cannot record a run, is no build of a part.
            if Path(other.fact("source-dir") or folder).resolve() != ours or \
                    other.fact("gdb-problem") or other.emulator:
                continue
            # Its library first, from its small program of facts, then all of it.
            built(folder, ["--target", "buildFacts"])
            if Measures(other).buildFacts().get("library") == library:
                return self.readied(library, folder)
        if ours != SOURCE:
            raise Problem("no build beside %s has %s, and it is a build of %s, not of this "
                          "tree: make one there (cmake --preset %s)"
                          % (os.path.relpath(self.build.folder), library, ours, preset))
        # None has it: the preset makes one, as the maintainer would.
        print("documents: no build beside this one has %s: configuring and building %s "
              "(cmake --preset %s)" % (library, os.path.relpath(made), preset), flush=True)
        result = run(["cmake", "--preset", preset], check=False, cwd=SOURCE, timeout=600)
        if result.returncode != 0:
            raise Problem("cmake --preset %s, which makes %s for the %s part, failed:\n%s"
                          % (preset, os.path.relpath(made), library, said(result)))
        return self.readied(library, made)

    def readied(self, library, folder):
        """The measures of the build in folder, built whole, which must link the library."""
        built(folder, [])
        try:
            other = Build(folder)
            other.ready()
        except Unreadable as why:
            raise Problem("the build %s, made for the %s part: %s"
                          % (os.path.relpath(folder), library, why)) from None
        measures = Measures(other)
        if measures.buildFacts().get("library") != library:
            raise Problem("the build %s, made for the %s part, links %s"
                          % (os.path.relpath(folder), library,
                             measures.buildFacts().get("library")))
        return measures

    def unfit(self, part):
        """Why a part of the record cannot be used as it stands, or None."""
        if part is None:
            return "is not there yet"
        if part.get("recorder") != recorderVersion():
            return "was made by another %s" % RECORDER
        old = records.stale(part, records.sourcesOf(part["steps"]))
        if old is not None:
            return "was recorded from other sources: %s:%d was `%s`" % (old["file"], old["line"],
                                                                       old["code"])
        return None

    def part(self, name, library):
        """A library's part of the program's record, true to the sources as they are now."""
        document = self.record(name)
        own = self.ownLibrary()
        why = self.unfit(document.record.get(library))
        if why and self.updating and "build" in self.scopes and library != own:
            other = self.otherBuild(library)
            made = dict(records.stamp(other), **other.recorded(name))
            document.record[library] = made
            why = self.unfit(made)
        if library == own and name in self.unmade:
            raise self.unmade[name]  # what this build met when it recorded the run
        if why is None:
            return document.record[library]
        named = document.relative if document.path.exists() else "the record of %s's run" % name
        if library != own:
            fix = ("%s writes it anew, from a %s build beside this one, which it configures and "
                   "builds where there is none (cmake --preset %s)"
                   % (self.build.command(), library, BUILDS[library]))
        else:
            stood = document.record[library].get("made with") if library in document.record \
                else None
            fix = "the update of a build made with %s writes it anew" % stood if stood else \
                "%s writes it" % self.build.command()
        raise Problem("the %s part of %s %s: %s" % (library, named, why, fix))

    def numberSteps(self, name):
        """The text's Step of each line of main that runs, for the view to link the two."""
        document = self.record(name)
        try:
            numbers = self.stepNumbers(name, self.part(name, self.ownLibrary()))
            anchors = self.anchors.get(name, {})
            document.record["sections"] = [{"step": n, "anchor": anchors.get(n, "")}
                                           for n in numbers]
        except (Problem, Unmeasurable):
            pass  # said where the tables are made

    def ownLibrary(self):
        return self.measures.buildFacts()["library"]

    def measured(self, document, line, make):
        """make()'s value, or None where this build cannot measure it (said once per reason)."""
        try:
            return make()
        except Unmeasurable as why:
            self.skipped.add(str(why))
            return None
        except Problem as why:
            self.said(document, line, why)
            return None

    def said(self, document, line, why):
        """A Problem said at the document's line, or at the place it names to edit; said once
        where many figures meet it."""
        text = str(why) or repr(why)
        if why.where:
            document.problems.append("%s: %s" % (why.where, text))
        else:
            document.problem(line, text)
        self.shared.add(text)

    # Markdown

    def markdown(self, relative):
        document = Document(relative)
        if not document.text.strip():
            document.problem(1, "an empty document")
            return document
        try:
            blocks = parsedMarkdown(document.text, relative)
        except Problem as why:
            document.problem(1, str(why))
            return document
        unclosed(document, blocks)
        self.parts = parts = {}  # for each program, (the line of its first part, its parts' text)
        marked = []
        marks = markersOf(blocks)
        self.blocks = blocks
        if "tree" in self.scopes:
            self.sources.ask([QUOTATION.fullmatch(m).groups()[:2] for m, _, _ in marks
                              if QUOTATION.fullmatch(m) and QUOTATION.fullmatch(m).group(2)])
        for name, sections in stepSections(blocks).items():
            self.sections[name] = (document, sections)
        self.anchors.update(stepAnchors(blocks))
        for marker, node, block in marks:
            self.marked(document, marker, node, block)
            marked.append(block)
        self.told(document)
        if "tree" in self.scopes:
            self.anchored(document, blocks)
        spans = []  # the places of the words each figure's marker covers

        def visit(nodes, index):
            node = nodes[index]
            if node.kind == "RawInline" and node.content[1].startswith(markers.NUMBERS):
                spans.append(self.figure(document, nodes, index))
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
                self.uncounted(document, blocks, spans, marked)
            self.unmarkedRuns(document, blocks, marked)
        if "build" in self.scopes:
            self.standardFlags(document, blocks)
        if "tree" in self.scopes:
            for number, message in brokenLinks(anchors, targets, document.path.parent):
                document.problem(number, message)
        return document

    def marked(self, document, marker, node, block):
        """A marker's block, written by its kind's handler (markers.py): its kind found by one
        match against the table, then what follows it checked."""
        line = node.span[0] if node.span else 0
        found = markers.kindOf(marker, document.relative)
        if found is None:
            document.problem(line, "a marker this tool does not know: <!-- %s -->" % marker)
            return
        kind, found = found
        if kind.follows == markers.NUMBER:
            document.problem(line, "a figure's marker stands after its number, not alone")
            return
        if not followed(document, node, block,
                        "Table" if kind.follows == markers.TABLE else "CodeBlock"):
            return
        name = found.groupdict().get("program")
        if name is not None and name not in self.build.programs:
            document.problem(line, "no program %s in this build: %s" % (name, marker))
        elif kind.scope == markers.BOTH or kind.scope in self.scopes:
            getattr(self, kind.handler.partition(".")[2])(document, node, block, found)

    def output(self, document, node, block, found):
        fenced(document, node, block, self.measures.expected(found["program"]))

    def outputInPart(self, document, node, block, found):
        # The parts, in order, are the whole text: each takes as many of its lines as it has now.
        name, line = found["program"], node.span[0]
        part = block.content[1] + "\n"
        first, shown = self.parts.get(name, (line, ""))
        self.parts[name] = (first, shown + part)
        lines = self.measures.expected(name).splitlines(keepends=True)
        start = shown.count("\n")
        fenced(document, node, block, "".join(lines[start:start + part.count("\n")]))

    def errorIntoFullDisk(self, document, node, block, found):
        text = self.measured(document, node.span[0],
                             lambda: self.measures.errorIntoFullDisk(found["program"]))
        if text is not None:
            fenced(document, node, block, text)

    def strace(self, document, node, block, found):
        text = self.measured(document, node.span[0],
                             lambda: self.measures.straceIntoAFile(found["program"]))
        if text is not None:
            fenced(document, node, block, text)

    def badAlloc(self, document, node, block, found):
        line = node.span[0]
        qualifiers = [q.strip() for q in found["qualifiers"].split(",") if q.strip()]
        if self.measured(document, line, lambda: self.measures.qualifies(qualifiers)):
            text = self.measured(document, line, self.measures.badAllocMessage)
            if text is not None:
                fenced(document, node, block, text)

    def figureTable(self, document, node, block, found):
        self.table(document, node, block, tableRows(block)[0], figures.table())

    def markerTable(self, document, node, block, found):
        self.table(document, node, block, tableRows(block)[0], markers.table())

    def code(self, document, node, block, found):
        line = node.span[0]
        marker = found.string
        path, name, read = found.groups()
        if not name:
            document.problem(line, "a quotation that does not name what it quotes: <!-- code "
                             "from %s: NAME -->, NAME a function as C++ names it (main, "
                             "MyRobot::getRobotName), class X, A to B, main, step N or line "
                             "TEXT" % path)
            return
        source = SOURCE / path
        if not source.is_file():
            document.problem(line, "no source %s" % path)
            return
        try:
            first, last = self.sources.region(path, name)
        except Problem as why:
            document.problem(line, str(why))
            return
        taken = source.read_text().splitlines()[first:last + 1]
        if all(commentStart(l) == len(l) for l in (block.content[1] + "\n").splitlines()):
            # The source's comments speak to its readers; a quotation without them stays so.
            taken = [l[:commentStart(l)].rstrip() for l in taken
                     if not l.strip().startswith("//")]
        margin = min((len(l) - len(l.lstrip()) for l in taken if l.strip()), default=0)
        made = "\n".join(l[margin:] for l in taken) + "\n"
        self.quoted.append((document, line, path, name))
        fenced(document, node, block, made)
        now = digest(made)
        if read is None:
            # The first time: its prose is taken as read.
            stood = document.lines[line - 1]
            document.replaceLines(line, line, [stood.replace(
                "<!-- %s -->" % marker, "<!-- code from %s: %s; read %s -->" % (path, name, now))])
        elif read != now:
            if not self.updating:
                document.problem(line, "the code quoted here changed since its prose was read "
                                 "(read %s, now %s): read what tells it, then mark it read: "
                                 "python3 tools/documents read %s:%d"
                                 % (read, now, document.relative, line))
            # Each paragraph once, with every quotation it tells that changed.
            for at, excerpt in paragraphsOf(self.blocks, line):
                self.unread.setdefault((document, at), [excerpt, []])[1].append(line)

    def told(self, document):
        """What the update says, and the check holds as a problem, of each paragraph of the
        document that tells code changed since it was read."""
        for (where, at), (excerpt, quotations) in sorted(
                ((k, v) for k, v in self.unread.items() if k[0] is document),
                key=lambda item: item[0][1]):
            said = "%s tells code that changed; read it, then mark it read: python3 " \
                "tools/documents read %s" % (excerpt, " ".join(
                    "%s:%d" % (document.relative, m) for m in quotations))
            if self.updating:
                self.toRead.append("%s:%d: %s" % (document.relative, at, said))
            else:
                document.problem(at, said)

    def packages(self, document, node, block, found):
        group = found["group"]
        groups = {entry[0]: entry[1].split() for entry in listEntries("tools/packages.txt", 2)}
        if group not in groups:
            document.problem(node.span[0], "no group %s in tools/packages.txt" % group)
            return
        text = block.content[1] + "\n"
        found = re.search(r"apt-get install -y [^\n]*\n?$", text)
        if not found:
            document.problem(node.span[0], "no apt-get install -y at the end of:\n" + text)
            return
        # The document's first install line updates apt's lists first, which a fresh machine or
        # an empty container has none of; those after it need not.
        document.installs += 1
        lines = text.splitlines(keepends=True)
        fenced(document, node, block, "".join(lines[:-1]) + "%ssudo apt-get install -y %s\n" % (
            "sudo apt-get update && " if document.installs == 1 else "", " ".join(groups[group])))

    def listed(self, document, node, block, found):
        name = found.string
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

    def costs(self, document, node, block, found):
        """The benchmark's table of what a run costs, and the line under it that says what it
        was measured with. The check holds the writes and allocations exactly, and the
        instructions and their ratio to /bin/true's within 2%, as the README says; a run with
        another compiler, C library or processor leaves them as they stand."""
        line = node.span[0]
        heading, body = tableRows(block)
        under = node.span[0] + 4 + len(body)  # the marker, the table, an empty line
        if under > len(document.lines) or \
                not document.lines[under - 1].startswith("Measured on "):
            document.problem(line, "the costs' table is not followed by its line "
                             "\"Measured on ...\"")
            return
        document.written.add(under)
        if self.bench:
            self.benchCosts(document, node, block, under)
            return
        self.skipped.add("the README's instructions of a run are written from the "
                         "benchmark's figures (bench/run.sh, then --bench "
                         "build/bench/figures.tsv); its writes and allocations are the "
                         "record's")
        if "build" not in self.scopes or \
                self.measured(document, line, self.ownLibrary) != "libstdc++":
            return
        rows = []
        for row in body:
            row = list(row)
            for column, what in ((4, "writes"), (5, "allocations")):
                value = self.measured(document, line, lambda: self.figureOf(what, row[0]))
                if value is not None:
                    row[column] = str(value)
            rows.append(row)
        self.table(document, node, block, heading, rows)

    def benchCosts(self, document, node, block, under):
        """The costs' table and its line under it (at line `under`) from the benchmark's
        figures: measured on another machine, the instructions and their ratio stand as they
        are; the writes and allocations are the program's on any, and are held exactly."""
        heading, body = tableRows(block)
        measured = {f[1]: f[2] for f in self.benchLines() if f[0] == "measured"}
        runs = [f[1:] for f in self.benchLines() if f[0] == "run"]
        said = "Measured on %s with %s, %s, on %s." % (
            measured["date"], measured["compiler"], measured["libc"], measured["architecture"])
        stood = document.lines[under - 1].rstrip("\n")
        if not re.fullmatch(r"Measured on \d{4}-\d\d-\d\d with [^,]+, [^,]+, on \S+\.", stood):
            document.problem(under, "the costs' line is not the tool's: \"Measured on DATE with "
                             "COMPILER, C LIBRARY, on ARCHITECTURE.\"")
            return
        elsewhere = not self.updating and \
            stood.partition(" with ")[2] != said.partition(" with ")[2]
        if elsewhere:
            self.skipped.add("the README's costs of a run were measured %s, not %s: their "
                             "instructions stand as they are"
                             % (stood.partition(" with ")[2], said.partition(" with ")[2]))
        kept = {(row[0], row[1]): row for row in body}
        rows = [self.costsRow(run, kept, elsewhere) for run in runs]
        self.table(document, node, block, heading, rows)
        if self.updating:
            document.replaceLines(under, under, [said + "\n"])

    def costsRow(self, run, kept, elsewhere):
        """A row of the costs' table from a run of the benchmark's; its instructions and their
        ratio as they stood (kept, by program and build) where measured elsewhere, or where a
        check finds them near."""
        program, build, instructions, times, writes, allocations = run
        build = {"dev": "developer"}.get(build, build)
        row = [program, build, grouped(significant(int(instructions), 3)),
               "%.2g" % float(times), writes, allocations]
        old = kept.get((program, build))
        if old and elsewhere:
            row[2:4] = old[2:4]
        elif old and not self.updating:
            for column, exact in ((2, int(instructions)), (3, float(times))):
                if near(old[column], exact):
                    row[column] = old[column]
        return row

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

    def state(self, document, node, block, found):
        """A table of state, a row a line of main, from the record's parts: each heading's
        cells from the part it names, or from this build's library's."""
        name = found["program"]
        line = node.span[0]
        heading, _ = tableRows(block)
        wanted = {library for title in heading
                  for library in title.rpartition(", ")[2].split(" / ")} & set(records.LIBRARIES)
        own = self.measured(document, line, self.ownLibrary)
        if own is None:
            return
        parts = {}
        for library in wanted | {own}:
            parts[library] = self.measured(document, line, lambda l=library: self.part(name, l))
            if parts[library] is None:
                return
        made = {library: records.rows(part) for library, part in parts.items()}
        lines = [(before["file"], before["line"], before["code"]) for before, _ in made[own]]
        for library, rows in made.items():
            other = [(before["file"], before["line"], before["code"]) for before, _ in rows]
            if other != lines:
                document.problem(line, "the %s and %s parts of %s's record run other lines of "
                                 "main: write both anew" % (own, library, name))
                return
        steps = self.measured(document, line, lambda: self.stepNumbers(name, parts[own]))
        if steps is None:
            return
        rows = []
        for index, (before, _) in enumerate(made[own]):
            row = []
            for title in heading:
                if title == "Step":
                    row.append(str(steps[index]))
                    continue
                what, _, of = title.rpartition(", ")
                libraries = of.split(" / ")
                if not what or not set(libraries) <= set(records.LIBRARIES):
                    what, libraries = title, [own]
                cells = []
                for library in libraries:
                    earlier, shown = made[library][index]
                    sizes = records.sizesOf(parts[library])
                    cells.append(stateCell(what, before["code"], records.figures(shown, sizes),
                                           records.figures(earlier, sizes)))
                row.append(joined(cells))
            rows.append(row)
        self.table(document, node, block, heading, rows)

    def stepNumbers(self, name, part):
        """The Step of each line of main that runs: that of the anchor in the source whose
        region holds it."""
        if name not in self.sections:
            raise Problem("no \"Step N\" section of %s in the documents" % name)
        files = sorted({step["file"] for step in records.mainSteps(part)})
        return records.numbered(part, {path: self.sources.steps(path, "main") for path in files},
                                name)

    def anchored(self, document, blocks):
        """Each anchor of a function whose steps the document quotes holds the words of its
        program's "Step N" heading, and each is a heading's: so that the source and the text
        cannot drift apart."""
        parts = [(b.span[0], program) for b, program in partsOf(blocks)]
        seen = set()
        for where, line, path, name in self.quoted:
            if where is not document:
                continue
            program = next((p for at, p in reversed(parts) if at < line), None)
            for function in [found.group(1) for found in
                             (re.fullmatch(r"(.+), step \d+", n.strip()) for n in name.split(" to "))
                             if found]:
                if (program, path, function) in seen or program not in self.sections:
                    continue
                seen.add((program, path, function))
                headings = {n: (words, at) for n, words, at in self.sections[program][1]}
                try:
                    anchors = self.sources.anchors(path, function)
                except Problem:
                    continue  # said where the quotation names it
                for at, number, words in anchors:
                    if number not in headings:
                        document.problem(line, "%s:%d `// %s` begins a step that %s's part has "
                                         "no heading of: \"### %s\"" % (path, at + 1, words,
                                                                        program, words))
                    elif headings[number][0] != words:
                        document.problem(headings[number][1], "the heading \"%s\" is not the "
                                         "words of its anchor, %s:%d `// %s`: make them one"
                                         % (headings[number][0], path, at + 1, words))

    # Figures

    def figure(self, document, nodes, index):
        """Rewrites the number before a figure's marker as this build measures it, or as the
        source named by a "set in" marker sets it; a "stands" marker keeps the reader's own
        number, for its reason. Returns the places of the words the marker covers."""
        marker = nodes[index]
        line = marker.span[0] if marker.span else 0
        words = wordsBefore(nodes, index)
        shown = "".join(w.content for w in words)
        span = (words[0].span[0], words[0].span[1], words[-1].span[2], words[-1].span[3]) \
            if words else None
        if span and document.at(span) != shown:
            document.problem(line, "pandoc's place of %r is not where it stands" % shown)
            return [w.span for w in words]
        said = marker.content[1][len("<!-- "):-len(" -->")]
        if said == QUOTIENT:
            quotient(document, line, nodes, index, shown)
        value = self.numberOf(document, line, said, shown)
        last = re.fullmatch(r"figure: allocations of (\S+) at step \d+", said)
        if last and value is not None and [w.strip(",.;:").lower() for w in wordsAfter(
                nodes, index + 1)][:3] in (["and", "last", "allocation"], ["and", "last"]):
            # "the fourth and last allocation": no allocation after that step.
            total = self.measured(document, line, lambda: self.figureOf("allocations",
                                                                        last.group(1)))
            if total is not None and total != value:
                document.problem(line, "the %s allocation is not the last: %s makes %s"
                                 % (written(value, "first"), last.group(1), total))
        if value is not None:
            document.replaceSpan(span, written(value, shown))
        return [w.span for w in words]

    def numberOf(self, document, line, marker, shown):
        """What the number `shown`, just before a marker (its words between <!-- and -->, or
        after a manual page's \\"), is to be: its value, or None to leave it as it stands.
        A problem of the document where the marker cannot be read or the number is none."""
        kind, found = markers.numberKind(marker) or (None, None)
        stands, setIn = kind is markers.STANDS, kind is markers.SET_IN
        if kind is None:
            document.problem(line, "a figure's marker this tool cannot read: <!-- %s -->" % marker)
            return None
        if stands:
            if not found["reason"].strip():
                document.problem(line, "a number kept as it stands says why: "
                                 "<!-- stands: REASON -->")
            elif not re.search(r"\d", shown) and not counting(shown):
                document.problem(line, "no number just before <!-- %s -->" % marker)
            return None
        if not (re.fullmatch(r"\d{1,3}(,\d{3})*%?|\d+(\.\d+)+|C\+\+\d\d", shown) or
                shown.lower() in WORDS + ORDINALS or shown.lower() in TIMES):
            document.problem(line, "no number just before the figure <!-- %s -->" % marker)
            return None
        if setIn:
            if "tree" not in self.scopes:
                return None
            return self.measured(document, line, lambda: setting(found["path"], found["words"]))
        return self.figureNamed(document, line, marker, found, shown)

    def figureNamed(self, document, line, marker, found, shown):
        """The value of a figure marker's WHAT[ of P][ at step N][, QUALIFIER]..., or None."""
        what, name, step = found["what"], found["program"] or "", found["step"]
        qualifiers = [q.strip() for q in (found["qualifiers"] or "").split(",") if q.strip()]
        bounds = [q for q in qualifiers if re.fullmatch(r"below (C\+\+)?\d+", q)]
        if bounds:
            return self.bounded(document, line, marker, what, bounds, shown)
        # The benchmark's figures are made where its figures are given, in either scope.
        if figures.scopeOf(what) not in self.scopes or not self.measured(
                document, line, lambda: self.measures.qualifies(qualifiers)):
            return None
        if step:
            return self.measured(document, line, lambda: self.atStep(document, what, name, step))
        if what.startswith("bench "):
            return self.measured(document, line, lambda: self.benchFigure(what, shown))
        return self.measured(document, line, lambda: self.figureOf(what, name))

    def bounded(self, document, line, marker, what, bounds, shown):
        """A figure qualified "below N": the sentence holds only where the figure is below N
        (C++17, which the project is built as, before C++20, which brought what the sentence
        does without). Where the build makes it N or more, the words no longer hold, and the
        tool says so. The figure's value, as the marker without its bounds gives it."""
        value = self.numberOf(document, line, marker.replace(", " + ", ".join(bounds), ""),
                              shown)
        for bound in bounds:
            limit = int(re.sub(r"\D", "", bound.partition(" ")[2]))
            if isinstance(value, int) and value >= limit:
                document.problem(line, "this sentence holds where %s is %s, and this build "
                                 "makes it %s: rewrite the sentence" % (what, bound, value))
        return value

    def benchLines(self):
        """The benchmark's figures.tsv, each line its fields: read once."""
        if self.benchRead is None:
            self.benchRead = [l.split("\t") for l in Path(self.bench).read_text().splitlines()]
        return self.benchRead

    def benchFigure(self, what, shown):
        """A figure of the benchmark's (bench/run.sh), from its figures.tsv: to as many digits
        as the document gives it (550, 22,000), and kept as it stands within TOLERANCE per cent
        where the check is not an update, as the instructions change a little with the
        processor."""
        if not self.bench:
            raise Unmeasurable("the benchmark's figures are written from its run (bench/run.sh, "
                               "then --bench build/bench/figures.tsv)")
        wanted = what[len("bench "):]
        lines = self.benchLines()
        # A figure by its name, or a run's instructions by its build and program.
        found = [f[2] for f in lines if f[:2] == ["figure", wanted]] + \
            [f[3] for f in lines if f[0] == "run" and "%s %s" % (f[2], f[1]) == wanted]
        if not found:
            raise Problem("the benchmark measures no %s (bench/run.sh writes its figures)"
                          % wanted)
        if "." in found[0]:  # a version, as it is
            return found[0]
        value = int(found[0])
        digits = shown.replace(",", "")
        if wanted in COUNTS:
            return value
        if not self.updating and digits.isdigit() and near(shown, value):
            return int(digits)
        kept = len(digits.rstrip("0")) if digits.isdigit() else 3
        return significant(value, max(kept, 2))

    def figureOf(self, what, name):
        """A figure of the program's whole run (figures.py names each one)."""
        return figures.measure(self, what, name)

    def atStep(self, document, what, name, step):
        """What the record shows of the program after the last line of a step: the lines of
        main that the walkthrough's "Step N" section quotes."""
        part = self.part(name, self.ownLibrary())
        numbers = self.stepNumbers(name, part)
        found = [i for i, n in enumerate(numbers) if n == int(step)]
        if not found:
            raise Problem("step %s of %s's main holds no line that runs" % (step, name))
        _, after = records.rows(part)[found[-1]]
        figures = records.figures(after, records.sizesOf(part))
        if what not in figures or not isinstance(figures[what], int):
            raise Problem("the record has no count %s after a line of %s" % (what, name))
        return figures[what]

    def programTexts(self):
        """Each program's text, a line an entry."""
        return {name: self.measures.expected(name).splitlines()
                for name, program in self.build.programs.items() if program.kind == "program"}

    def unmarkedRuns(self, document, blocks, marked):
        """A problem for each fenced block without a marker that shows what the tool writes
        elsewhere: a program's output (every line of it a line the program prints), strace's
        view of a run, the error line of a program or the C++ runtime's message."""
        texts = self.programTexts()
        taken = {id(b) for b in marked}

        def visit(nodes, index):
            node = nodes[index]
            if node.kind != "CodeBlock" or id(node) in taken or not node.span:
                return
            why = shownRun(node.content[1].splitlines(), texts)
            if why:
                document.problem(node.span[0], "a block of %s without the marker that writes it"
                                 % why)
        walk(blocks, visit)

    def standardFlags(self, document, blocks):
        """A problem for each command in the documents' code that builds as another C++ than
        the one this build is built as (g++ -std=c++17, where the build makes C++20)."""
        standard = self.measured(document, 0, lambda: self.figureOf("C++ standard", ""))
        if not isinstance(standard, int):
            return

        def visit(nodes, index):
            node = nodes[index]
            if node.kind not in ("Code", "CodeBlock") or not node.span:
                return
            for flag in re.findall(r"-std=(?:c|gnu)\+\+(\w+)", node.content[1]):
                if flag != "%02d" % standard:
                    document.problem(node.span[0], "-std=c++%s, where the project is built as "
                                     "C++%02d: write the build's standard" % (flag, standard))
        walk(blocks, visit)

    def uncounted(self, document, blocks, figures, marked):
        """Every numeral of the prose that no tool writes, and that is not of the few kinds of
        number that are no figure (noFigure); the blocks after markers are the tool's."""
        covered = {span for places in figures for span in places}

        rules = dict(listEntries("docs/guidelines.txt", 2))
        linked = set()  # the words of links and headings

        def visit(nodes, index):
            # A word: Str nodes with nothing between them ("4", ",", "096"; "64", "-", "bit").
            node = nodes[index]
            if node.kind == "Link" and node.content[2][0].startswith(GUIDELINES + "#"):
                words = plain(children(node)[0])
                anchor = node.content[2][0].partition("#")[2]
                if rules.get(words) != anchor:
                    document.problem(node.span[0] if node.span else 0,
                                     "a link to the Guidelines' #%s whose words, %s, are not "
                                     "the ID that docs/guidelines.txt gives it (%s)"
                                     % (anchor, words, next((i for i, a in rules.items()
                                                             if a == anchor), "none")))
                covered.update(n.span for n in children(node)[0])
                return
            if node.kind in ("Link", "Header"):
                linked.update(n.span for n in children(node)[0])
            if node.kind == "Str" and node.span not in linked and \
                    node.content.lstrip("(").lower() == "step" and \
                    re.fullmatch(r"\d+(?:'s)?[,.;:)]*", "".join(wordsAfter(nodes, index + 1, 1))):
                document.problem(node.span[0] if node.span else 0,
                                 "a Step named in words that link to none: link them to the "
                                 "Step's section, [step N](#step-N-...)")
            if node.kind == "Link" and node.content[2][0].startswith("#"):
                # A link to a Step names the step its anchor is: [step 4](#step-4-...).
                named = re.fullmatch(r"[Ss]tep (\d+)(?:'s)?", plain(children(node)[0]))
                anchor = re.match(r"#step-(\d+)-", node.content[2][0])
                if (named or anchor) and not (named and anchor and
                                              named.group(1) == anchor.group(1)):
                    document.problem(node.span[0] if node.span else 0,
                                     "a link whose words, %s, are not the Step its anchor is "
                                     "(%s)" % (plain(children(node)[0]), node.content[2][0]))
            if node.kind != "Str" or (index > 0 and nodes[index - 1].kind == "Str"):
                return
            end = index
            while end + 1 < len(nodes) and nodes[end + 1].kind == "Str":
                end += 1
            word = "".join(n.content for n in nodes[index:end + 1])
            if any(n.span in covered for n in nodes[index:end + 1]) or \
                    node.span and node.span[0] in document.written:
                return
            before = [n.content for n in nodes[max(0, index - 6):index] if n.kind == "Str"]
            after = wordsAfter(nodes, end + 1)
            if countsAllocations(word, after) and not (
                    word.lower() == "last" and before[-1:] == ["and"] and
                    any(n.span in covered for n in nodes[max(0, index - 6):index - 2])):
                document.problem(node.span[0] if node.span else 0,
                                 "%r is an ordinal of the program's allocations that no tool "
                                 "writes: mark it as a figure at its step" % word)
            elif unwritten(word, before):
                document.problem(node.span[0] if node.span else 0,
                                 "%r is a figure that no tool writes: mark it, or say it in "
                                 "words that are no figure (after: %s)" % (word, " ".join(before)))
        # A table after a marker is written whole by this tool; any other is the reader's, and
        # its cells are prose.
        walk([b for b in blocks if not (b.kind == "Table" and any(b is m for m in marked))],
             visit)


def unmade(document, library, madeWith):
    """A problem where a part kept as it stands names a maker that no build is: each library
    is the one of its own compiler's version (libstdc++ 12 is GCC 12's, libc++ 14 clang 14's)."""
    found = re.match(r"(libstdc\+\+|libc\+\+) (\d+), (GNU|Clang) (\d+), ", madeWith)
    if found and {"libstdc++": "GNU", "libc++": "Clang"}[found.group(1)] == found.group(3) and \
            found.group(2) != found.group(4):
        start = records.lineOfStep(document, library, None)
        line = next((i + 1 for i in range(start - 1, len(document.lines))
                     if document.lines[i].lstrip().startswith('"made with"')), start)
        document.problem(line, "the %s part says it was made with %s, which no build is: %s %s "
                         "is %s %s's library" % (library, madeWith, found.group(1),
                                                 found.group(2), found.group(3), found.group(2)))


def shownRun(lines, texts):
    """What lines without a marker show that the tool writes where a marker is, in words, or
    None: a program's output (every line one it prints; texts: each program's lines), strace's
    view of a run, a program's error line or the C++ runtime's message."""
    lines = [l for l in lines if l.strip()]
    printed = [name for name, text in texts.items() if lines and all(l in text for l in lines)]
    if printed:
        return "%s's output" % printed[0]
    if any(l.startswith(("write(1, ", "+++ exited with")) for l in lines):
        return "strace's view of a run"
    if any(re.match(r"\w+: write error", l) for l in lines):
        return "a program's error line"
    if any(re.search(r"(uncaught exception of type|after throwing an instance of) '?std::", l)
           for l in lines):
        return "the C++ runtime's message"
    return None


def unclosed(document, blocks):
    """A problem for each fenced block that is never closed, which pandoc runs on to the end
    of the document: its last line is no fence."""
    def visit(nodes, index):
        node = nodes[index]
        if node.kind != "CodeBlock" or not node.span:
            return
        first, last = node.span[0], node.span[2] - (1 if node.span[3] == 1 else 0)
        fences = [document.lines[n - 1].strip()[:3] if 0 < n <= len(document.lines) else ""
                  for n in (first, last)]
        if fences[0] in ("```", "~~~") and (last == first or fences[1] != fences[0]):
            document.problem(first, "a fenced block that is never closed: it runs on to the "
                             "end of the document")
    walk(blocks, visit)


def significant(number, digits):
    """The number rounded to that many significant digits."""
    return int(round(number, digits - len(str(abs(number))))) if number else 0


def unwrittenIn(words, before, covered=None):
    """The words of a line of plain prose that are figures no tool writes, but the one at index
    `covered` (a marked number); `before`, the words before the line, grows by the line's."""
    found = [w for i, w in enumerate(words)
             if i != covered and unwritten(w, (before + words[:i])[-6:])]
    before.extend(words)
    return found


def unwritten(word, before):
    """Whether a word, after those before it, is a figure that a tool should have written: a
    numeral or a counting word that is no figure of the few kinds noFigure knows."""
    if re.fullmatch(r"\(?\"[^\"]+\"[,;.:)]*", word):  # a word named, not used: "three"
        return False
    return bool(re.search(r"\d", word) or counting(word)) and not noFigure(word, before)


def wordsAfter(nodes, index, count=3):
    """The prose's next words from a node on, each of the Str nodes with nothing between them
    ("program", "'", "s")."""
    words, joined = [], False
    for node in nodes[index:]:
        if node.kind == "Str":
            if joined:
                words[-1] += node.content
            else:
                words.append(node.content)
            joined = True
        elif node.kind in ("Space", "SoftBreak"):
            if len(words) >= count:
                break
            joined = False
        else:
            break
    return words[:count]


def countsAllocations(word, after):
    """Whether a word is an ordinal that tells which of the program's allocations one is: "the
    first of the program's four allocations", "the third allocation", "the second-last"; "last"
    only after the marked ordinal that makes it so ("the fourth and last allocation")."""
    word = word.strip(".,;:!?\"'*()").lower()
    after = [w.strip(".,;:!?\"'*()").lower() for w in after]
    ordinal = word in ORDINALS or word == "last" or word.endswith("-last") or \
        word == "penultimate"
    return ordinal and (after[:1] in (["allocation"], ["allocations"]) or
                        after[:2] == ["of", "the"] and after[2:3] == ["program's"])


def counting(word):
    """Whether a word of the prose is a number word that counts something ("three", "twice")."""
    return re.sub(r"'s$", "", word.strip(".,;:!?\"'*()")).lower() in COUNTING


def noFigure(word, before):
    """Whether a numeral of the prose is of the few kinds that are no figure: a manual's
    section, a word size, a name (HAL9000, s390x, UTF-8), a step's or a line's number, a tool's
    version or a Debian release's. A library's version, the language's, an exit status, a
    descriptor and a Guidelines rule are facts, each written or checked like a figure."""
    word = re.sub(r"'s$", "", word.strip(".,;:!?\"'*"))
    if re.fullmatch(r"\([^()]*[^()\d][^()]*\)", word):  # (x86), not a manual's (2)
        word = word[1:-1]
    if word.startswith("(") and word.count("(") > word.count(")"):
        word = word[1:]
    if word.endswith(")") and word.count(")") > word.count("("):
        word = word[:-1]
    previous = before[-1].lower() if before else ""
    return bool(
        re.fullmatch(r"[a-z_]*\(\d\)", word)  # write(2), (2)
        or re.fullmatch(r"(32|64)-bit|x86(-64|_64)?|[A-Za-z][\w.+-]*\d[\w.+-]*", word)
        and not re.fullmatch(r"C\+\+\d+|[A-Z][A-Za-z]*\.([a-z]+\.)?\d+", word)
        and re.search(r"[A-Za-z]", word) and not re.fullmatch(r"[\d-]+[A-Za-z]?", word)
        or (re.fullmatch(r"\d+(\.\d+)*", word) and previous in
            ("gcc", "clang", "debian", "version", "llvm", "binutils", "reprotest", "mmdebstrap",
             "bubblewrap", "gdb", "valgrind", "cmake", "pandoc", "chromium", "qemu"))
        or (re.fullmatch(r"\d+", word) and previous in
            ("step", "steps", "and", "or", "line", "lines", "entry", "section")))


# The benchmark's figures that count calls, the same on any processor: held exactly.
COUNTS = {"resolver calls"}

# How near, in per cent, a count of instructions must stay to the benchmark's to stand as the
# document writes it: they change a little with the processor.
TOLERANCE = 2

def near(shown, exact):
    """Whether a number as a document shows it (1,860,000; 0.66) is within TOLERANCE per cent of
    the count measured."""
    try:
        return abs(float(shown.replace(",", "")) - exact) <= TOLERANCE / 100 * exact
    except ValueError:
        return False


def wordsBefore(nodes, index):
    """The number's words before a marker: the Str nodes just before it (and before any marker
    just before it), with no space between them."""
    at = index - 1
    while at >= 0 and nodes[at].kind == "RawInline" and nodes[at].content[1].startswith(markers.NUMBERS):
        at -= 1
    words = []
    while at >= 0 and nodes[at].kind == "Str" and re.fullmatch(r"[\d,.]+%?|%|[A-Za-z]+|\D*\d\S*",
                                                               nodes[at].content):
        words.insert(0, nodes[at])
        if not re.fullmatch(r"[\d,.]+|%", nodes[at].content):
            break
        at -= 1
    while words and words[0].content in (",", "."):
        words.pop(0)
    return words


# The reason of a number kept as it stands that the tool holds it to: the quotient of the two
# numbers marked after it in its sentence, to as many digits as it is written with.
QUOTIENT = "stands: the two figures after it, divided"


def quotient(document, line, nodes, index, shown):
    """A problem where a number said to be the quotient of the two marked after it is not."""
    after = [i for i in range(index + 1, len(nodes)) if nodes[i].kind == "RawInline" and
             nodes[i].content[1].startswith(markers.NUMBERS)][:2]
    numbers = ["".join(w.content for w in wordsBefore(nodes, i)).replace(",", "") for i in after]
    digits = shown.replace(",", "")
    if len(numbers) < 2 or not all(n.isdigit() for n in numbers + [digits]) or not int(numbers[1]):
        document.problem(line, "no two numbers marked after %s to divide" % shown)
        return
    wanted = significant(round(int(numbers[0]) / int(numbers[1])), len(digits.rstrip("0")) or 1)
    if int(digits) != wanted:
        document.problem(line, "%s is not %s divided by %s, which is about %s" % (
            shown, grouped(int(numbers[0])), grouped(int(numbers[1])), grouped(wanted)))


def setting(path, text):
    """The number that a source sets where it says `text`, {} standing for the number: the one
    value of each place that says it."""
    source = SOURCE / path
    if not source.is_file():
        raise Problem("no source %s" % path)
    pattern = r"\s+".join(re.escape(w) for w in text.split()).replace(re.escape("{}"),
                                                                     r"(\d+(?:\.\d+)?)")
    values = set(re.findall(pattern, source.read_text()))
    if len(values) != 1:
        raise Problem("%s says %s %s" % (path, "nowhere" if not values else
                                         "with several numbers (%s):" % ", ".join(sorted(values)),
                                         text))
    value = values.pop()
    # A mode or a umask (022), or a ratio (1.04), is written as the source writes it.
    return value if len(value) > 1 and value.startswith("0") or "." in value else int(value)


def written(value, shown):
    """The value as the document writes it: in words where it did, grouped digits otherwise; a
    version as it is, and a language's standard after its name."""
    if isinstance(value, str):
        return value
    if shown.endswith("%"):
        return grouped(value) + "%"
    if shown.startswith("C++"):
        return "C++%02d" % value
    lower = shown.lower()
    if lower in ORDINALS and value < len(ORDINALS):
        return ORDINALS[value].capitalize() if shown[0].isupper() else ORDINALS[value]
    if lower in WORDS or lower in TIMES:
        if lower in TIMES and value in TIMES.values():
            word = next(w for w, n in TIMES.items() if n == value)
        elif lower in WORDS and value < len(WORDS):
            word = WORDS[value]
        else:
            return grouped(value)
        return word.capitalize() if shown[0].isupper() else word
    return grouped(value)


def stateCell(title, code, figures, before):
    """The cell of a table of state under a heading (its library's name taken off), after a
    line, from the record: figures after it, and before it."""
    def bytesOf(count):
        return "%s byte%s" % (grouped(count), "" if count == 1 else "s")

    def ending(end):
        return next((str(v) for k, v in figures.items() if k.endswith(end)), "")

    def printed():
        # What the line adds to the output, written or waiting in the buffer.
        old = before["written"] + before["buffered"]
        new = figures["written"] + figures["buffered"]
        added = new[len(old):] if new.startswith(old) else new
        return " ".join("`%s`" % l for l in added.splitlines()) or "nothing"
    cells = {
        "After the line": lambda: "`%s`" % code,
        "Size": lambda: ending(".size"),
        "Capacity": lambda: ending(".capacity"),
        "Entries' block": lambda: bytesOf(int(ending(".block") or 0)),
        "On the heap": lambda: bytesOf(figures["heap"]),
        "Allocations so far": lambda: str(figures["allocations"]),
        "Output so far": lambda: " ".join("`%s`" % l for l in
                                          (figures["written"] + figures["buffered"]).splitlines())
        or "none",
        "Prints": printed,
        "In stdout's buffer": lambda: bytesOf(len(figures["buffered"].encode())),
        "Written": lambda: bytesOf(len(figures["written"].encode())),
        "Alive, and where": lambda: "; ".join("`%s` on the %s" % pair
                                              for pair in figures["alive"]) or "none",
    }
    if title not in cells:
        raise Problem("a heading of a table of state that this tool does not know: " + title)
    return cells[title]()


def joined(cells):
    """One cell of each library's, side by side: "96 / 72 bytes", or the one where they agree."""
    if len(set(cells)) == 1:
        return cells[0]
    units = {c.partition(" ")[2] for c in cells}
    if len(units) == 1 and all(c.partition(" ")[0].replace(",", "").isdigit() for c in cells):
        return " / ".join(c.partition(" ")[0] for c in cells) + " " + units.pop()
    return " / ".join(cells)


# The Guidelines' page, whose rules the documents cite by their IDs.
GUIDELINES = "https://isocpp.github.io/CppCoreGuidelines/CppCoreGuidelines"

# The preset that makes a build of each library, in build/PRESET, for an update to find it
# or make it.
BUILDS = {"libstdc++": "dev", "libc++": "libcxx"}


def built(folder, targets):
    """cmake --build of the folder (of those targets), or a Problem naming it with its error."""
    command = ["cmake", "--build", str(folder)] + targets
    result = run(command, check=False, timeout=1800)
    if result.returncode != 0:
        raise Problem("cmake --build %s%s failed:\n%s"
                      % (os.path.relpath(folder), "".join(" " + t for t in targets),
                         said(result)))


def said(result):
    """The last lines a command wrote, its standard output's and error's: ninja puts a
    compiler's errors on its standard output."""
    lines = (result.stdout.decode(errors="replace") +
             result.stderr.decode(errors="replace")).splitlines()
    return "\n".join(lines[-40:])


def plain(inlines):
    """The words of a heading."""
    words = []
    for node in inlines:
        if node.kind == "Str":
            words.append(node.content)
        elif node.kind == "Space":
            words.append(" ")
        elif node.kind == "Code":
            words.append(node.content[1])
    return "".join(words)


def markRead(place):
    """Marks a quotation's prose read: its marker (at FILE:LINE) takes the digest of the code
    its block holds now, as the update wrote it. Unreadable where no quotation stands there."""
    relative, _, line = place.rpartition(":")
    if not relative or not line.isdigit():
        raise Unreadable("%s: not FILE:LINE, a quotation's marker" % place)
    document = Document(relative)
    number = int(line)
    found = next(((marker, block) for marker, node, block in
                  markersOf(parsedMarkdown(document.text, relative))
                  if node.span and node.span[0] == number and marker.startswith("code from ")),
                 None)
    quotation = QUOTATION.fullmatch(found[0]) if found else None
    if not quotation or not quotation.group(2) or found[1] is None or \
            found[1].kind != "CodeBlock":
        raise Unreadable("%s: no quotation's marker <!-- code from PATH: NAME --> before a "
                         "fenced block" % place)
    path, name, _ = quotation.groups()
    now = digest(found[1].content[1] + "\n")
    stood = document.lines[number - 1]
    made = stood.replace("<!-- %s -->" % found[0],
                         "<!-- code from %s: %s; read %s -->" % (path, name, now))
    document.path.write_text("".join(document.lines[:number - 1] + [made] +
                                     document.lines[number:]), encoding="utf-8")
    return "%s: read %s, as the code quoted there stands now" % (place, now)


def partsOf(blocks):
    """(heading, program) of each part of a document: a heading of level 1 or 2, "## NAME: ..."
    opening a program's part (program None for any other)."""
    found = []
    for block in blocks:
        if block.kind == "Header" and block.content[0] <= 2:
            program = re.match(r"(\w+): ", plain(children(block)[0]))
            found.append((block, program.group(1) if program else None))
    return found


def stepAnchors(blocks):
    """For each program that a "## NAME: ..." heading opens a part of, the anchor of each of its
    "### Step N: ..." headings, by N: the view links its stops to them."""
    found, program = {}, None
    for block in blocks:
        if block.kind != "Header":
            continue
        level, text = block.content[0], plain(children(block)[0])
        if level <= 2:
            program = re.match(r"(\w+): ", text)
            program = program.group(1) if program else None
        elif level == 3 and program and re.match(r"Step \d+: ", text):
            found.setdefault(program, {})[int(text.split()[1].rstrip(":"))] = block.content[1][0]
    return found


def stepSections(blocks):
    """For each program that a "## NAME: ..." heading opens a part of, its "### Step N: ..."
    headings: (N, the heading's words, its line)."""
    found, program = {}, None
    for block in blocks:
        if block.kind != "Header":
            continue
        level, text = block.content[0], plain(children(block)[0])
        if level <= 2:
            program = re.match(r"(\w+): ", text)
            program = program.group(1) if program else None
            if program:
                found.setdefault(program, [])
        elif level == 3 and program:
            step = re.match(r"Step (\d+): ", text)
            if step:
                found[program].append((int(step.group(1)), text, block.span[0]))
    return found


def paragraphsOf(blocks, line):
    """(line, its first words) of each paragraph of the section that holds the line: from its
    heading to the next heading of the same level or a higher one."""
    headings = [b for b in blocks if b.kind == "Header" and b.span]
    heading = next((h for h in reversed(headings) if h.span[0] < line), None)
    start = heading.span[0] if heading else 0
    end = next((h.span[0] for h in headings if h.span[0] > start and
                (heading is None or h.content[0] <= heading.content[0])), float("inf"))
    found = []

    def visit(nodes, index):
        node = nodes[index]
        if node.kind in ("Para", "Plain") and node.span and start < node.span[0] < end:
            words = []
            walk(children(node)[0], lambda n, i: words.append(
                {"Str": lambda c: c, "Code": lambda c: c[1]}.get(n[i].kind, lambda c: " ")(
                    n[i].content) if n[i].kind in ("Str", "Code", "Space", "SoftBreak") else ""))
            text = "".join(words).strip()
            found.append((node.span[0], '"%s"' % (text if len(text) <= 60 else
                                                  text[:57].rstrip() + "...")))
    walk([b for b in blocks if b.kind != "Table"], visit)
    return sorted(set(found))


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
    # As the target (-A), which dpkg-architecture names without comparing it with the
    # machine's compiler, and so without a warning.
    result = run(["dpkg-architecture", "-A", architecture, "-qDEB_TARGET_GNU_TYPE"], check=False)
    return result.stdout.decode().strip() or "?"
