"""The markers a document may hold, each kind once, in one table: its form as it is written,
what follows it, the documents where it may stand, the scope that writes it, what it means and
the handler that writes it. A form's words in capitals are its places (P a
program, PATH a source, ...), and what stands in [brackets] may be left out; nothing else of a
marker is read. The dispatch of the writer and of a manual page's examples, the tool's help and
HACKING.md's table of markers are all made from this table."""

import re
import textwrap
from collections import namedtuple

from base import COSTS, LISTS, MARKDOWN

Marker = namedtuple("Marker", "form follows documents scope means handler")
# A marker's handler is the method of the writer that writes it (Writer.output), or the
# function of copies.py that writes a manual page's (copies.manualOutput).

# What follows a marker: a block on the marker's next line, a manual page's example (.EX ...
# .EE), a paragraph of prose (or the lines of a CMake file's string), or, for a number's marker,
# the number just before it.
BLOCK, TABLE, NUMBER, EXAMPLE, PARAGRAPH = "fenced block", "table", "number", "example", \
    "paragraph"
# The documents a marker may stand in: these two, or a document by its name. A manual page's
# marker is a comment, .\\" words, before its example (.EX) or ending its number's line.
EVERY, MANUAL = "any Markdown document", "manual pages"
# The CMake files whose strings a reader sees (the package's description, its title): their
# marker is a comment line, # words, before the lines it marks.
CMAKE = "CMake files"
CMAKE_FILES = ["CMakeLists.txt", "packaging/CMakeLists.txt"]
# The scope that writes a marker's block: `both` where its handler writes what each scope makes,
# the figure's where it is the scope of the figure it names, `none` where nothing is written.
BOTH, OF_FIGURE, NONE = "both", "the figure's", "none"

# What each place of a form may be, and the name of its group in a marker's match.
PLACES = {"P": ("program", r"\S+"), "PATH": ("path", r"\S+?"), "NAME": ("name", r".+?"),
          "DIGEST": ("digest", r"[0-9a-f]{8}"), "GROUP": ("group", r".*"),
          "QUALIFIERS": ("qualifiers", r"[^,]+(?:, [^,]+)*"), "WHAT": ("what", r"[^,]*?"),
          "N": ("step", r"\d+"), "WORDS": ("words", r".*\{\}.*"), "REASON": ("reason", r".*")}

# The markers of a number, which stand just after it: the writer's figure() reads each.
FIGURE, SET_IN, STANDS = NUMBERED = (
    Marker("figure: WHAT[ of P][ at step N][, QUALIFIERS]", NUMBER, (EVERY, MANUAL), OF_FIGURE,
           "a figure that a run or the sources measure (the table of figures names each); "
           "QUALIFIERS \"below N\": the sentence holds only where it is below N", "Writer.figure"),
    Marker("set in PATH: WORDS", NUMBER, (EVERY, MANUAL), "tree",
           "a number the source PATH sets, where it says WORDS, {} for the number",
           "Writer.figure"),
    Marker("stands: REASON", NUMBER, (EVERY, MANUAL), NONE,
           "the reader's own number, kept for REASON", "Writer.figure"),
)

MARKERS = [
    Marker("output of P", BLOCK, (EVERY,), "tree", "the text P prints, whole", "Writer.output"),
    Marker("output of P, in part", BLOCK, (EVERY,), "tree",
           "a part of P's text: its parts, in order, are the whole text", "Writer.outputInPart"),
    Marker("error of P into a full disk", BLOCK, (EVERY,), "build",
           "P's standard error, its output going to /dev/full", "Writer.errorIntoFullDisk"),
    Marker("strace of P into a file", BLOCK, (EVERY,), "build",
           "strace -e trace=write of a run of P into a file", "Writer.strace"),
    Marker("code from PATH[: NAME][; read DIGEST]", BLOCK, (EVERY,), "tree",
           "what NAME gives of the source: a function as C++ names it (main, "
           "MyRobot::getRobotName), class X, A to B, F, step N (from the anchor // Step N: "
           "words in F) or line TEXT; DIGEST, that of the code as its prose was last read (the "
           "update writes the first; read FILE:LINE, the next)", "Writer.code"),
    Marker("packages of GROUP", BLOCK, (EVERY,), "tree",
           "apt-get install of that group of tools/packages.txt", "Writer.packages"),
    Marker("state of P", TABLE, (EVERY,), "build",
           "the table of state of P's run, a row a line of main, from its record",
           "Writer.state"),
] + [
    Marker(name, TABLE, (document,), "tree", "the table of %s, an entry a row" % path,
           "Writer.listed")
    for name, (document, path, _) in LISTS.items()
] + [
    Marker("output of P", EXAMPLE, (MANUAL,), "tree", "the text P prints, whole",
           "copies.manualOutput"),
    Marker("error of P into a full disk", EXAMPLE, (MANUAL,), "build",
           "P's standard error, its output going to /dev/full", "copies.manualError"),
    Marker("run of P into a full disk", EXAMPLE, (MANUAL,), "build",
           "the reader's command, $ ...; echo \"status $?\", kept, then P's standard error and "
           "the status it echoes", "copies.manualRun"),
    Marker(COSTS, TABLE, ("README.md",), BOTH,
           "the benchmark's table of what a run costs, and the line under it", "Writer.costs"),
    Marker("figures", TABLE, ("HACKING.md",), "tree",
           "the table of the figures a marker may name (figures.py)", "Writer.figureTable"),
    Marker("markers", TABLE, ("HACKING.md",), "tree", "this table of the markers",
           "Writer.markerTable"),
    Marker("message of an uncaught std::bad_alloc, QUALIFIERS", BLOCK, (EVERY,), "build",
           "the C++ runtime's message, in a build that QUALIFIERS names (a C++ library, ...)",
           "Writer.badAlloc"),
] + [
    Marker("tells PATH[: NAME][; read DIGEST]", PARAGRAPH, (document,), "tree",
           "words no run decides (\"in the middle\", \"a pair\", \"a copy\") of what NAME "
           "gives of the source, as a quotation names it, or of all of PATH without NAME; "
           "DIGEST, that of the code as the paragraph was last read (the update writes the "
           "first; read FILE:LINE, the next)", "Writer.tells")
    for document in (EVERY, MANUAL, CMAKE)
] + list(NUMBERED)


def pattern(form):
    """The regular expression of a form: its places as groups, its [brackets] optional."""
    made = ""
    for part in re.split(r"(\[|\]|\b(?:%s)\b)" % "|".join(PLACES), form):
        if part == "[":
            made += "(?:"
        elif part == "]":
            made += ")?"
        elif part in PLACES:
            made += "(?P<%s>%s)" % PLACES[part]
        else:
            made += re.escape(part)
    return re.compile(made)


PATTERNS = [(pattern(marker.form), marker) for marker in MARKERS]

# A quotation of code's marker, which `read FILE:LINE` finds and writes its digest into.
QUOTATION = next(regex for regex, marker in PATTERNS if marker.handler == "Writer.code")

# How a number's marker starts, as pandoc gives it (<!-- figure: ...).
NUMBERS = tuple("<!-- " + re.split(r"[A-Z\[]", marker.form)[0] for marker in MARKERS
                if marker.follows == NUMBER)


def kindOf(marker, relative):
    """(the kind, its match) of a marker's words in the document (MANUAL for a manual page),
    or None where no kind of that document has that form: the first entry it matches."""
    return next(((kind, found) for regex, kind in PATTERNS
                 if relative in kind.documents or EVERY in kind.documents and relative in MARKDOWN
                 or CMAKE in kind.documents and relative in CMAKE_FILES
                 for found in [regex.fullmatch(marker)] if found), None)


# The marker of a paragraph that tells code, in whichever document it stands.
TELLS = next(regex for regex, marker in PATTERNS if marker.follows == PARAGRAPH)


def tellsKind(marker):
    """The match of a paragraph's marker `tells ...`, or None."""
    return TELLS.fullmatch(marker)


def numberKind(marker):
    """(the kind, its match) of a number's marker's words, in any document, or None."""
    return next(((kind, found) for regex, kind in PATTERNS if kind in NUMBERED
                 for found in [regex.fullmatch(marker)] if found), None)


def written(kind):
    """A marker as it is written: a comment of Markdown's, a manual page's .\\" words, or a
    CMake comment line."""
    if kind.documents == (CMAKE,):
        return "# " + kind.form
    return '.\\" ' + kind.form if kind.documents == (MANUAL,) else "<!-- %s -->" % kind.form


def where(kind):
    return ", ".join(kind.documents)


def table():
    """HACKING.md's table of the markers: each form, what follows it, where it may stand, the
    scope that writes it, what it is, and the writer's method that writes it."""
    return [["`%s`" % written(kind), kind.follows, where(kind), kind.scope, kind.means,
             "`%s`" % kind.handler] for kind in MARKERS]


def helped():
    """The tool's help of the markers, from the same table."""
    return "".join("  %s\n%s\n" % (written(kind), textwrap.fill(
        "%s, in %s, scope %s: %s" % ("just after its number" if kind.follows == NUMBER else
                                     "just before its " + kind.follows, where(kind), kind.scope,
                                     kind.means), 96, initial_indent=" " * 6,
        subsequent_indent=" " * 6, break_on_hyphens=False)) for kind in MARKERS)
