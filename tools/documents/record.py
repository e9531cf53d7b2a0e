"""The record of each program's run, kept in the tree (docs/record/NAME.json): the steps gdb
made through the program's own lines, in a part for each C++ library, written by a build that
has that library. The tables of state, the figures at a step and the pictures are made from
it, and so is the step-through view of the walkthrough's HTML copy."""

import json

from base import Problem, SOURCE
from document import Document

FOLDER = "docs/record"
LIBRARIES = ("libstdc++", "libc++")


def relative(name):
    return "%s/%s.json" % (FOLDER, name)


def madeWith(measures):
    """What a build's part is made with: the library, the compiler, the word size. The lines
    where a program stops are the compiler's to choose."""
    facts = measures.buildFacts()
    compiler = measures.build.fact("compiler")
    family, _, version = compiler.partition(" ")
    return "%s %s, %s %s, %s-bit" % (facts["library"], facts["library version"], family,
                                     version.partition(".")[0], facts["bits"])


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
        try:
            self.stood = json.loads(self.text) if self.text else {"program": name}
        except ValueError as why:
            self.problem(1, "not JSON: %s" % why)
            self.stood = {"program": name}
        self.record = dict(self.stood)

    def write(self, made):
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self.path.write_text(made, encoding="utf-8")

    def made(self):
        return text(self.record)


def sourcesOf(steps):
    files = sorted({s["file"] for s in steps} | {f["file"] for s in steps for f in s["frames"]})
    return {path: (SOURCE / path).read_text(encoding="utf-8").splitlines() for path in files}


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
    opening = next(i for i in range(start, len(document.lines))
                   if document.lines[i].strip() == '"steps": [')
    return opening + 2 + index
