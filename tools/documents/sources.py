"""What a quotation of a C++ source names, and where that stands in the source: a function or a
class as clang's syntax tree places it, a run of them, a step of a function's body from the
source's own anchors, or one line by its text. No closest match: a name resolves to exactly one
region, or the quotation is refused."""

import concurrent.futures
import hashlib
import json
import re
import subprocess

from base import Problem, SOURCE, Unreadable

# A comment line of a function's body that begins a step: "// Step 4: the first print, and a
# copy", the walkthrough's heading of that step, word for word.
ANCHOR = re.compile(r"^\s*// (Step (\d+): .*\S)\s*$")
FUNCTIONS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl")


def digest(code):
    """The short digest of a quotation's code that its marker keeps once its prose is read."""
    return hashlib.sha256(code.encode()).hexdigest()[:8]


class Declaration:
    def __init__(self, name, kind, first, last, body):
        # Lines are 0-based and inclusive; body is (the line of "{", the line of "}").
        self.name, self.kind, self.first, self.last, self.body = name, kind, first, last, body


class Sources:
    """The regions of the sources that the quotations name, each source's declarations asked
    of clang once a run (and kept with the build's runs, by the source's digest)."""

    def __init__(self, measures):
        self.measures = measures  # its once() and its cache, kept with the build's runs

    def lines(self, path):
        return (SOURCE / path).read_text(encoding="utf-8").splitlines()

    @staticmethod
    def key(path, top):
        text = (SOURCE / path).read_bytes()
        return ("declarations", path, hashlib.sha256(text).hexdigest(), top), text

    def declarations(self, path, top):
        key, text = self.key(path, top)
        return self.measures.once(key, lambda: declarationsOf(path, top, text))

    def ask(self, quotations):
        """Asks clang at once, side by side, for what the quotations ((path, name)) will need
        of it, where it is not known yet."""
        wanted = {}
        for path, name in quotations:
            if not (SOURCE / path).is_file():
                continue
            for part in name.split(" to "):
                part = re.sub(r", step \d+$", "", part.strip())
                if part.startswith("line "):
                    continue
                top = part.rpartition(" ")[2].split("::")[0]
                key, text = self.key(path, top)
                if key not in self.measures.cache:
                    wanted[key] = (path, top, text)
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            made = {key: pool.submit(declarationsOf, *asked) for key, asked in wanted.items()}
        for key, future in made.items():
            try:
                found = future.result()
            except Problem:
                continue  # said where a quotation asks for it
            self.measures.once(key, lambda found=found: found)

    def region(self, path, name):
        """(first, last) line of the source, 0-based and inclusive, that the name gives, or
        Problem saying why it gives none or several."""
        if name.startswith("line "):
            text = name[len("line "):]
            found = [i for i, l in enumerate(self.lines(path)) if l.strip() == text]
            # A line of that text, whole; or else, where it says " to ", a run of lines.
            if found or " to " not in name:
                return exactlyOne(found, "`%s`" % name, path, lambda i: i + 1,
                                  lambda i: (i, i))
        if " to " in name:
            start, _, end = name.partition(" to ")
            first, _ = self.region(path, start.strip())
            _, last = self.region(path, end.strip())
            if last < first:
                raise Problem("%s ends before it starts in %s (lines %d and %d)"
                              % (name, path, first + 1, last + 1))
            return first, last
        step = re.fullmatch(r"(.+), step (\d+)", name)
        if step:
            regions = self.steps(path, step.group(1))
            number = int(step.group(2))
            found = [r for r in regions if r[2] == number]
            return exactlyOne(found, "`%s` (an anchor `// Step %d: words` in the body of %s)"
                              % (name, number, step.group(1)), path, lambda r: r[0] + 1,
                              lambda r: (r[0], r[1]))
        found = self.named(path, name)
        return exactlyOne(found, "`%s`" % name, path, lambda d: d.first + 1,
                          lambda d: (d.first, d.last))

    def named(self, path, name):
        """The declarations of the source that the name gives: `class X`, `struct X`, or a
        function as C++ qualifies it. Definitions where there are any."""
        kind, _, qualified = name.rpartition(" ")
        if kind and kind not in ("class", "struct"):
            raise Problem("%s names no function, class, step or line of %s: a function as C++ "
                          "names it (MyRobot::getRobotName), class X, A to B, main, step N or "
                          "line TEXT" % (name, path))
        top = qualified.split("::")[0]
        found = [d for d in self.declarations(path, top) if d.name == qualified and
                 (d.kind == kind if kind else d.kind == "function")]
        defined = [d for d in found if d.body is not None]
        return defined or found

    def steps(self, path, function):
        """(first, last, N) of each step of the function's body: from its anchor to the next, or
        to the body's end, its trailing blank lines left out."""
        lines = self.lines(path)
        bodies = [d for d in self.named(path, function) if d.body]
        body = exactlyOne(bodies, "`%s` (a function with a body)" % function, path,
                          lambda d: d.first + 1, lambda d: d.body)
        anchors = [(i, int(ANCHOR.match(lines[i]).group(2))) for i in range(body[0] + 1, body[1])
                   if ANCHOR.match(lines[i])]
        regions = []
        for index, (line, number) in enumerate(anchors):
            end = anchors[index + 1][0] if index + 1 < len(anchors) else body[1]
            last = end - 1
            while last > line and not lines[last].strip():
                last -= 1
            regions.append((line, last, number))
        return regions

    def anchors(self, path, function):
        """(line, N, words) of each anchor of the function's body, 0-based lines."""
        lines = self.lines(path)
        return [(first, number, ANCHOR.match(lines[first]).group(1))
                for first, _, number in self.steps(path, function)]


def exactlyOne(found, what, path, lineOf, regionOf):
    if not found:
        raise Problem("%s gives nothing in %s" % (what, path))
    if len(found) > 1:
        raise Problem("%s gives %d places in %s, at its lines %s: name one"
                      % (what, len(found), path, ", ".join(str(lineOf(f)) for f in found)))
    return regionOf(found[0])


def declarationsOf(path, top, text):
    """The source's own declarations whose qualified names hold `top`, as clang's syntax tree
    of it gives them (-ast-dump-filter): [Declaration]."""
    source = SOURCE / path
    command = ["clang++", "-x", "c++", "-std=c++17", "-fsyntax-only", "-Xclang",
               "-ast-dump=json", "-Xclang", "-ast-dump-filter=" + top, source.name]
    try:
        result = subprocess.run(command, cwd=source.parent, capture_output=True, check=False)
    except FileNotFoundError:
        raise Unreadable("clang++: not installed, and it reads the quoted C++ sources (sudo "
                         "apt-get install -y clang)") from None
    if result.returncode != 0:
        raise Problem("clang++ cannot read %s: %s" % (path, result.stderr.decode().strip()))
    output, decoder, position, trees = result.stdout.decode(), json.JSONDecoder(), 0, []
    while True:
        while position < len(output) and output[position].isspace():
            position += 1
        if position == len(output):
            break
        tree, position = decoder.raw_decode(output, position)
        trees.append(tree)
    # A location leaves out its file where it is the one printed before it: followed in order.
    current = [None]

    def located(node):
        if isinstance(node, dict):
            if "offset" in node:
                current[0] = node.get("file", current[0])
                node["file"] = current[0]
                return
            for value in node.values():
                located(value)
        elif isinstance(node, list):
            for value in node:
                located(value)
    located(trees)
    starts = [0]
    for line in text.split(b"\n"):
        starts.append(starts[-1] + len(line) + 1)

    def lineOf(offset):
        return next(i for i in range(len(starts)) if starts[i + 1] > offset)

    def place(location):
        # Where a macro's expansion stands, not where the macro was defined.
        location = location.get("expansionLoc", location)
        return location.get("file"), location.get("offset")

    names = {}  # a record's id: its qualified name
    found = []

    def visit(node, prefix):
        kind = node.get("kind")
        name = node.get("name")
        if name is None or node.get("isImplicit"):
            for inner in node.get("inner", []):
                if kind in ("NamespaceDecl", "LinkageSpecDecl", "TranslationUnitDecl"):
                    visit(inner, prefix)
            return
        parent = names.get(node.get("parentDeclContextId"))
        qualified = "%s::%s" % (parent, name) if parent else prefix + name
        if kind == "CXXRecordDecl":
            names[node["id"]] = qualified
        begin, end = node.get("range", {}).get("begin", {}), node.get("range", {}).get("end", {})
        (beginFile, beginOffset), (endFile, endOffset) = place(begin), place(end)
        own = beginFile == source.name and endFile == source.name
        if own and kind in FUNCTIONS + ("CXXRecordDecl",):
            body = next((b for b in node.get("inner", []) if b.get("kind") == "CompoundStmt"),
                        None)
            braces = (lineOf(place(body["range"]["begin"])[1]),
                      lineOf(place(body["range"]["end"])[1])) if body else None
            if kind == "CXXRecordDecl":
                if node.get("completeDefinition"):
                    found.append(Declaration(qualified, node.get("tagUsed"), lineOf(beginOffset),
                                             lineOf(endOffset), ()))
            else:
                defaulted = node.get("explicitlyDefaulted") or node.get("explicitlyDeleted")
                found.append(Declaration(qualified, "function", lineOf(beginOffset),
                                         lineOf(endOffset),
                                         braces if body else (() if defaulted else None)))
        if kind in ("CXXRecordDecl", "NamespaceDecl"):
            for inner in node.get("inner", []):
                visit(inner, qualified + "::")
    for tree in trees:
        visit(tree, "")
    return found
