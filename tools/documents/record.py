"""The record of each program's run, kept in the tree (docs/record/NAME.json): the steps gdb
made through the program's own lines, in a part for each C++ library, written by a build that
has that library. The tables of state, the figures at a step and the pictures are made from
it, and so is the step-through view of the walkthrough's HTML copy."""

import json

from base import Problem, SOURCE, Unreadable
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


def stamp(measures):
    """The fields a part made by that build starts with: what it was made with, which the
    check compares, and its compiler on its own, which the view names."""
    return {"made with": madeWith(measures), "compiler": compilerOf(measures)}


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
        self.name = name
        path = SOURCE / relative(name)
        if path.exists():
            super().__init__(relative(name))
        else:  # made by the first update of a build that records the program
            self.relative, self.path, self.text = relative(name), path, ""
            self.lines, self.starts, self.edits, self.substitutions = [], [0], [], []
            self.problems, self.pictures = [], []
        self.stood = readRecord(self.text, self.relative) if self.text else {"program": name}
        self.record = dict(self.stood)

    def write(self, made):
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self.path.write_text(made, encoding="utf-8")

    def made(self):
        return text(self.record)


def sourcesOf(steps):
    """The lines of each source the steps name, as it is now; none of one that is gone."""
    files = sorted({s["file"] for s in steps} | {f["file"] for s in steps for f in s["frames"]})
    return {path: (SOURCE / path).read_text(encoding="utf-8").splitlines() for path in files
            if (SOURCE / path).is_file()}


# What the tool reads of a record, so that a record of another shape is said in a line where it
# is read, not met as a fault wherever a figure reaches into it: each key and what its value is.
INTEGER, TEXT = "a whole number", "a text"
PART = {"made with": TEXT, "compiler": TEXT, "recorder": TEXT, "buffer": INTEGER, "sizes": "an object",
        "steps": "a list"}
STEP = {"file": TEXT, "line": INTEGER, "code": TEXT, "allocations": INTEGER, "writes": INTEGER,
        "buffered": TEXT, "written": TEXT, "blocks": "a list", "frames": "a list"}
BLOCK = {"block": INTEGER, "size": INTEGER, "holder": TEXT}
FRAME = {"file": TEXT, "line": INTEGER, "function": TEXT, "variables": "a list"}
VARIABLE = {"name": TEXT, "value": "an object"}
MEMBER = VARIABLE


def isA(value, kind):
    return {INTEGER: lambda v: isinstance(v, int) and not isinstance(v, bool),
            TEXT: lambda v: isinstance(v, str),
            "a list": lambda v: isinstance(v, list),
            "an object": lambda v: isinstance(v, dict)}[kind](value)


def readRecord(text, relative):
    """A record's text read, as the tool uses it; Unreadable, naming the line and the key,
    where it is not JSON or not of that shape."""
    lines = text.splitlines()

    def unreadable(line, what):
        return Unreadable("%s:%d: %s: restore it (git checkout %s), or remove it for the "
                          "update to write it anew" % (relative, line, what, relative))
    try:
        record = json.loads(text)
    except ValueError as why:
        raise unreadable(getattr(why, "lineno", 1), "not JSON (%s)" % getattr(why, "msg", why)) \
            from None
    if not isinstance(record, dict):
        raise unreadable(1, "not a record, which is an object of its parts")

    def lineOf(key, start=0):
        found = next((i for i in range(start, len(lines))
                      if lines[i].lstrip().startswith(json.dumps(key) + ":")), None)
        return (found if found is not None else start) + 1

    def has(value, shape, line, where):
        for key, kind in shape.items():
            if key not in value:
                raise unreadable(line, "%s has no %s (%s)" % (where, json.dumps(key), kind))
            if not isA(value[key], kind):
                raise unreadable(line, "%s's %s is not %s" % (where, json.dumps(key), kind))

    def valueOf(value, line, where):
        if not isinstance(value, dict):
            raise unreadable(line, "%s is not an object" % where)
        if "string" in value and not isinstance(value["string"], str):
            raise unreadable(line, "%s's \"string\" is not %s" % (where, TEXT))
        if "vector" in value:
            if not isinstance(value["vector"], list) or not isA(value.get("capacity"), INTEGER):
                raise unreadable(line, "%s is a vector without its list of entries and its "
                                 "\"capacity\"" % where)
            for index, entry in enumerate(value["vector"]):
                valueOf(entry, line, "%s's entry %d" % (where, index))
        if "object" in value:
            if not isinstance(value.get("members"), list):
                raise unreadable(line, "%s is an object without its list of \"members\"" % where)
            for member in value["members"]:
                has(member if isinstance(member, dict) else {}, MEMBER, line,
                    "a member of " + where)
                valueOf(member["value"], line, "%s's member %s" % (where, member["name"]))
        if "target" in value:
            valueOf(value["target"], line, "%s's target" % where)

    for key, value in record.items():
        line = lineOf(key)
        if key == "program":
            if not isinstance(value, str):
                raise unreadable(line, "its \"program\" is not %s" % TEXT)
        elif key == "sources":
            if not isinstance(value, dict) or not all(
                    isinstance(v, list) and all(isinstance(l, str) for l in v)
                    for v in value.values()):
                raise unreadable(line, "its \"sources\" are not each source's lines")
        elif key == "sections":
            if not isinstance(value, list) or not all(
                    isinstance(v, dict) and isA(v.get("step"), INTEGER) and
                    isA(v.get("anchor"), TEXT) for v in value):
                raise unreadable(line, "its \"sections\" are not a list of Steps, each its "
                                 "\"step\" and its heading's \"anchor\"")
        elif key in LIBRARIES:
            where = "the %s part" % key
            if not isinstance(value, dict):
                raise unreadable(line, "%s is not an object" % where)
            has(value, PART, line, where)
            if not all(isA(v, INTEGER) for v in value["sizes"].values()):
                raise unreadable(line, "%s's \"sizes\" are not each %s" % (where, INTEGER))
            if not value["steps"]:
                raise unreadable(line, "%s has no steps" % where)
            opening = lineOf("steps", line - 1)
            for index, step in enumerate(value["steps"]):
                at, named = opening + 1 + index, "%s's step %d" % (where, index + 1)
                if not isinstance(step, dict):
                    raise unreadable(at, "%s is not an object" % named)
                has(step, STEP, at, named)
                for block in step["blocks"]:
                    has(block if isinstance(block, dict) else {}, BLOCK, at,
                        "a block of " + named)
                if not step["frames"]:
                    raise unreadable(at, "%s has no frame" % named)
                for frame in step["frames"]:
                    has(frame if isinstance(frame, dict) else {}, FRAME, at,
                        "a frame of " + named)
                    for variable in frame["variables"]:
                        has(variable if isinstance(variable, dict) else {}, VARIABLE, at,
                            "a variable of " + named)
                        valueOf(variable["value"], at,
                                "%s's %s" % (named, variable["name"]))
        else:
            raise unreadable(line, "a key this tool does not know: %s (it knows \"program\", "
                             "\"sources\", \"sections\" and a part for each of %s)"
                             % (json.dumps(key), ", ".join(LIBRARIES)))
    return record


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
    start = next((i for i, l in enumerate(document.lines) if l.startswith(' "%s": {' % library)),
                 None)
    if start is None:
        return 1
    if step is None:
        return start + 1
    steps = document.stood[library]["steps"]
    index = next(i for i, s in enumerate(steps) if s is step)
    opening = next((i for i in range(start, len(document.lines))
                    if document.lines[i].strip() == '"steps": ['), None)
    return start + 1 if opening is None else opening + 2 + index
