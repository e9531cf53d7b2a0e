"""The copies of the version and its day, and the manual pages: their quoted outputs and their
lint."""

import datetime
import re
import subprocess
from pathlib import Path

from base import MARKDOWN, SOURCE, Unmeasurable
from document import Document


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
    document = Document(relativeTo(program.manPage))
    marked = None
    for number, line in enumerate(document.lines, 1):
        found = re.match(r'^\.\\" (.*)$', line.rstrip("\n"))
        if found:
            marked = (number, found.group(1))
            continue
        if marked and line.startswith(".EX"):
            start = number + 1
            end = next((n for n in range(start, len(document.lines) + 1)
                        if document.lines[n - 1].startswith(".EE")), None)
            words = re.match(r"(output|error) of (\S+)( into a full disk)?$", marked[1])
            text = None
            if not words or (words.group(1) == "error") != bool(words.group(3)):
                document.problem(marked[0], "a marker this tool does not know: " + marked[1])
            elif words.group(1) == "output" and "tree" in writer.scopes:
                text = writer.measures.expected(words.group(2))
            elif words.group(1) == "error" and "build" in writer.scopes:
                text = writer.measured(document, marked[0],
                                       lambda: writer.measures.errorIntoFullDisk(words.group(2)))
            if text is not None and end:
                document.replaceLines(start, end - 1, roff(text))
            marked = None
    return document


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
