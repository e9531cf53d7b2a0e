"""The pass over each Markdown document, and the dispatch of its markers to what writes them:
quoted outputs, code and tables, the tables of state and the figures of the prose. What each
concern needs is in a module of its own: quotations.py, parts.py, costs.py, prose.py."""

import re

from base import COUNTED, LISTS, ORDINALS, Problem, SOURCE, TIMES, Unmeasurable, WORDS, run
from runs import Measures
from sources import Sources, digest
from markers import QUOTATION
import markers
import record as records
import figures
from markdownTree import brokenLinks, linksOf, markersOf, parsedMarkdown, tableRows, walk
from document import Document, fenced, followed, tabled
from costs import Bench
from parts import Parts, stateRows
from prose import (QUOTIENT, counting, listEntries, quotient, uncounted, unmarkedRuns,
                   wholeLineLists, wordsAfter, wordsBefore, written)
from quotations import anchored, excerpt, paragraphsOf, paragraphText, quotedLines, \
    readMarker, stepSections
import tells


class Writer:
    """Makes each document as it should be, in the scopes asked for."""

    def __init__(self, build, scopes, bench=None, updating=False):
        self.build = build
        self.bench = Bench(bench, updating)  # the benchmark's figures, where given
        self.updating = updating
        self.scopes = scopes
        self.skipped = set()
        self.elsewhere = set()  # the qualifiers of figures that another build measures
        self.shared = set()  # what a measure failed with, which many figures may meet
        self.recordParts = Parts(build, Measures(build), scopes, updating, self.skipped,
                                 self.said)
        # For each program, (document, its "Step N" sections: (N, words, line, anchor)).
        self.sections = {}
        self.anchors = {}  # for each program, its Step sections' anchors, by their numbers
        self.sources = Sources(self.measures)
        # (document, line, first words, the markers' lines) of each paragraph to read again.
        self.toRead = []

    def record(self, name):
        return self.recordParts.record(name)

    def part(self, name, library):
        return self.recordParts.part(name, library)

    @property
    def records(self):
        return self.recordParts.records

    @property
    def measures(self):
        """What this build's runs measure: the parts' own, so that one given in its place
        (a test's) is the one that records the runs."""
        return self.recordParts.measures

    @measures.setter
    def measures(self, measures):
        self.recordParts.measures = measures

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
        return self.recordParts.ownLibrary()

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
        """The Markdown document as it should be: each marker's block written by its handler,
        each figure by its marker, then what no marker writes checked."""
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
        marked = []
        marks = markersOf(blocks, chained=("tells ",))
        document.blocks = blocks
        if "tree" in self.scopes:
            self.sources.ask([QUOTATION.fullmatch(m).groups()[:2] for m, _, _ in marks
                              if QUOTATION.fullmatch(m) and QUOTATION.fullmatch(m).group(2)])
        self.stepsOf(document, blocks)
        for marker, node, block in marks:
            self.marked(document, marker, node, block)
            marked.append(block)
        self.told(document)
        if "tree" in self.scopes:
            anchored(document, blocks, self.sections, self.sources)
        spans = []  # the places of the words each figure's marker covers

        def visit(nodes, index):
            node = nodes[index]
            if node.kind == "RawInline" and node.content[1].startswith(markers.NUMBERS):
                spans.append(self.figure(document, nodes, index))
        walk(blocks, visit)
        anchors, targets, document.pictures = linksOf(blocks)
        if "tree" in self.scopes:
            self.partsWhole(document)
            if relative in COUNTED:
                uncounted(document, blocks, spans, marked)
            texts = self.programTexts()
            unmarkedRuns(document, blocks, marked, texts)
            wholeLineLists(document, blocks, texts)
        if "build" in self.scopes:
            self.standardFlags(document, blocks)
        if "tree" in self.scopes:
            for number, message in brokenLinks(anchors, targets, document.path.parent):
                document.problem(number, message)
        return document

    def stepsOf(self, document, blocks):
        """The document's "Step N" sections of each program, and their anchors, which the view
        links its stops to; where several documents hold a program's, the last."""
        for name, sections in stepSections(blocks).items():
            self.sections[name] = (document, sections)
            if sections:
                self.anchors[name] = {n: anchor for n, _, _, anchor in sections}

    def partsWhole(self, document):
        """A problem where a program's output, quoted in parts, has in all more lines or fewer
        than its text."""
        for name, (line, shown) in document.outputParts.items():
            whole = self.measures.expected(name)
            if shown.count("\n") != whole.count("\n"):
                document.problem(line, "the parts of %s's output have %d lines in all, and "
                                 "its text has %d" % (name, shown.count("\n"),
                                                      whole.count("\n")))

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
        if kind.follows == markers.PARAGRAPH:
            if not tells.followed(document, node, block):
                return
        elif not followed(document, node, block,
                          "Table" if kind.follows == markers.TABLE else "CodeBlock"):
            return
        name = found.groupdict().get("program")
        if name is not None and name not in self.build.programs:
            document.problem(line, "no program %s in this build: %s" % (name, marker))
        elif kind.scope == markers.BOTH or kind.scope in self.scopes:
            getattr(self, kind.handler.partition(".")[2])(document, node, block, found)

    def tells(self, document, node, block, found):
        tells.told(self, document, node.span[0], block.span[0],
                   excerpt(paragraphText(block)), found)

    def output(self, document, node, block, found):
        fenced(document, node, block, self.measures.expected(found["program"]))

    def outputInPart(self, document, node, block, found):
        # The parts, in order, are the whole text: each takes as many of its lines as it has now.
        name, line = found["program"], node.span[0]
        part = block.content[1] + "\n"
        first, shown = document.outputParts.get(name, (line, ""))
        document.outputParts[name] = (first, shown + part)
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
        tabled(document, node, block, tableRows(block)[0], figures.table())

    def markerTable(self, document, node, block, found):
        tabled(document, node, block, tableRows(block)[0], markers.table())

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
        made = quotedLines(source.read_text().splitlines()[first:last + 1], block.content[1])
        document.quoted.append((line, path, name))
        fenced(document, node, block, made)
        now = digest(made)
        if read is None:
            # The first time: its prose is taken as read.
            stood = document.lines[line - 1]
            document.replaceLines(line, line, [stood.replace(
                "<!-- %s -->" % marker, readMarker(path, name, now))])
        elif read != now:
            if not self.updating:
                document.problem(line, "the code quoted here changed since its prose was read "
                                 "(read %s, now %s): read what tells it, then mark it read: "
                                 "python3 tools/documents read %s:%d"
                                 % (read, now, document.relative, line))
            # Each paragraph once, with every quotation it tells that changed.
            for at, words in paragraphsOf(document.blocks, line):
                document.unread.setdefault(at, [words, []])[1].append(line)

    def told(self, document):
        """What the update says, and the check holds as a problem, of each paragraph of the
        document that tells code changed since it was read."""
        for at, (words, quotations) in sorted(document.unread.items()):
            if self.updating:
                self.toRead.append((document, at, words, quotations))
            else:
                document.problem(at, toldWords(document.relative, words, quotations))

    def listedToRead(self):
        """What the update says of each paragraph to read, at its line in the text it wrote."""
        return ["%s:%d: %s" % (document.relative, document.lineAfter(at), toldWords(
            document.relative, words, [document.lineAfter(m) for m in quotations]))
            for document, at, words, quotations in self.toRead]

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
        tabled(document, node, block, heading, made)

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
        if self.bench.path:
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
        tabled(document, node, block, heading, rows)

    def benchCosts(self, document, node, block, under):
        """The costs' table and its line under it (at line `under`) from the benchmark's
        figures."""
        heading, body = tableRows(block)
        rows, said = self.bench.costs(document, body, under, self.skipped)
        if rows is None:
            return
        tabled(document, node, block, heading, rows)
        if self.updating:
            document.replaceLines(under, under, [said + "\n"])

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
        tabled(document, node, block, heading, stateRows(heading, parts, made, own, steps))

    def stepNumbers(self, name, part):
        """The Step of each line of main that runs: that of the anchor in the source whose
        region holds it."""
        if name not in self.sections:
            raise Problem("no \"Step N\" section of %s in the documents" % name)
        files = sorted({step["file"] for step in records.mainSteps(part)})
        return records.numbered(part, {path: self.sources.steps(path, "main") for path in files},
                                name)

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
        if figures.scopeOf(what) not in self.scopes:
            return None
        fits = self.measured(document, line, lambda: self.measures.qualifies(qualifiers))
        # Only a whole run's figure of another build is measured on one beside this one.
        if fits is None or not fits and (step or what.startswith("bench ")):
            return None
        if step:
            return self.measured(document, line, lambda: self.atStep(document, what, name, step))
        if what.startswith("bench "):
            return self.measured(document, line, lambda: self.bench.figure(what, shown))
        measuring = self if fits else self.besideIt(qualifiers)
        if measuring is None:
            return None
        return self.measured(document, line, lambda: figures.measure(measuring, what, name))

    def besideIt(self, qualifiers):
        """The build beside this one that the figure of those qualifiers is measured on: the
        other library's that the update made its part with; or None, said as left."""
        library = next((q.split()[0] for q in qualifiers
                        if q.startswith(tuple(records.LIBRARIES))), None)
        other = self.recordParts.madeOther(library)
        if other is not None and other.qualifies(qualifiers):
            return OnBuild(self, other)
        self.elsewhere.add(", ".join(qualifiers))
        return None

    def left(self):
        """What this run left as it stands, and why: each reason once."""
        left = {r for r in self.skipped if r}
        if self.elsewhere:
            left.add("the figures of other builds (%s) are each written by the update of a build "
                     "that has them, or by this build's update where it records that library's "
                     "part anew" % "; ".join(sorted(self.elsewhere)))
        return sorted(left)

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
        rows, sizes = records.rows(part), records.sizesOf(part)
        # "new allocations": those the step's lines make, from before its first to after its last.
        count = what[len("new "):] if what.startswith("new ") else what
        after = records.figures(rows[found[-1]][1], sizes)
        if count not in after or not isinstance(after[count], int):
            raise Problem("the record has no count %s after a line of %s" % (count, name))
        if count == what:
            return after[count]
        return after[count] - records.figures(rows[found[0]][0], sizes)[count]

    def programTexts(self):
        """Each program's text, a line an entry."""
        return {name: self.measures.expected(name).splitlines()
                for name, program in self.build.programs.items() if program.kind == "program"}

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







def gnuType(architecture):
    # As the target (-A), which dpkg-architecture names without comparing it with the
    # machine's compiler, and so without a warning.
    result = run(["dpkg-architecture", "-A", architecture, "-qDEB_TARGET_GNU_TYPE"], check=False)
    return result.stdout.decode().strip() or "?"


def toldWords(relative, words, lines):
    """What is said of a paragraph to read: its first words, and the command that marks the
    markers at those lines read."""
    return "%s tells code that changed; read it, then mark it read: python3 tools/documents " \
        "read %s" % (words, " ".join("%s:%d" % (relative, m) for m in lines))


class OnBuild:
    """The writer as a figure measured on another build beside this one sees it: that build's
    measures, and the record's part of that build's library."""

    def __init__(self, writer, measures):
        self.writer, self.measures, self.build = writer, measures, measures.build

    def part(self, name, library):
        return self.writer.part(name, library)

    def ownLibrary(self):
        return self.measures.buildFacts()["library"]
