"""The record of each program's run, kept in the tree (docs/record/NAME.json): the steps gdb
made through the program's own lines, in a part for each C++ library, written by a build that
has that library. The tables of state, the figures at a step and the pictures are made from
it, and so is the step-through view of the walkthrough's HTML copy."""

import functools
import hashlib
import json
import os
from pathlib import Path

from base import Problem, SOURCE, Unreadable, readText
from document import Document

FOLDER = "docs/record"
LIBRARIES = ("libstdc++", "libc++")


def relative(name):
    return "%s/%s.json" % (FOLDER, name)


def compilerOf(measures):
    """The build's compiler and its major version (GNU 12): the lines where a program stops
    are the compiler's to choose."""
    family, _, version = measures.build.fact("compiler").partition(" ")
    return "%s %s" % (family, version.partition(".")[0])


def madeWith(measures):
    """What a build's part is made with: the library, the compiler, the word size."""
    facts = measures.buildFacts()
    return "%s %s, %s, %s-bit" % (facts["library"], facts["library version"],
                                  compilerOf(measures), facts["bits"])


def stamp(measures, name):
    """The fields a part of the program made by that build starts with: what it was made with,
    which the check compares, its compiler on its own, which the view names, and the digest of
    each source the build makes the program from, which the check holds the tree to."""
    made = sourcesNow(measures.build.program(name), measures.build, None)
    gone = sorted(path for path, digest in made.items() if digest is None)
    if gone:
        raise Problem("%s is built from %s, which is not there" % (name, gone[0]))
    return {"made with": madeWith(measures), "compiler": compilerOf(measures), "sources": made,
            "standard": standardOf(measures.build)}


def standardOf(build):
    """The C++ a build compiles the programs as, which decides their runs as their sources do."""
    return "C++" + build.fact("cxx-standard")


def sourcesNow(program, build, part):
    """Each source of the program as the tree has it now: its path, and its digest (None where
    it is gone). The program's are those the build makes it from, read where this tool stands,
    as the lines of a part's steps are (a build of the tree checks a copy of it too, whose
    sources it is held to); a program the build does not make is held to those its part names."""
    if program is None:
        return {path: digestOf(SOURCE / path) for path in part["sources"]}
    configured = build.fact("source-dir") or SOURCE
    relative = [os.path.relpath(path, configured) for path in program.builtFrom()]
    return {path: digestOf(SOURCE / path) for path in relative}


def text(record):
    """The record as JSON, a step a line, so that a change shows as the steps it changes."""
    def dumped(value):
        return json.dumps(value, ensure_ascii=False, sort_keys=True)
    out = ["{\n"]
    keys = sorted(record)
    for index, key in enumerate(keys):
        value = record[key]
        out.append(" %s: " % dumped(key))
        if isinstance(value, dict) and "steps" in value:
            out.append("{\n")
            for other in sorted(k for k in value if k != "steps"):
                out.append("  %s: %s,\n" % (dumped(other), dumped(value[other])))
            out.append('  "steps": [\n')
            out.append(",\n".join("   " + dumped(step) for step in value["steps"]))
            out.append("\n  ]\n }")
        elif isinstance(value, dict):
            out.append("{\n" + ",\n".join("  %s: %s" % (dumped(k), dumped(v))
                                            for k, v in sorted(value.items())) + "\n }")
        else:
            out.append(dumped(value))
        out.append(",\n" if index + 1 < len(keys) else "\n")
    out.append("}\n")
    return "".join(out)


class RecordDocument(Document):
    """A program's record as it stands in the tree (empty where there is none yet), and as
    this build makes it: the sources it quotes from the tree, its own part from its run."""

    def __init__(self, name):
        found = kept(name)
        # None yet: a document of no text, which the first update of a build that records the
        # program writes.
        super().__init__(relative(name), found[0] if found else "")
        self.name = name
        self.stood = found[1] if found else {"program": name}
        self.record = dict(self.stood)

    def write(self, made):
        self.path.parent.mkdir(parents=True, exist_ok=True)
        super().write(made)

    def made(self):
        return text(self.record)


def sourcesOf(steps):
    """The lines of each source the steps name, as it is now; none of one that is gone."""
    files = sorted({s["file"] for s in steps} | {f["file"] for s in steps for f in s["frames"]})
    return {path: (SOURCE / path).read_text(encoding="utf-8").splitlines() for path in files
            if (SOURCE / path).is_file()}


# What the tool reads of a record, so that a record of another shape is said in a line where it
# is read, not met as a fault wherever a figure reaches into it. A shape is a kind (INTEGER,
# TEXT, LIST, OBJECT), or one of the classes below, which check what the value holds; `checked`
# walks a value through its shape.
INTEGER, TEXT, LIST, OBJECT = "a whole number", "a text", "a list", "an object"


class Mismatch(Exception):
    """Where a value is not of its shape: the line, and what is wrong, in words."""


def kindOf(shape):
    return getattr(shape, "kind", shape)


def isA(value, kind):
    return {INTEGER: lambda v: isinstance(v, int) and not isinstance(v, bool),
            TEXT: lambda v: isinstance(v, str),
            LIST: lambda v: isinstance(v, list),
            OBJECT: lambda v: isinstance(v, dict)}[kindOf(kind)](value)


def checked(value, shape, line, where, lineOf, owner=""):
    """Raises Mismatch for the first place where value is not of shape: where, what the value
    is called, owner what holds it; lineOf(key, start), the line where a key stands."""
    if not isA(value, shape) and not getattr(shape, "bare", False):
        raise Mismatch(line, "%s is not %s" % (where, kindOf(shape)))
    if hasattr(shape, "within"):
        shape.within(value, line, where, lineOf, owner)


class Keys:
    """An object holding each key, of its shape: every key's presence and kind is checked
    before what any holds. `said` is what a missing key or one of another kind is called, in
    place of the general words; `bare`: a value that is no object is read as one without keys;
    `named`: how the value of a key is called, where not as the object is."""
    kind = OBJECT

    def __init__(self, keys, said=None, bare=False, named=None):
        self.keys, self.said, self.bare, self.named = keys, said, bare, named or {}

    def within(self, value, line, where, lineOf, owner):
        value = value if isinstance(value, dict) else {}
        for key, kind in self.keys.items():
            if key not in value or not isA(value[key], kind):
                words = "%s has no %s (%s)" if key not in value else "%s's %s is not %s"
                raise Mismatch(line, self.said.format(where=where) if self.said else
                               words % (where, json.dumps(key), kindOf(kind)))
        for key, kind in self.keys.items():
            named = self.named.get(key, "{where}").format(where=where, owner=owner,
                                                          name=value.get("name"))
            checked(value[key], kind, line, named, lineOf, where)


class Entries:
    """A list of entries of one shape, each called by `named` ({where} the list's holder,
    {index} from 0, {number} from 1); `empty`, where given, what an empty list is called;
    `lined`, the key whose line opens the list, an entry a line after it."""
    kind = LIST

    def __init__(self, entry, named, empty=None, lined=None):
        self.entry, self.named, self.empty, self.lined = entry, named, empty, lined

    def within(self, value, line, where, lineOf, owner):
        if self.empty and not value:
            raise Mismatch(line, self.empty.format(where=where))
        opening = lineOf(self.lined, line - 1) if self.lined else None
        for index, entry in enumerate(value):
            checked(entry, self.entry, line if opening is None else opening + 1 + index,
                    self.named.format(where=where, index=index, number=index + 1), lineOf,
                    where)


class Values:
    """An object whose every value is of one shape; `said`, what one that is not is called."""
    kind = OBJECT

    def __init__(self, entry, said=None):
        self.entry, self.said = entry, said

    def within(self, value, line, where, lineOf, owner):
        for entry in value.values():
            if self.said and not isA(entry, self.entry):
                raise Mismatch(line, self.said.format(where=where))
            checked(entry, self.entry, line, where, lineOf, owner)


class Variants:
    """An object that is of each of these shapes whose key it holds (a value of gdb's: a
    string, a vector, an object, a pointer's target)."""
    kind = OBJECT

    def __init__(self):
        self.shapes = {}

    def within(self, value, line, where, lineOf, owner):
        for key, variant in self.shapes.items():
            if key in value:
                checked(value, variant, line, where, lineOf, owner)


VALUE = Variants()
MEMBER = Keys({"name": TEXT, "value": VALUE}, bare=True, named={"value": "{owner}'s member {name}"})
VALUE.shapes.update({
    "string": Keys({"string": TEXT}),
    "vector": Keys({"vector": Entries(VALUE, "{where}'s entry {index}"), "capacity": INTEGER},
                   said='{where} is a vector without its list of entries and its "capacity"'),
    "object": Keys({"members": Entries(MEMBER, "a member of {where}")},
                   said='{where} is an object without its list of "members"'),
    "target": Keys({"target": VALUE}, said="{where}'s target is not an object",
                   named={"target": "{where}'s target"}),
})
VARIABLE = Keys({"name": TEXT, "value": VALUE}, bare=True, named={"value": "{owner}'s {name}"})
FRAME = Keys({"file": TEXT, "line": INTEGER, "function": TEXT,
              "variables": Entries(VARIABLE, "a variable of {where}")}, bare=True,
             named={"variables": "{owner}"})  # a variable is called by its step, not its frame
BLOCK = Keys({"block": INTEGER, "size": INTEGER, "holder": TEXT}, bare=True)
STEP = Keys({"file": TEXT, "line": INTEGER, "code": TEXT, "allocations": INTEGER,
             "writes": INTEGER, "buffered": TEXT, "written": TEXT,
             "blocks": Entries(BLOCK, "a block of {where}"),
             "frames": Entries(FRAME, "a frame of {where}", empty="{where} has no frame")})
PART = Keys({"made with": TEXT, "compiler": TEXT, "recorder": TEXT, "buffer": INTEGER,
             "standard": TEXT,
             "sizes": Values(INTEGER, said='{where}\'s "sizes" are not each ' + INTEGER),
             "sources": Values(TEXT, said='{where}\'s "sources" are not each ' + TEXT),
             "steps": Entries(STEP, "{where}'s step {number}", empty="{where} has no steps",
                              lined="steps")})
# The record's own keys: each one's shape, and what it is called where it is not of it (a
# library's part says where in it).
RECORD = dict({
    "program": (TEXT, 'its "program" is not ' + TEXT),
    "sources": (Values(Entries(TEXT, "")), 'its "sources" are not each source\'s lines'),
    "sections": (Entries(Keys({"step": INTEGER, "anchor": TEXT}), ""),
                 'its "sections" are not a list of Steps, each its "step" and its heading\'s '
                 '"anchor"'),
}, **{library: (PART, None) for library in LIBRARIES})


def lineOfKey(lines, key, start=0):
    """The line (from 1) of the record's text where a key stands, from line `start` (from 0)
    on; the line after `start` where it stands nowhere."""
    found = next((i for i in range(start, len(lines))
                  if lines[i].lstrip().startswith(json.dumps(key) + ":")), None)
    return (found if found is not None else start) + 1


def readRecord(text, relative):
    """A record's text read, as the tool uses it; Unreadable, naming the line and the key,
    where it is not JSON or not of the shape RECORD gives it."""
    lines = text.splitlines()

    def unreadable(line, what):
        return Unreadable("%s:%d: %s: restore it (git checkout %s), or remove it for the "
                          "update to write it anew" % (relative, line, what, relative))

    def lineOf(key, start=0):
        return lineOfKey(lines, key, start)
    try:
        record = json.loads(text)
    except ValueError as why:
        raise unreadable(getattr(why, "lineno", 1), "not JSON (%s)" % getattr(why, "msg", why)) \
            from None
    if not isinstance(record, dict):
        raise unreadable(1, "not a record, which is an object of its parts")
    for key, value in record.items():
        if key not in RECORD:
            raise unreadable(lineOf(key), "a key this tool does not know: %s (it knows "
                             "\"program\", \"sources\", \"sections\" and a part for each of %s)"
                             % (json.dumps(key), ", ".join(LIBRARIES)))
        shape, said = RECORD[key]
        try:
            checked(value, shape, lineOf(key), "the %s part" % key, lineOf)
        except Mismatch as why:
            raise unreadable(why.args[0], said or why.args[1]) from None
    return record


@functools.cache
def kept(name):
    """(its text, the record read) of the program's record as the tree holds it, or None where
    it holds none: read once in a run of the tool, before anything runs (the tool's first reads,
    which stop at one it cannot read), and what was read handed on to the record's document."""
    path = SOURCE / relative(name)
    if not os.path.lexists(path):  # a link to nothing is read, and said to be one
        return None
    text = readText(path, relative(name))
    return text, readRecord(text, relative(name))


def digestOf(path):
    """A source's digest as a part keeps it: the start of its sha256; None where it is gone."""
    path = Path(path)
    return hashlib.sha256(path.read_bytes()).hexdigest()[:16] if path.is_file() else None


def changed(part, now):
    """The sources that are not as the part was recorded from, in words ("robot/MyRobot.h
    changed since"), or None; now: each source of its program, by its path under the tree,
    and its digest now (None where it is gone)."""
    kept = part["sources"]

    def listed(paths, words):
        paths = sorted(paths)
        return ["%s %s" % (" and ".join(filter(None, [", ".join(paths[:-1]), paths[-1]])),
                           words)] if paths else []
    both = set(kept) & set(now)
    said = listed([p for p in both if now[p] and now[p] != kept[p]], "changed since") + \
        listed([p for p in both if not now[p]], "gone") + \
        listed(set(now) - set(kept), "not among them then") + \
        listed(set(kept) - set(now), "no longer among them")
    return "; ".join(said) or None


def stale(part, sources):
    """The first step whose line is not what the source has there now, or None."""
    for step in part["steps"]:
        lines = sources.get(step["file"])
        if lines is None or not 0 < step["line"] <= len(lines) or \
                lines[step["line"] - 1].strip() != step["code"]:
            return step
    return None


def mainSteps(part):
    """The stops of main at the start of its lines: not those inside a line, where a call
    has returned a value into it."""
    return [s for s in part["steps"] if len(s["frames"]) == 1 and not s.get("inside")]


def projection(part):
    """What the tables show of a part: main's lines and what each leaves."""
    return [(s["file"], s["line"], s["code"], s["allocations"], s["writes"], s["buffered"],
             s["written"], [b["size"] for b in s["blocks"]]) for s in mainSteps(part)]


def rows(part):
    """For each line of main that runs, the line's step and the step after it (main's next):
    what the line left. The last, main's closing brace, leaves main."""
    steps = mainSteps(part)
    return list(zip(steps, steps[1:]))


def figures(step, sizes):
    """What a step shows, by the names the tables and pictures use: the counts, the output,
    and for main's variables their sizes, capacities, blocks and values."""
    blocks = {b["block"]: b["size"] for b in step["blocks"]}
    found = {"allocations": step["allocations"], "writes": step["writes"],
             "written": step["written"], "buffered": step["buffered"],
             "heap": sum(blocks.values())}
    alive = []

    def visit(path, value):
        if "string" in value:
            found[path] = value["string"]
        elif "vector" in value:
            found[path + ".size"] = len(value["vector"])
            found[path + ".capacity"] = value["capacity"]
            found[path + ".block"] = blocks.get(value["block"], 0)
            for index, entry in enumerate(value["vector"]):
                visit("%s[%d]" % (path, index), entry)
        elif "object" in value:
            for member in value["members"]:
                visit("%s.%s" % (path, member["name"]), member["value"])
    for variable in step["frames"][-1]["variables"]:
        value = variable["value"]
        visit(variable["name"], value)
        if "object" in value:
            alive.append((variable["name"], "stack"))
        if "target" in value:
            alive.append(("*" + variable["name"], "heap"))
            visit("*" + variable["name"], value["target"])
    found["alive"] = alive
    found.update({"sizeof " + k: v for k, v in sizes.items()})
    return found


def numbered(part, regions, name):
    """The Step of each row of main's lines: that of the step of main whose region in the
    source (regions: path -> (first, last, N), 0-based lines, from its anchors) holds the
    line. Raises Problem naming a line of main in no step."""
    numbers = []
    for line, _after in rows(part):
        found = [n for first, last, n in regions.get(line["file"], [])
                 if first < line["line"] <= last + 1]
        if not found:
            raise Problem("%s:%d `%s` of %s's main is in no step: begin its step with a comment "
                          "line above it, `// Step N: words`, the words of the heading of the "
                          "Step section that tells it" % (line["file"], line["line"],
                                                          line["code"], name))
        numbers.append(found[0])
    return numbers


def sizesOf(part):
    return part.get("sizes", {})


def lineOfStep(document, library, step):
    """The line of the record's text where a library's part holds that step (a step a line);
    its part's first line where there is no step to name, or the document's."""
    part = lineOfKey(document.lines, library)
    if step is None or library not in document.stood:
        return part
    index = next(i for i, s in enumerate(document.stood[library]["steps"]) if s is step)
    return lineOfKey(document.lines, "steps", part - 1) + 1 + index
