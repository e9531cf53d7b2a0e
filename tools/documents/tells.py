"""Prose that tells code in words no run decides ("in the middle", "a pair of robots", "a
copy"), where no quotation of that code stands beside it: the README's, a manual page's, the
package's description. A marker before such a paragraph names the code it tells and keeps the
digest of that code as the paragraph was last read, so that a change of the code lists the
paragraph to read again, as a quotation's section is listed."""

import re

from base import SOURCE, Problem, Unreadable
from document import Document
import markers
from quotations import excerpt
from sources import Sources, digest

# A marker's words in each kind of document that may hold one: a Markdown comment, a manual
# page's .\" comment, a CMake comment line.
WRAPPED = [re.compile(r"<!-- (tells .*?) -->"), re.compile(r'^\.\\" (tells .*)$'),
           re.compile(r"^\s*# (tells .*)$")]
READ = re.compile(r"(tells \S+?(?:: .+?)?); read [0-9a-f]{8}")


def toldDigest(sources, path, name):
    """The digest of the code a marker names as it stands now: the lines NAME gives of PATH, or
    the whole of PATH without a name; Problem where it gives none."""
    if not (SOURCE / path).is_file():
        raise Problem("no source %s" % path)
    lines = sources.lines(path)
    if name:
        first, last = sources.region(path, name)
        lines = lines[first:last + 1]
    # Without the digests its own markers keep, which the same update may write: the digest of
    # a file that tells code stays that of its words.
    return digest(READ.sub(r"\1", "\n".join(lines) + "\n"))


def readWords(found, now):
    """A marker's words, its paragraph read when the code's digest was `now`."""
    return "tells %s%s; read %s" % (found["path"], ": " + found["name"] if found["name"] else "",
                                    now)


def told(writer, document, line, paragraph, words, found):
    """The marker at `line` of the paragraph at `paragraph`: its first digest written, or the
    paragraph listed to read where the code it tells changed since."""
    try:
        now = toldDigest(writer.sources, found["path"], found["name"])
    except Problem as why:
        document.problem(line, str(why))
        return
    if found["digest"] is None:
        # The first time: the paragraph is taken as read.
        stood = document.lines[line - 1]
        document.replaceLines(line, line, [stood.replace(found.string, readWords(found, now))])
    elif found["digest"] != now:
        document.unread.setdefault(paragraph, [words, []])[1].append(line)


def followed(document, marker, block):
    """Whether a paragraph's marker is followed by its paragraph or heading, at once or after
    other such markers only; a problem of the document if not."""
    between = document.lines[marker.span[0]:block.span[0] - 1] if block and block.span else []
    if block is None or block.kind not in ("Para", "Plain", "Header") or not block.span or \
            not all(WRAPPED[0].fullmatch(line.strip()) for line in between):
        document.problem(marker.span[0], "the marker is not followed at once by its paragraph")
        return False
    return True


def cmakeFile(writer, relative):
    """A CMake file whose strings a reader sees (the package's description): each `# tells`
    comment line before the lines it marks."""
    document = Document(relative)
    for number, line in enumerate(document.lines, 1):
        found = WRAPPED[2].match(line)
        if not found or "tree" not in writer.scopes:
            continue
        kind = markers.kindOf(found.group(1), markers.CMAKE)
        # What it marks: the lines after the run of markers it is one of, up to a blank one.
        after = next((n for n in range(number, len(document.lines))
                      if not WRAPPED[2].match(document.lines[n])), None)
        if kind is None:
            document.problem(number, "a marker this tool does not know: # " + found.group(1))
        elif after is None or not document.lines[after].strip():
            document.problem(number, "the marker is not followed by the lines it marks")
        else:
            told(writer, document, number, after + 1, excerpt(document.lines[after]),
                 kind[1])
    writer.told(document)
    return document


class Once:
    """What Sources asks of its cache, where no build's runs are kept: each value made once."""

    def __init__(self):
        self.cache = {}

    def once(self, key, make):
        if key not in self.cache:
            self.cache[key] = make()
        return self.cache[key]


def markRead(place):
    """The paragraph after a marker `tells PATH: NAME` (at FILE:LINE) marked read: the marker
    with the digest of that code as it stands now, as (file, line, its new text, what is
    said). None where no such marker stands there."""
    relative, _, line = place.rpartition(":")
    if not relative or not line.isdigit() or not (SOURCE / relative).is_file():
        return None
    document = Document(relative)
    number = int(line)
    if not 0 < number <= len(document.lines):
        return None
    stood = document.lines[number - 1]
    found = next((w.search(stood) for w in WRAPPED if w.search(stood)), None)
    kind = markers.tellsKind(found.group(1)) if found else None
    if kind is None:
        return None
    try:
        now = toldDigest(Sources(Once()), kind["path"], kind["name"])
    except Problem as why:
        raise Unreadable("%s: %s" % (place, why)) from None
    made = stood.replace(kind.string, readWords(kind, now))
    return relative, number, made, "%s: read %s, as the code told there stands now" % (place,
                                                                                      now)
