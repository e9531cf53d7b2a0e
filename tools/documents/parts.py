"""The record's parts as a build makes them, and the cells of the tables of state made from
them."""

import os
import re
from pathlib import Path

from base import Problem, SOURCE, Unmeasurable, Unreadable, grouped, run
from runs import RECORDER, Build, Measures, factsOf, recorderVersion
import record as records


def unmade(document, library, madeWith):
    """A problem where a part kept as it stands names a maker that no build is: each library
    is the one of its own compiler's version (libstdc++ 12 is GCC 12's, libc++ 14 clang 14's)."""
    found = re.match(r"(libstdc\+\+|libc\+\+) (\d+), (GNU|Clang) (\d+), ", madeWith)
    if found and {"libstdc++": "GNU", "libc++": "Clang"}[found.group(1)] == found.group(3) and \
            found.group(2) != found.group(4):
        line = records.lineOfKey(document.lines, "made with",
                                 records.lineOfStep(document, library, None) - 1)
        document.problem(line, "the %s part says it was made with %s, which no build is: %s %s "
                         "is %s %s's library" % (library, madeWith, found.group(1),
                                                 found.group(2), found.group(3), found.group(2)))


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


def stateRows(heading, parts, made, own, steps):
    """The rows of a table of state, a row a line of main: under each heading, the cells of the
    libraries it names (", libstdc++ / libc++"), or this build's own (own); parts: each library's
    part, made: its rows (records.rows), steps: the Step of each line."""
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
    return rows


def joined(cells):
    """One cell of each library's, side by side: "96 / 72 bytes", or the one where they agree."""
    if len(set(cells)) == 1:
        return cells[0]
    units = {c.partition(" ")[2] for c in cells}
    if len(units) == 1 and all(c.partition(" ")[0].replace(",", "").isdigit() for c in cells):
        return " / ".join(c.partition(" ")[0] for c in cells) + " " + units.pop()
    return " / ".join(cells)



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
                         lastLines(result)))


def lastLines(result):
    """The last lines a command wrote, its standard output's and error's: ninja puts a
    compiler's errors on its standard output."""
    lines = (result.stdout.decode(errors="replace") +
             result.stderr.decode(errors="replace")).splitlines()
    return "\n".join(lines[-40:])


class Parts:
    """The records of the programs' runs, and each library's part of them: this build's own
    from its run, another's from the build beside it that links that library."""

    def __init__(self, build, measures, scopes, updating, skipped, say):
        self.build = build
        self.measures = measures
        self.scopes = scopes
        self.updating = updating
        self.skipped = skipped  # what this build cannot measure, said once each
        self.say = say  # says a Problem at a document's line: (document, line, why)
        self.records = {}  # the records of the programs' runs, by name
        self.others = {}  # the other builds of this tree, by their C++ library
        self.unmade = {}  # why this build made no part of a program's record, by its name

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
            stamped = records.stamp(self.measures, name)
        except Unmeasurable as why:
            self.skipped.add(str(why))
            self.unmade[name] = why
            return
        except Problem as why:
            self.say(document, 1, why)
            self.unmade[name] = why
            return
        part = dict(stamped, **part)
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
            self.say(document, 1, Problem(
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

    def madeOther(self, library):
        """The measures of the build of that library that this run made a part with, or None."""
        made = self.others.get(library)
        return None if isinstance(made, Problem) else made

    def libraryBuild(self, library):
        preset = BUILDS[library]
        made = SOURCE / "build" / preset
        ours = Path(self.build.fact("source-dir") or SOURCE).resolve()
        folders = [made] + sorted(self.build.folder.parent.iterdir())
        for folder in dict.fromkeys(f.resolve() for f in folders):
            if folder == self.build.folder or not (folder / "build.tsv").is_file():
                continue
            # One of another tree, or one that cannot record a run, is no build of a part: told
            # by its facts alone, as the rest of it may be of an older tree until it is built.
            facts = factsOf(folder)
            if Path(facts.get("source-dir") or folder).resolve() != ours or \
                    facts.get("gdb-problem") or facts.get("emulator"):
                continue
            # Its library first, from its small program of facts, then all of it.
            built(folder, ["--target", "buildFacts"])
            try:
                other = Build(folder)
            except Unreadable as why:
                raise Problem("the build %s, beside this one, cannot be read: %s"
                              % (os.path.relpath(folder), why)) from None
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
                          % (preset, os.path.relpath(made), library, lastLines(result)))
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

    def unfit(self, name, part):
        """Why the program's part of the record cannot be used as it stands, or None: one of
        another recorder, or one recorded from other sources than the tree's, where a line it
        stopped at reads otherwise now, or any source the program is built from has changed
        (a getter's return made a reference moves no line, and its run makes no copy)."""
        if part is None:
            return "is not there yet"
        if part.get("recorder") != recorderVersion():
            return "was made by another %s" % RECORDER
        old = records.stale(part, records.sourcesOf(part["steps"]))
        if old is not None:
            return "was recorded from other sources: %s:%d was `%s`" % (old["file"], old["line"],
                                                                       old["code"])
        changed = records.changed(part, records.sourcesNow(
            self.build.programs.get(name), self.build, part))
        if changed is not None:
            return "was recorded from other sources: %s" % changed
        standard = records.standardOf(self.build)
        if part["standard"] != standard:
            return "was recorded from the sources compiled as %s, and this tree is %s" % (
                part["standard"], standard)
        return None

    def part(self, name, library):
        """A library's part of the program's record, true to the sources as they are now."""
        document = self.record(name)
        own = self.ownLibrary()
        why = self.unfit(name, document.record.get(library))
        if why and self.updating and "build" in self.scopes and library != own:
            other = self.otherBuild(library)
            made = dict(records.stamp(other, name), **other.recorded(name))
            document.record[library] = made
            why = self.unfit(name, made)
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

    def ownLibrary(self):
        return self.measures.buildFacts()["library"]
