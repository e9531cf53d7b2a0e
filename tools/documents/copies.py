"""The copies of the version and its day, and the manual pages: their quoted outputs and their
lint."""

import datetime
import re
import subprocess
from pathlib import Path

from base import MARKDOWN, SOURCE, Unmeasurable
from document import Document
import markers
import tells
from quotations import excerpt


def versionCopies(writer, document):
    """Each copy of the version and its day in the document, as (pattern, replacement, count):
    NEWS's heading, the changelog's, the manual pages' titles, and the package and archive
    names in the Markdown (walkthroughs_1.0.0_amd64.deb, walkthroughs-1.0.0)."""
    version, day = writer.build.fact("version"), writer.build.fact("release-date")
    date = datetime.date.fromisoformat(day)
    wanted = {
        "NEWS": [(r"\Awalkthroughs \S+ \(\S+\)", "walkthroughs %s (%s)" % (version, day), 1)],
        "packaging/changelog": [
            (r"\Awalkthroughs \(\S+\)", "walkthroughs (%s)" % version, 1),
            (r"(?m)^( -- [^>]*>  )\w{3}, \d+ \w{3} \d{4}",
             r"\g<1>%s, %d %s" % (date.strftime("%a"), date.day, date.strftime("%b %Y")), 1),
        ],
    }
    for program in writer.build.programs.values():
        if program.manPage:
            wanted[relativeTo(program.manPage)] = [
                (r'(?m)^(\.TH \S+ \d+ )\S+ "walkthroughs [^"]*"',
                 r'\g<1>%s "walkthroughs %s"' % (day, version), 1)]
    copies = wanted.get(document.relative, [])
    for pattern, _, _ in copies:
        if not re.search(pattern, document.text):
            document.problem(1, "no copy of the version where it belongs (%s)" % pattern)
    if document.relative in MARKDOWN:
        copies.append((r"walkthroughs([_-])\d+(?:\.\d+)+", r"walkthroughs\g<1>" + version, 0))
    return copies


def relativeTo(path):
    return str(Path(path).resolve().relative_to(SOURCE))


# --- Manual pages -----------------------------------------------------------------------------

def roff(text):
    """Text as a manual page's example shows it."""
    lines = []
    for line in text.splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-").replace("'", "\\(aq")
        lines.append(("\\&" if line.startswith(".") else "") + line + "\n")
    return lines


def manPage(writer, program):
    """A manual page as the tool makes it: each marked example (.\" MARKER before its .EX)
    written from a run, each marked number (NUMBER\" figure: ..., or set in, or stands, ending
    its line) written as the Markdown's are, and a problem for any other number or counting
    word of its text, and for an unmarked example that shows what the tool writes."""
    document = Document(relativeTo(program.manPage))
    marked, examples = None, {}
    for number, line in enumerate(document.lines, 1):
        found = re.match(r'^\.\\" (.*)$', line.rstrip("\n"))
        toldCode = markers.tellsKind(found.group(1)) if found else None
        if toldCode:
            if "tree" in writer.scopes:
                toldBy(writer, document, number, toldCode)
            continue
        if found:
            marked = (number, found.group(1))
            continue
        if line.startswith(".EX"):
            start = number + 1
            # Its end before any other example's start: an example that runs on into the next
            # one would be written over the page between them.
            end = next((n for n in range(start, len(document.lines) + 1)
                        if document.lines[n - 1].startswith((".EE", ".EX"))), None)
            if end is None or document.lines[end - 1].startswith(".EX"):
                document.problem(number, "an example (.EX) that no .EE ends")
                break
            examples[start] = (end, marked)
            if marked:
                example(writer, document, marked, start, end)
            marked = None
    prose(writer, document, examples)
    writer.told(document)
    return document


def toldBy(writer, document, number, found):
    """A paragraph's marker `.\\" tells ...`: its paragraph, the text up to the next request
    that breaks one (.PP, .SH, .TP, .EX, ...)."""
    lines, first = [], None
    for at, line in enumerate(document.lines[number:], number + 1):
        request = line[1:].split(" ", 1)[0].strip() if line.startswith(".") else None
        if request is not None and request not in FONTS:
            if lines:
                break
            continue
        first = first or at
        lines.append(unroff(line[len(request) + 2:] if request else line))
    if not lines:
        document.problem(number, "the marker is not followed by its paragraph")
        return
    tells.told(writer, document, number, first, excerpt(" ".join(lines)), found)


def example(writer, document, marked, start, end):
    """Writes a marked example: a program's output, its error into a full disk, or a run into a
    full disk (the reader's command, $ first, then the error and the status that it echoes)."""
    found = markers.kindOf(marked[1], markers.MANUAL)
    if found is None or found[0].follows != markers.EXAMPLE:
        document.problem(marked[0], "a marker this tool does not know: " + marked[1])
        return
    kind, found = found
    if kind.scope in writer.scopes:
        text = HANDLERS[kind.handler](writer, document, marked[0], start, end, found["program"])
        if text is not None:
            document.replaceLines(start, end - 1, text)


def manualOutput(writer, document, line, start, end, name):
    return roff(writer.measures.expected(name))


def manualError(writer, document, line, start, end, name):
    error = writer.measured(document, line, lambda: writer.measures.errorIntoFullDisk(name))
    return roff(error) if error is not None else None


def manualRun(writer, document, line, start, end, name):
    commands = [l for l in document.lines[start - 1:end - 1] if l.startswith("$ ")]
    if not commands or not re.search(r'echo "status \$\?"', commands[-1]):
        document.problem(start, "a run into a full disk begins with its command, `$ ...; "
                         "echo \"status $?\"`")
        return None
    ran = writer.measured(document, line, lambda: writer.measures.intoFullDisk(name))
    return commands + roff(ran[0] + "status %d\n" % ran[1]) if ran is not None else None


# The handlers of a manual page's examples, as the table of markers names them.
HANDLERS = {"copies." + f.__name__: f for f in (manualOutput, manualError, manualRun)}


# The requests whose words a reader sees; any other's (.TH, .in +4n, .TP) are no prose.
# Those of fonts, which a paragraph's text runs on through.
FONTS = ("B", "I", "BR", "RB", "IR", "RI", "BI", "IB")
TEXT_REQUESTS = ("SH", "SS") + FONTS


def prose(writer, document, examples):
    """The manual page's prose, its marked numbers written: any other numeral or counting word
    that is a figure is a problem, and so is an unmarked example that shows a program's output
    or error line."""
    from prose import shownRun, unwrittenIn, written  # the Markdown's rules
    texts = writer.programTexts()
    skip = set()
    for start, (end, marked) in examples.items():
        skip.update(range(start, end))
        why = None if marked else shownRun(
            [unroff(l.rstrip("\n")) for l in document.lines[start - 1:end - 1]], texts)
        if why:
            # Named where its marker would stand: before the requests that open it (.in, .EX).
            lead = start - 1
            while lead > 1 and re.match(r"\.(in|nf|RS)\b", document.lines[lead - 2]):
                lead -= 1
            document.problem(lead, "an example of %s without the marker that writes it" % why)
    before = []
    for number, line in enumerate(document.lines, 1):
        line, base = line.rstrip("\n"), 0
        if number in skip or line.startswith(('.\\"', "'")):
            continue
        if line.startswith("."):
            request, _, line = line[1:].partition(" ")
            if request not in TEXT_REQUESTS:
                continue
            base = len(request) + 2
        text, _, marker = line.partition('\\"')
        # A number that punctuation follows on the next line ends its own with \c.
        text = text[:-2] if text.endswith("\\c") else text
        words = unroff(text).split()
        covered = None
        if marker.strip():
            last = re.search(r"(\d[\d,.]*%?|[A-Za-z]+)$", text)
            if not last:
                document.problem(number, 'no number just before the marker \\"%s' % marker)
            else:
                covered = len(words) - 1
                value = writer.numberOf(document, number, marker.strip(), last.group(1))
                if value is not None:
                    document.replaceSpan((number, base + last.start(1) + 1,
                                          number, base + last.end(1) + 1),
                                         written(value, last.group(1)))
        for word in unwrittenIn(words, before, covered):
            document.problem(number, '%r is a figure that no tool writes: mark it (NUMBER\\" '
                             "figure: ...), or say it in words that are no figure" % word)


def unroff(text):
    """A line's words as a reader sees them: roff's escapes undone."""
    for escape, plain in (("\\-", "-"), ("\\(aq", "'"), ("\\&", ""), ("\\e", "\\"),
                          ("\\fB", ""), ("\\fI", ""), ("\\fR", ""), ("\\fP", "")):
        text = text.replace(escape, plain)
    return text


def manPageLint(writer, document):
    """groff's warnings and mandoc's strictest lint of the page, its date set in the past,
    where mandoc would call a release's day in the future a fault of style."""
    for tool, arguments in (("groff", ["-man", "-ww", "-z"]), ("mandoc", ["-T", "lint", "-W", "style"])):
        try:
            path = writer.build.tool(tool)
        except Unmeasurable as why:
            writer.skipped.add(str(why))
            continue
        page = re.sub(r'(?m)^(\.TH \S+ \d+ )\S+', r"\g<1>2000-01-01", document.text)
        result = subprocess.run([path] + arguments, input=page.encode(), capture_output=True,
                                check=False)
        said = (result.stdout + result.stderr).decode().strip()
        if result.returncode != 0 or said:
            document.problem(1, "%s finds fault (exit %d):\n%s" % (tool, result.returncode, said))
