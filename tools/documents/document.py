"""A document as it stands and as the tool makes it: its lines, the edits made to it, and the
problems found in it."""

import re

from base import SOURCE, readText
from markdownTree import tableRows


class Document:
    """A document's text, the edits that make it as it should be, and the problems found in it."""

    def __init__(self, relative, text=None):
        """The document at `relative` in the tree, its text read from there unless given."""
        self.relative = relative
        self.path = SOURCE / relative
        self.text = readText(self.path, relative) if text is None else text
        self.lines = self.text.splitlines(keepends=True)
        self.starts = [0]
        for line in self.lines:
            self.starts.append(self.starts[-1] + len(line))
        self.edits = []  # (first line, first column, last line, end column, new text), 1-based
        self.substitutions = []  # (pattern, replacement, count), made once the edits are
        self.problems = []
        self.written = set()  # lines the tool writes whole, outside any block
        self.installs = 0  # the install lines written so far: the first updates apt's lists
        self.pictures = []  # those a Markdown document shows, as pandoc reads it
        # What the pass over its markers gathers for the checks after it: the blocks pandoc
        # read, each quotation of code, (line, its name's path and name), the text of each
        # program's output quoted in parts so far, and the paragraphs that tell code changed
        # since they were read (line -> [their first words, the lines of the markers]).
        self.blocks = []
        self.quoted = []
        self.outputParts = {}
        self.unread = {}

    def problem(self, line, message):
        self.problems.append("%s:%s: %s" % (self.relative, line, message))

    def replaceLines(self, first, last, lines):
        """Lines first..last (1-based, inclusive; last = first - 1 to insert) become `lines`."""
        self.edits.append((first, 1, last + 1, 1, "".join(lines)))

    def replaceSpan(self, span, text):
        self.edits.append(tuple(span) + (text,))

    def lineAfter(self, line):
        """Where a line of the text as it stands is in the text as made: moved by the lines
        that the edits before it add or take away."""
        return line + sum(new.count("\n") - (last - first)
                          for first, _, last, end, new in self.edits if (last, end) <= (line, 1))

    def offset(self, line, column):
        return self.starts[min(line, len(self.starts)) - 1] + column - 1

    def at(self, span):
        return self.text[self.offset(span[0], span[1]):self.offset(span[2], span[3])]

    def write(self, made):
        self.path.write_text(made, encoding="utf-8")

    def made(self):
        text = self.text
        for first, column, last, end, new in sorted(self.edits, reverse=True):
            text = text[:self.offset(first, column)] + new + text[self.offset(last, end):]
        for pattern, replacement, count in self.substitutions:
            text = re.sub(pattern, replacement, text, count=count)
        return text


def followed(document, marker, block, kind):
    """Whether the marker's line is followed at once by a block of that kind (CodeBlock or
    Table); a problem of the document if not."""
    if block is None or block.kind != kind or not block.span or \
            block.span[0] != marker.span[0] + 1:
        document.problem(marker.span[0], "the marker is not followed at once by its %s"
                         % {"CodeBlock": "fenced block", "Table": "table"}[kind])
        return False
    return True


def fenced(document, marker, node, content):
    """Makes the fenced block just after a marker's line hold `content` (text of lines)."""
    line = marker.span[0] + 1
    opening = document.lines[line - 1]
    indent = opening[:len(opening) - len(opening.lstrip(" "))]
    if not opening.lstrip().startswith("```"):
        document.problem(marker.span[0], "the marker is not followed at once by a fenced block")
        return
    count = len(node.content[1].split("\n")) if node.content[1] else 0
    closing = line + count + 1
    if closing > len(document.lines) or not document.lines[closing - 1].strip().startswith("```"):
        document.problem(line, "cannot find where this fenced block ends")
        return
    lines = [(indent + l if l else "") + "\n" for l in content.splitlines()]
    document.replaceLines(line + 1, closing - 1, lines)


def tabled(document, marker, block, heading, rows):
    """Makes the table just after a marker's line hold the heading and the rows (lists of cells'
    text), its rule line kept as it stands."""
    first = marker.span[0] + 1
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
