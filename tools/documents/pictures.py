"""The pictures of the walkthrough, read by expat: what a run decides of them is written from
gdb's run of the program, and any other numeral of their words must be one that is no figure."""

import re
import xml.parsers.expat
import xml.sax.saxutils

from base import grouped
from document import Document
from prose import unwritten
import record as records

# The elements whose words a reader sees.
WORDED = ("text", "tspan", "title", "desc")
# What data-value shows besides a value of gdb's: the line of main the picture is after.
THE_LINE = "the line"


class Element:
    """An element that holds words: its attributes, its line, and where its content stands."""

    def __init__(self, tag, attributes, line):
        self.tag, self.attributes, self.line = tag, attributes, line
        self.start = self.end = None  # byte offsets of its content
        self.text = ""  # its own words, its children's left out
        self.children = 0


def elements(document, raw):
    """Every worded element of the picture and the <svg>'s attributes, or None if it is not
    well-formed."""
    parser = xml.parsers.expat.ParserCreate()
    found, root, open_ = [], {}, []

    def start(tag, attributes):
        if tag == "svg":
            root.update(attributes)
        if open_:
            open_[-1].children += 1
        element = Element(tag, attributes, parser.CurrentLineNumber)
        open_.append(element)
        if tag in WORDED:
            found.append(element)

    def characters(data):
        element = open_[-1]
        if element.start is None:
            element.start = parser.CurrentByteIndex
        element.text += data

    def end(_tag):
        element = open_.pop()
        if element.start is not None:
            element.end = parser.CurrentByteIndex
    parser.StartElementHandler, parser.CharacterDataHandler = start, characters
    parser.EndElementHandler = end
    try:
        parser.Parse(raw, True)
    except xml.parsers.expat.ExpatError as why:
        document.problem(why.lineno, "not well-formed: %s" % why)
        return None, None
    return found, root


def unmarkedNumerals(text):
    """The words of a text that are figures no tool writes."""
    words = text.split()
    return [w for i, w in enumerate(words) if unwritten(w, words[max(0, i - 6):i])]


def picture(writer, relative):
    """A picture of a run. Its <svg> names the program and the line of main after which it
    shows it (data-program, data-after). What the run decides is written into the picture:
    - a <text> with data-figure (and data-library where it is one library's): the number in
      its words is that figure of the line, a size of gdb's (sizeof NAME) or a fact of the
      build (STDOUT_FILENO), and the only numeral in them;
    - an element with data-value: its words are that value after the line as gdb shows it
      (names[0], firstRobot.robotName), or the line itself (data-value="the line").
    - a heading with data-where (a value, as data-value names one): its words start with where
      the record places that value, "On the stack" or "On the heap".
    Each object of main's alive after the line, and each its pointers point to, is named in the
    picture's words.
    A figure of one library's is that library's part's, and its words name that library alone.
    Any other numeral or number word in the picture's words fails, unless it is no figure."""
    document = Picture(relative)
    found, root = elements(document, document.raw)
    if found is None:
        return document
    unmarkedWords(document, found)
    after = root.get("data-after", "")
    shown = linesShown(writer, document, found, root.get("data-program", ""), after)
    if shown is None:
        return document
    unnamed(document, found, shown[1][shown[0]]["alive"])
    for element in found:
        edit = edited(writer, document, element, after, *shown)
        if edit:
            document.edited.append(edit)
    return document


class Picture(Document):
    """A picture as it stands, and as its edits (first byte, end byte, new bytes) make it."""

    def __init__(self, relative):
        super().__init__(relative)
        self.raw = self.text.encode()
        self.edited = []

    def made(self):
        raw = self.raw
        for first, last, new in sorted(self.edited, reverse=True):
            raw = raw[:first] + new + raw[last:]
        return raw.decode()


def unnamed(document, found, alive):
    """A problem for each of main's objects alive after the picture's line, and each object one
    of its pointers points to, that the picture's words name nowhere: a robot made before the
    line would be left out of a picture of both robots, and every word of it still true."""
    words = {word for element in found for word in re.findall(r"[*\w]+", element.text)}
    for name, where in alive:
        if name not in words:
            document.problem(1, "%s, alive on the %s after the picture's line, is named "
                             "nowhere in its words" % (name, where))


def unmarkedWords(document, found):
    """A problem for each element of no data-figure or data-value whose words tell where values
    live without data-where, or hold a figure."""
    for element in found:
        if "data-figure" in element.attributes or "data-value" in element.attributes:
            continue
        if "data-where" not in element.attributes and \
                re.search(r"\bOn the (stack|heap)\b", element.text):
            document.problem(element.line, "where values live, told without the data-where that "
                             "writes it: %r" % element.text)
        for word in unmarkedNumerals(element.text):
            document.problem(element.line, "%r is a figure that no tool writes: give its "
                             "element a data-figure, or say it in words that are no figure"
                             % word)


def linesShown(writer, document, found, name, after):
    """This build's library, and for it and each library a figure names, the figures of the
    line of main the picture is after and the sizes, each from that library's part of the
    record; None where the build cannot tell them (said as a problem, or left)."""
    library = writer.measured(document, 1, writer.ownLibrary)
    if library is None:
        return None
    libraries = {library} | {e.attributes["data-library"] for e in found
                             if "data-library" in e.attributes}
    unknown = sorted(libraries - set(records.LIBRARIES))
    if unknown:
        document.problem(1, "a data-library that no record holds: %s" % ", ".join(unknown))
        return None
    lines, sizes = {}, {}
    for each in sorted(libraries):
        part = writer.measured(document, 1, lambda l=each: writer.part(name, l))
        if part is None:
            return None
        shown = [later for before, later in records.rows(part) if before["code"] == after]
        if len(shown) != 1:
            document.problem(1, "%s line `%s` in %s's main" % (
                "no" if not shown else "more than one", after, name))
            return None
        sizes[each] = records.sizesOf(part)
        lines[each] = dict(records.figures(shown[0], sizes[each]), buffer=part["buffer"])
    return library, lines, sizes


def edited(writer, document, element, after, library, lines, sizes):
    """The edit that writes what the run decides of an element, or None."""
    if "data-figure" in element.attributes:
        facts = writer.measured(document, element.line, writer.measures.buildFacts) or {}
        of = element.attributes.get("data-library", library)
        return figure(document, document.raw, element, dict(facts, **lines[of]), sizes[of], of)
    if "data-value" in element.attributes:
        return value(writer, document, element, after, lines[library], library)
    if "data-where" in element.attributes:
        return where(document, document.raw, element, lines[library])
    return None


def figure(document, raw, element, line, sizes, library):
    """The edit that writes a data-figure's number (of its data-library's part), or None. Its
    words name the library it is of, and no other."""
    attributes, text = element.attributes, element.text
    named = re.findall(r"libstdc\+\+|libc\+\+", text)
    if "data-library" in attributes and named != [library]:
        document.problem(element.line, "a figure of %s whose words name %s: %r" % (
            library, " and ".join(named) or "no library", text))
        return None
    key = attributes["data-figure"]
    if key.startswith("sizeof "):
        shown = sizes.get(key[len("sizeof "):])
    elif key in ("written", "buffered"):
        shown = str(len(line[key].encode()))
    else:
        shown = line.get(key)
    numerals = list(re.finditer(r"\d{1,3}(?:,\d{3})+|\d+", text))
    found = numerals[0] if numerals else None
    if len(numerals) > 1:
        document.problem(element.line, "more numerals than its one figure in %r: give each its "
                         "own element" % text)
        return None
    if shown is None or not found or element.children:
        document.problem(element.line, "no figure %s of this line, or no number in %r, or an "
                         "element inside it" % (key, text))
        return None
    if raw[element.start:element.end].decode() != text:
        document.problem(element.line, "the figure's text is written with entities: %r" % text)
        return None
    start = element.start + len(text[:found.start()].encode())
    return start, start + len(found.group().encode()), grouped(int(shown)).encode()


def whereOf(key, line):
    """Where a value of main's lives after the line, by the record: a variable of main's on
    the stack, what a pointer points to and a vector's entries in their block, on the heap; None
    for what the record does not hold."""
    found = re.match(r"(\*?)(\w+)(\[\d+\])?", key)
    if not found:
        return None
    name = found.group(2)
    if not any(k == name or k.startswith((name + ".", name + "[")) for k in line) and \
            not any(held.lstrip("*") == name for held, _ in line["alive"]):
        return None
    if found.group(1):
        return "heap" if ("*" + name, "heap") in line["alive"] else None
    if found.group(3):
        return "heap" if line.get(name + ".block") else None
    return "stack"


def where(document, raw, element, line):
    """The edit that writes where the values of a heading live: "On the stack" or "On the
    heap", from its data-where (a value of main's, as data-value names one), or None."""
    key, text = element.attributes["data-where"], element.text
    place = whereOf(key, line)
    said = re.match(r"On the (stack|heap)\b", text)
    if place is None or not said or element.children or \
            raw[element.start:element.end].decode() != text:
        document.problem(element.line, "a heading of where %s lives that is not \"On the stack\" "
                         "or \"On the heap\" in words alone, or a value the record does not "
                         "place: %r" % (key, text))
        return None
    start = element.start + len(text[:said.start(1)].encode())
    return start, start + len(said.group(1).encode()), place.encode()


def value(writer, document, element, after, line, library):
    """The edit that writes a data-value's words, or None."""
    key = element.attributes["data-value"]
    if element.children or element.start is None:
        document.problem(element.line, "a data-value's element holds words alone")
        return None
    if key == THE_LINE:
        shown = after
    elif isinstance(line.get(key), str):
        # A string as the source would write it: a literal.
        shown = '"%s"' % line[key].replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    else:
        document.problem(element.line, "the record shows no value %s after `%s`" % (key, after))
        return None
    return element.start, element.end, xml.sax.saxutils.escape(shown).encode()
