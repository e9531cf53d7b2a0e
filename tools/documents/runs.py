"""What a build is, and what runs of its programs show: texts, errors, gdb's record of a run and
its whole runs, valgrind's counts and the build's own sizes, each measured once."""

import functools
import hashlib
import json
import os
import pickle
import pty
import re
import select
import shutil
import subprocess
import tempfile
from pathlib import Path

from base import (Problem, SOURCE, Unmeasurable, Unreadable, cleanEnvironment, keptWhole,
                  pairs, readText, run)
from markdownTree import markersOf, parsedMarkdown


RECORDER = "tests/harness/recordRun.py"


def recorderVersion():
    """Which recorder made a record: a part made by another is made anew by the update."""
    return hashlib.sha256((SOURCE / RECORDER).read_bytes()).hexdigest()[:16]


# The columns of programs.tsv, as cmake/WalkthroughsProgram.cmake writes them.
COLUMNS = 11


class Program:
    def __init__(self, row):
        # A row of programs.tsv, whose columns cmake/WalkthroughsProgram.cmake names.
        (self.name, self.kind, self.path, self.objects, self.sources, self.expected, self.manPage,
         self.allocations, self.tracked, self.facts, self.unitTest) = row

    def builtFrom(self):
        """The sources the program itself is built from, headers among them, as its declaration
        lists them: its sources without its unit test."""
        return [s for s in self.sources.split(";") if s and s != self.unitTest]


def factsOf(folder):
    """What a configured build folder's build.tsv says, by its keys."""
    return {key: value for key, _, value in
            (line.partition("\t") for line in readText(folder / "build.tsv").splitlines())}


class Build:
    def __init__(self, folder):
        self.folder = Path(folder).resolve()
        self.facts = {}
        if not self.folder.is_dir():
            raise Unreadable("%s: no such build folder (cmake --preset dev makes build/dev)"
                             % folder)
        if not (self.folder / "build.tsv").is_file():
            raise Unreadable("%s: not a configured build of this project, with no build.tsv "
                             "(cmake --preset dev configures build/dev)" % folder)
        self.facts = factsOf(self.folder)
        self.programs = {}
        # The build names the sources where it was configured; this tool reads them where it
        # stands itself, so that a copy of the tree can be checked with the same build.
        configured = Path(self.facts.get("source-dir") or SOURCE)
        for line in readText(self.folder / "programs.tsv").splitlines():
            row = line.split("\t")
            if len(row) != COLUMNS:
                raise Unreadable("%s: a row of %d columns, where this tool reads %d: a build "
                                 "configured by another version of the tree (cmake --build %s "
                                 "configures it again)" % (self.folder / "programs.tsv",
                                                           len(row), COLUMNS,
                                                           os.path.relpath(self.folder)))
            program = Program(row)
            program.expected = str(SOURCE / Path(program.expected).relative_to(configured))
            if program.manPage:
                program.manPage = str(SOURCE / Path(program.manPage).relative_to(configured))
            self.programs[program.name] = program
        self.emulator = [w for w in self.facts.get("emulator", "").split(";") if w]

    def ready(self):
        """Unreadable where the build is not built, or older than its sources: its runs would
        tell of other programs than the sources' (cmake --build writes them anew)."""
        where = os.path.relpath(self.folder)
        for program in self.programs.values():
            for path in filter(None, (program.path, program.facts)):
                if not Path(path).is_file():
                    raise Unreadable("%s: not built, with no %s (cmake --build %s)"
                                     % (where, os.path.relpath(path, self.folder), where))
        # Each program as new as its objects, and each object as what it was compiled from,
        # as ninja recorded it (a build of another generator is taken as it is).
        if not (self.folder / "build.ninja").is_file() or not shutil.which("ninja"):
            return
        configured = Path(self.fact("source-dir") or SOURCE).resolve()
        for program in self.programs.values():
            built = Path(program.path).stat().st_mtime_ns
            listed = {Path(path).resolve() for path in program.builtFrom()}
            for made in filter(None, program.objects.split(";")):
                made = Path(made)
                if not made.is_file() or made.stat().st_mtime_ns > built:
                    raise Unreadable("%s: %s is older than its objects (cmake --build %s)"
                                     % (where, program.name, where))
                deps = run(["ninja", "-C", str(self.folder), "-t", "deps",
                            os.path.relpath(made, self.folder).replace("/./", "/")],
                           check=False).stdout.decode().splitlines()[1:]
                for source in (Path(d.strip()) for d in deps if d.strip()):
                    # A file of the tree that the program is compiled with is among the sources
                    # its declaration lists: a part of its record keeps the digest of those.
                    found = source.resolve()
                    if configured in found.parents and self.folder not in found.parents and \
                            found not in listed:
                        raise Unreadable("%s: %s is compiled with %s, which is not among its "
                                         "SOURCES: list it there (%s)"
                                         % (where, program.name,
                                            os.path.relpath(found, configured),
                                            self.declaration(program.name).partition(":")[0]))
                    if source.is_file() and source.stat().st_mtime_ns > made.stat().st_mtime_ns:
                        raise Unreadable("%s: %s is older than %s (cmake --build %s)"
                                         % (where, program.name, source, where))

    def fact(self, key):
        return self.facts.get(key, "")

    def command(self):
        """The command that updates the documents from this build."""
        return "cmake --build %s --target documents" % os.path.relpath(self.folder)

    def twins(self, name):
        """The sources of the other versions of a program that must print its very text (its
        idiomatic twin), as the tree names them."""
        program = self.program(name)
        configured = Path(self.fact("source-dir") or SOURCE)
        return [os.path.relpath(Path(other.sources.split(";")[0]).resolve(), configured)
                for other in self.programs.values()
                if other.name != name and other.expected == program.expected and other.sources]

    def declaration(self, name):
        """Where the program's count of allocations is declared, "roster/CMakeLists.txt:4": the
        nearest CMakeLists.txt above its first source that declares it, at the line of ALLOCATIONS
        in its walkthroughs_add_program(); the program's CMakeLists.txt where none is found."""
        program = self.program(name)
        configured = Path(self.fact("source-dir") or SOURCE)
        folder = (SOURCE / os.path.relpath(program.sources.split(";")[0], configured)).parent
        while folder != SOURCE.parent and SOURCE in (folder, *folder.parents):
            relative = os.path.relpath(folder / "CMakeLists.txt", SOURCE)
            try:
                lines = (folder / "CMakeLists.txt").read_text(encoding="utf-8").splitlines()
            except (OSError, UnicodeDecodeError):
                lines = []
            inside = False
            for number, line in enumerate(lines, 1):
                code = line.partition("#")[0]
                if re.match(r"\s*walkthroughs_add_program\(\s*%s(\s|$)" % re.escape(name),
                            code):
                    inside = True
                elif re.match(r"\s*\w+\(", code):
                    inside = False
                if inside and re.search(r"(^|[\s(])ALLOCATIONS\s+\d+", code):
                    return "%s:%d" % (relative, number)
            folder = folder.parent
        return "the CMakeLists.txt that declares %s" % name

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

    # What the build's runs show, kept between runs of this tool on the same build (load, save);
    # what is read from the tree is read again each time.
    FROM_THE_TREE = ("expected",)

    def load(self, path):
        """What earlier runs kept in path; Unreadable where path is no such file, or cannot be
        made in its folder."""
        if not Path(path).parent.is_dir():
            raise Unreadable("--runs %s: no folder %s to keep the runs in" % (path,
                                                                               Path(path).parent))
        if Path(path).is_dir():
            raise Unreadable("--runs %s: a folder, where a file is meant" % path)
        if not Path(path).exists():
            return
        try:
            with open(path, "rb") as kept:
                loaded = pickle.load(kept)
        except OSError as why:
            raise Unreadable("--runs %s: cannot be read: %s" % (path, why.strerror)) from None
        except Exception as why:  # pickle raises any kind for a file it did not write
            raise Unreadable("--runs %s: not a file of this tool's runs (%s); remove it"
                             % (path, why)) from None
        if not isinstance(loaded, dict) or not all(isinstance(k, tuple) and k for k in loaded):
            raise Unreadable("--runs %s: not a file of this tool's runs; remove it" % path)
        self.cache.update(loaded)

    def save(self, path):
        kept = {k: v for k, v in self.cache.items() if k[0] not in self.FROM_THE_TREE}
        keptWhole(path, kept)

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
        return self.intoFullDisk(name)[0]

    def intoFullDisk(self, name):
        """The program's standard error and exit status, its standard output /dev/full."""
        def make():
            program = self.build.program(name)
            with open("/dev/full", "wb") as full:
                result = run(self.build.emulator + [program.path], cleanEnvironment(),
                             stdout=full, check=False)
            return result.stderr.decode(), result.returncode
        return self.once(("error", name), make)

    def badAllocMessage(self):
        """What the C++ runtime writes when a std::bad_alloc leaves main, in this build."""
        def make():
            path = self.build.fact("uncaught-bad-alloc")
            if not path:
                raise Unmeasurable("this build has no program that lets a std::bad_alloc escape")
            if self.build.emulator:
                raise Unmeasurable("the C++ runtime's message is not measured under an emulator, "
                                   "which writes its own words after it")
            return run([path], cleanEnvironment(), check=False).stderr.decode()
        return self.once(("bad_alloc",), make)

    def status(self, name):
        """The program's exit status after a run whose output is kept."""
        def make():
            program = self.build.program(name)
            return run(self.build.emulator + [program.path], cleanEnvironment(),
                       check=False).returncode
        return self.once(("status", name), make)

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
        """The records of tests/harness/wholeRun.py of one run of the program under gdb."""
        gdb = self.build.tool("gdb")
        program = self.build.program(name)
        with tempfile.NamedTemporaryFile() as output:
            command = [gdb, "-nx", "-batch", "-x",
                       str(SOURCE / "tests/harness/wholeRun.py"), program.path]
            variables = cleanEnvironment(WALKTHROUGHS_OUTPUT=output.name, **environment)
            if terminal:
                shown = onTerminal(command, variables)
            else:
                shown = run(command, variables, timeout=120).stdout.decode()
        records = [line.split("\t") for line in shown.replace("\r\n", "\n").splitlines()]
        records = [r for r in records if r[0] in ("unbuffered", "terminal")]
        if not records:
            raise Problem("gdb wrote no record of %s:\n%s" % (name, shown))
        return records, shown

    def recorded(self, name):
        """The record of one run of the program under gdb (tests/harness/recordRun.py)."""
        def make():
            gdb = self.build.tool("gdb")
            program = self.build.program(name)
            configured = Path(self.build.fact("source-dir") or SOURCE)
            with tempfile.TemporaryDirectory() as folder:
                record = Path(folder) / "record.json"
                command = [gdb, "-nx", "-batch", "-x",
                           str(SOURCE / RECORDER), program.path]
                variables = cleanEnvironment(WALKTHROUGHS_OUTPUT=str(Path(folder) / "output"),
                                             WALKTHROUGHS_RECORD=str(record),
                                             WALKTHROUGHS_TOP=str(configured),
                                             WALKTHROUGHS_SOURCES=program.sources)
                result = run(command, variables, timeout=300)
                if not record.is_file():
                    # gdb's own words, where the script failed, are on its standard error.
                    raise Problem("gdb made no record of %s:\n%s%s" % (
                        name, result.stdout.decode(errors="replace")[-1000:],
                        result.stderr.decode(errors="replace")[-2000:]))
                made = json.loads(record.read_text(encoding="utf-8"))
                if "unrecordable" in made:
                    raise Unmeasurable("gdb cannot record %s's run in this build: %s"
                                       % (name, made["unrecordable"]))
                made["recorder"] = recorderVersion()
                return made
        return self.once(("recorded", name, recorderVersion()), make)

    def unbufferedRun(self, name):
        """The writes and the text of a run whose stdout has no buffer."""
        def make():
            records, shown = self.gdbRecords(name, WALKTHROUGHS_UNBUFFERED="1")
            figures = gdbRecord(records, "unbuffered", ("writes", "written"), shown)
            return int(figures["writes"]), figures["written"]
        return self.once(("unbuffered run", name), make)

    def unbufferedWrites(self, name):
        writes, written = self.unbufferedRun(name)
        self.heldToText(name, written, "written without a buffer")
        return writes

    def terminalBuffer(self, name):
        def make():
            records, shown = self.gdbRecords(name, terminal=True, WALKTHROUGHS_ON_TERMINAL="1")
            return int(gdbRecord(records, "terminal", ("buffer",), shown)["buffer"]), \
                shown.replace("\r\n", "\n")
        buffer, shown = self.once(("terminal run", name), make)
        if self.expected(name) not in shown:
            # What the program printed, told apart from gdb's words, is the run's without a
            # buffer: where that is not its text either, the edit to make is the same.
            self.heldToText(name, self.unbufferedRun(name)[1], "written without a buffer")
            raise Problem("%s did not show its expected text %s on a terminal, and wrote it "
                          "whole without a buffer; the terminal showed, among gdb's words:\n%s"
                          % (name, os.path.relpath(self.build.program(name).expected, SOURCE),
                             shown))
        return buffer

    def heldToText(self, name, written, how):
        """A Problem, at the line of the program's expected text where its run first differs,
        where the run's text is not that text: the program's output changed, on purpose or
        not. It names what to edit where the change is meant."""
        expected = self.expected(name)
        if written == expected:
            return
        wanted, came = expected.splitlines(keepends=True), written.splitlines(keepends=True)
        index = next((i for i, (a, b) in enumerate(zip(wanted, came)) if a != b),
                     min(len(wanted), len(came)))
        relative = os.path.relpath(self.build.program(name).expected, SOURCE)
        twins = self.build.twins(name)
        def shown(lines):
            return repr(lines[index]) if index < len(lines) else "nothing more"
        raise Problem(
            "%s, %s, prints %s here, where its expected text has %s: where the change is meant, "
            "write what it prints into %s%s, then %s"
            % (name, how, shown(came), shown(wanted), relative,
               " and make %s, which must print the same, print it too" % " and ".join(twins)
               if twins else "", self.build.command()),
            where="%s:%d" % (relative, index + 1))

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
        """Whether this build is the one a figure of those qualifiers is measured on; a
        qualifier that names no library, no version of one and no word size is a problem."""
        for qualifier in qualifiers:
            if not re.fullmatch(r"(libstdc\+\+|libc\+\+)( \d+)?|\d+-bit|(GNU|clang)( \d+)?",
                                qualifier):
                raise Problem("a qualifier this tool does not know: %r (a C++ library, "
                              "libstdc++ or libc++, or a compiler, GNU or clang, with its "
                              "version or not, or a word size, 64-bit)" % qualifier)
        facts = self.buildFacts()
        library, version, bits = facts["library"], facts["library version"], facts["bits"]
        for qualifier in qualifiers:
            if qualifier.endswith("-bit"):
                if qualifier != bits + "-bit":
                    return False
            elif qualifier.startswith(("GNU", "clang")):
                if qualifier not in (facts["compiler"], "%s %s" % (facts["compiler"],
                                                                   facts["compiler version"])):
                    return False
            elif qualifier not in (library, library + " " + version):
                return False
        return True


class KeptRuns:
    """What the build's runs showed, kept in the build folder for this tool's next run there,
    under a digest of everything that decides them: the build's tables, each program, version
    and facts program as built, with its sources and its expected text, the recorder and the
    rest of the harness, this tool's own code, the packages installed (the C++ library, gdb,
    valgrind and strace among them) and the environment that tells the loader, the allocator
    and the tools how to run. Where any of them changes, every run is made again; where only
    the documents change, none is. What is read from the tree (a program's text, the installed
    walkthrough) is never kept."""

    KINDS = ("error", "bad_alloc", "status", "strace", "recorded", "unbuffered", "terminal",
             "valgrind", "facts")
    PACKAGES = Path("/var/lib/dpkg/status")

    def __init__(self, build):
        self.path = build.folder / "documents-runs.pickle"
        digest = hashlib.sha256()

        def add(*parts):
            for part in parts:
                digest.update(repr(part).encode() + b"\0")

        def addFile(path):
            path = Path(path)
            add(str(path), path.read_bytes() if path.is_file() else None)
        for table in ("build.tsv", "programs.tsv"):
            addFile(build.folder / table)
        for key in ("facts", "uncaught-bad-alloc"):
            add(key)
            if build.fact(key):
                addFile(build.fact(key))
        for program in build.programs.values():
            for path in filter(None, [program.path, program.facts, program.expected] +
                               program.sources.split(";")):
                addFile(path)
        for folder in ("tests/harness", "tools/documents"):
            for path in sorted((SOURCE / folder).glob("*.py")):
                if path.name != "documentsTest.py":
                    addFile(path)
        for path in [build.fact(tool) for tool in ("gdb", "valgrind", "strace")] + \
                [str(self.PACKAGES)]:
            found = Path(path) if path else None
            stat = found.stat() if found and found.is_file() else None
            add(path, stat and (stat.st_size, stat.st_mtime_ns))
        add(sorted((k, v) for k, v in os.environ.items() if k != "LD_PRELOAD" and re.match(
            r"(LD_|MALLOC_|GLIBC|LSAN_|ASAN_|UBSAN_|VALGRIND|GDB|DEBUGINFOD|TZ$|LANG$|LC_)", k)))
        # The digest heads the file, so that only a file of this very tool is unpickled.
        self.head = (digest.hexdigest() + "\n").encode()

    def kept(self):
        """The runs kept under this digest."""
        try:
            with open(self.path, "rb") as file:
                if file.read(len(self.head)) != self.head:
                    return {}
                return pickle.load(file)
        except (OSError, EOFError, pickle.UnpicklingError):
            return {}  # none yet, or a file cut short: made again

    def load(self, measures):
        measures.cache.update(self.kept())

    def save(self, measures):
        """The runs of this build, with those another run of the tool kept meanwhile."""
        runs = self.kept()
        runs.update({k: v for k, v in measures.cache.items() if k[0] in self.KINDS})
        with tempfile.NamedTemporaryFile(dir=self.path.parent, delete=False) as file:
            file.write(self.head)
            pickle.dump(runs, file)
        os.replace(file.name, self.path)


def gdbRecord(records, kind, fields, shown):
    """The fields of the record of that kind that tests/harness/wholeRun.py wrote, or a Problem
    with gdb's words where it wrote none, or one without them."""
    found = next((pairs(r[1:]) for r in records if r[0] == kind), None)
    if found is None or not all(f in found for f in fields):
        raise Problem("gdb wrote no %s record with %s:\n%s" % (kind, " and ".join(fields), shown))
    return found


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


WALKTHROUGH = "docs/walkthrough.md"


@functools.lru_cache(maxsize=None)
def walkedThrough():
    """The programs that the walkthrough takes a reader through: those its markers show the
    output or the state of, whatever else the project builds."""
    text = (SOURCE / WALKTHROUGH).read_text()
    return {found.group(2) for found in (re.match(r"(output|state) of ([^,\s]+)", marker)
                                         for marker, _, _ in markersOf(parsedMarkdown(text, WALKTHROUGH)))
            if found}
