"""The quotations of code and the prose that tells them: the sections of Steps a document
holds, the paragraphs of a section, and a quotation marked read."""

import re

from base import Problem, Unreadable
from document import Document
from markers import QUOTATION
from markdownTree import children, markersOf, parsedMarkdown, walk
from sources import digest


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


def quotedLines(lines, shown):
    """The source's lines as a quotation shows them, their common margin taken off; without
    their comments where the block shown has none: the source's comments speak to its
    readers, and a quotation without them stays so."""
    if all(commentStart(l) == len(l) for l in (shown + "\n").splitlines()):
        lines = [l[:commentStart(l)].rstrip() for l in lines if not l.strip().startswith("//")]
    margin = min((len(l) - len(l.lstrip()) for l in lines if l.strip()), default=0)
    return "\n".join(l[margin:] for l in lines) + "\n"


def readMarker(path, name, digest):
    """A quotation's marker, its prose read when its code's digest was this."""
    return "<!-- code from %s: %s; read %s -->" % (path, name, digest)


def markRead(place):
    """A quotation's prose marked read: its marker (at FILE:LINE) with the digest of the code
    its block holds now, as the update wrote it, as (file, line, its new text, what is said).
    Unreadable where no quotation stands there."""
    relative, _, line = place.rpartition(":")
    if not relative or not line.isdigit():
        raise Unreadable("%s: not FILE:LINE, a quotation's marker" % place)
    document = Document(relative)
    number = int(line)
    marker, quotation, block = next(
        ((marker, quotation, block) for marker, node, block in
         markersOf(parsedMarkdown(document.text, relative))
         if node.span and node.span[0] == number
         for quotation in [QUOTATION.fullmatch(marker)] if quotation), (None, None, None))
    if not quotation or not quotation.group(2) or block is None or block.kind != "CodeBlock":
        raise Unreadable("%s: no quotation's marker <!-- code from PATH: NAME --> before a "
                         "fenced block" % place)
    path, name, _ = quotation.groups()
    now = digest(block.content[1] + "\n")
    stood = document.lines[number - 1]
    made = stood.replace("<!-- %s -->" % marker, readMarker(path, name, now))
    return relative, number, made, "%s: read %s, as the code quoted there stands now" % (place,
                                                                                        now)


def partsOf(blocks):
    """(heading, program) of each part of a document: a heading of level 1 or 2, "## NAME: ..."
    opening a program's part (program None for any other)."""
    found = []
    for block in blocks:
        if block.kind == "Header" and block.content[0] <= 2:
            program = re.match(r"(\w+): ", plain(children(block)[0]))
            found.append((block, program.group(1) if program else None))
    return found


def stepSections(blocks):
    """For each program that a "## NAME: ..." heading opens a part of, its "### Step N: ..."
    headings: (N, the heading's words, its line, its anchor, which the view links a stop to)."""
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
                found[program].append((int(step.group(1)), text, block.span[0],
                                       block.content[1][0]))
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
            found.append((node.span[0], excerpt(paragraphText(node))))
    walk([b for b in blocks if b.kind != "Table"], visit)
    # Its headings too: "Step 9: an insertion in the middle" tells the code as much.
    found += [(h.span[0], excerpt(plain(children(h)[0]))) for h in headings
              if start <= h.span[0] < end]
    return sorted(set(found))


def excerpt(text):
    """A paragraph's first words, as the update and the check name it."""
    text = " ".join(text.split())
    return '"%s"' % (text if len(text) <= 60 else text[:57].rstrip() + "...")


def paragraphText(node):
    """A paragraph's words, as a reader reads them."""
    words = []
    walk(children(node)[0], lambda n, i: words.append(
        {"Str": lambda c: c, "Code": lambda c: c[1]}.get(n[i].kind, lambda c: " ")(
            n[i].content) if n[i].kind in ("Str", "Code", "Space", "SoftBreak") else ""))
    return "".join(words)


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




def inStep(document, line, name, steps, heading):
    """A problem where a quotation of one step stands in the section of another: the update
    would write the code of the step it names under the heading of the other."""
    quoted = re.fullmatch(r".+, step (\d+)", name.strip()) if " to " not in name else None
    under = next((n for n, _, at, _ in steps if at == heading), None)
    if quoted and under is not None and int(quoted.group(1)) != under:
        document.problem(line, "a quotation of %s in the section of Step %d: name step %d, or "
                         "quote it in its own" % (name.strip(), under, under))


def anchored(document, blocks, sections, sources):
    """Each anchor of a function whose steps the document quotes holds the words of its
    program's "Step N" heading, and each is a heading's: so that the source and the text
    cannot drift apart. sections: for each program, (document, its "Step N" sections)."""
    parts = [(b.span[0], program) for b, program in partsOf(blocks)]
    headingLines = sorted(b.span[0] for b in blocks if b.kind == "Header" and b.span)
    seen = set()
    for line, path, name in document.quoted:
        program = next((p for at, p in reversed(parts) if at < line), None)
        inStep(document, line, name, sections.get(program, (None, []))[1],
               max((at for at in headingLines if at < line), default=0))
        for function in [found.group(1) for found in
                         (re.fullmatch(r"(.+), step \d+", n.strip()) for n in name.split(" to "))
                         if found]:
            if (program, path, function) in seen or program not in sections:
                continue
            seen.add((program, path, function))
            anchorsHeld(document, line, program, path, function, sections[program][1],
                        sources)


def anchorsHeld(document, line, program, path, function, steps, sources):
    """A problem for each anchor of the function's steps that is not a "Step N" heading of the
    program's part, word for word."""
    headings = {n: (words, at) for n, words, at, _ in steps}
    try:
        anchors = sources.anchors(path, function)
    except Problem:
        return  # said where the quotation names it
    for at, number, words in anchors:
        if number not in headings:
            document.problem(line, "%s:%d `// %s` begins a step that %s's part has no heading "
                             "of: \"### %s\"" % (path, at + 1, words, program, words))
        elif headings[number][0] != words:
            document.problem(headings[number][1], "the heading \"%s\" is not the words of its "
                             "anchor, %s:%d `// %s`: make them one"
                             % (headings[number][0], path, at + 1, words))
