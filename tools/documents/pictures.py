"""The pictures of the walkthrough, read by expat, their figures written from gdb's run."""

import re
import xml.parsers.expat

from base import grouped
from document import Document


def picture(writer, relative):
    """A picture of a run: its <svg> names the program and the line of main after which it shows
    it (data-program, data-after); each <text> with data-figure (and data-library where it is
    one library's) shows that figure of that line first, or a size of gdb's (sizeof NAME)."""
    document = Document(relative)
    raw = document.path.read_bytes()
    figures, root = [], {}
    parser = xml.parsers.expat.ParserCreate()
    current = []

    def start(tag, attributes):
        if tag == "svg":
            root.update(attributes)
        if tag == "text" and "data-figure" in attributes:
            current.append([attributes, None, "", parser.CurrentLineNumber])
        elif current:
            current.append(None)

    def characters(data):
        if current and current[-1] is not None:
            if current[-1][1] is None:
                current[-1][1] = parser.CurrentByteIndex
            current[-1][2] += data

    def end(tag):
        if current:
            item = current.pop()
            if item is not None:
                figures.append(item)
    parser.StartElementHandler, parser.CharacterDataHandler = start, characters
    parser.EndElementHandler = end
    try:
        parser.Parse(raw, True)
    except xml.parsers.expat.ExpatError as why:
        document.problem(why.lineno, "not well-formed: %s" % why)
        return document
    name, after = root.get("data-program", ""), root.get("data-after", "")
    run = writer.measured(document, 1, lambda: writer.measures.stepped(name))
    library = writer.measured(document, 1, lambda: writer.measures.buildFacts()["library"])
    if run is None or library is None:
        return document
    sizes, lines = run
    line = next((f for code, f in lines if code == after), None)
    if line is None:
        document.problem(1, "no line `%s` in %s's main" % (after, name))
        return document
    edits = []
    for attributes, offset, text, number in figures:
        if attributes.get("data-library", library) != library:
            continue
        key = attributes["data-figure"]
        if key.startswith("sizeof "):
            value = sizes.get(key[len("sizeof "):])
        elif key in ("written", "buffered"):
            value = str(len(line[key].encode()))
        else:
            value = line.get(key)
        found = re.search(r"\d{1,3}(?:,\d{3})+|\d+", text)
        if value is None or not found:
            document.problem(number, "no figure %s after `%s`, or no number in %r" % (key, after, text))
            continue
        if raw[offset:offset + len(text.encode())].decode() != text:
            document.problem(number, "the figure's text is written with entities: %r" % text)
            continue
        start = offset + len(text[:found.start()].encode())
        edits.append((start, start + len(found.group()), grouped(int(value)).encode()))
    for first, last, new in sorted(edits, reverse=True):
        raw = raw[:first] + new + raw[last:]
    document.made = lambda: raw.decode()
    return document
