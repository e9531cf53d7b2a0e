"""Markdown read by pandoc: its syntax tree, with each node's place in the text, the markers,
the links and the pictures of a document."""

import hashlib
import json
import pickle
import re
import subprocess

from base import Problem, Unreadable, keptWhole


class Node:
    """A block or inline of pandoc's tree, with the source lines and columns it spans."""

    def __init__(self, kind, content, span):
        self.kind, self.content, self.span = kind, content, span
        self.held = None  # what it holds, once asked (children)


def parsedMarkdown(text, name):
    """The document's blocks as pandoc reads GitHub's Markdown, each with its place; read once
    for each text (the walkthrough is read for its markers, its links and as it is installed).
    The tree is shared: no reader changes it."""
    if text not in PARSED:
        kept = KEPT / hashlib.sha256(text.encode()).hexdigest() if KEPT else None
        if kept and kept.is_file():
            PARSED[text] = pickle.loads(kept.read_bytes())
        else:
            PARSED[text] = pandocTree(text, name)
            if kept:
                KEPT.mkdir(exist_ok=True)
                keptWhole(kept, PARSED[text])
    return PARSED[text]


PARSED = {}
# A folder that keeps each text's tree, by its hash, for later runs of the tool (--runs).
KEPT = None


def pandocTree(text, name):
    try:
        result = subprocess.run(["pandoc", "--from", "gfm+sourcepos", "--to", "json"],
                                input=text.encode(), capture_output=True, check=False)
    except FileNotFoundError:
        raise Unreadable("pandoc: not installed, and it reads the Markdown (sudo apt-get "
                         "install -y pandoc)") from None
    if result.returncode != 0:
        raise Problem("pandoc cannot read %s: %s" % (name, result.stderr.decode()))
    return unwrapped(json.loads(result.stdout)["blocks"], None)


RANGE = re.compile(r"(\d+):(\d+)-(\d+):(\d+)")


def spanOf(attributes):
    """The place pandoc gives a node: its first line and column, its last line and the column
    after it. A node may have several ranges (a line each, inside a list item; pandoc 3 gives a
    table its rule's range before the whole's): it spans from the first start to the last end."""
    places = [value for key, value in attributes[2] if key == "data-pos"]
    if not places:
        return None
    # Inside a list item, a block carries the item's place first, then its own.
    ranges = [tuple(map(int, found)) for found in RANGE.findall(places[-1])]
    if not ranges:
        return ()
    return min(r[:2] for r in ranges) + max(r[2:] for r in ranges)


def unwrapped(items, span):
    """pandoc's tree with the Divs and Spans that only carry a place taken away, their place
    given to what they held. (pandoc 3.11 and later mark such a wrapper as one, wrapper="1".)"""
    nodes = []
    for item in items:
        kind, content = item["t"], item.get("c")
        if kind in ("Div", "Span") and content[0][0] == "" and not content[0][1] and \
                content[0][2] and \
                all(key in ("data-pos", "wrapper") for key, _ in content[0][2]):
            nodes += unwrapped(content[1], spanOf(content[0]) or span)
            continue
        if kind in ("CodeBlock", "Code", "Header", "Link", "Image", "Table"):
            own = spanOf(content[1] if kind == "Header" else content[0])
            nodes.append(Node(kind, content, own or span))
        else:
            nodes.append(Node(kind, content, span))
    return nodes


def children(node):
    """The blocks and inlines a node holds, each list of them as pandoc keeps it; made once a
    node, as each walk of the tree asks again."""
    if node.held is None:
        node.held = held(node)
    return node.held


def held(node):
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
    if kind == "Table":
        _attr, _caption, _specs, head, bodies, _foot = content
        rows = head[1] + [row for body in bodies for row in body[3]]
        return [unwrapped(cell[4], node.span) for row in rows for cell in row[1]]
    return []


def walk(nodes, visit):
    """Calls visit(list, index) for every node of every list in the tree, tables' cells too."""
    for index, node in enumerate(nodes):
        visit(nodes, index)
        for inner in children(node):
            walk(inner, visit)



def labelledItems(nodes, label):
    """Each item of a bullet list in the tree that opens with the label in emphasis (*Try:*,
    *Exercise:*): the item's blocks, and the inlines of its first block after the label."""
    found = []

    def visit(lists, index):
        if lists[index].kind != "BulletList":
            return
        for item in children(lists[index]):
            first = item[0] if item else None
            opening = children(first)[0] if first and first.kind in ("Plain", "Para") else []
            if opening and opening[0].kind == "Emph" and "".join(
                    n.content for n in children(opening[0])[0] if n.kind == "Str") == label:
                found.append((item, opening[1:]))
    walk(nodes, visit)
    return found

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


MARKER = re.compile(r"^<!-- (.*) -->\n?$")


def markersOf(blocks, chained=()):
    """(marker, its node, the block just after it) for each marker comment of a document; the
    block after a marker that starts with one of `chained` is the first after the run of such
    markers it starts (several that mark one paragraph)."""
    found = []

    def markerOf(node):
        if node.kind == "RawBlock" and node.content[0] == "html" and \
                MARKER.match(node.content[1]):
            return MARKER.match(node.content[1]).group(1)
        return None

    def visit(nodes, index):
        marker = markerOf(nodes[index])
        if marker is not None:
            after = index + 1
            while chained and marker.startswith(chained) and after < len(nodes) and \
                    (markerOf(nodes[after]) or "").startswith(chained):
                after += 1
            found.append((marker, nodes[index], nodes[after] if after < len(nodes) else None))
    walk(blocks, visit)
    return found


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
