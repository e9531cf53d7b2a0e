"""The walkthrough as it is installed: its links, pictures and sources, and its HTML copy."""

import gzip
import html.parser
import tempfile
from pathlib import Path

from base import run
from markdownTree import brokenLinks, linksOf, markersOf, parsedMarkdown
from markers import QUOTATION


class HtmlLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.anchors, self.targets = [], []

    def handle_starttag(self, tag, attributes):
        for key, value in attributes:
            if key == "id":
                self.anchors.append(value)
            elif key in ("href", "src"):
                self.targets.append((value, (self.getpos()[0],)))


def installedWalkthrough(writer):
    """The walkthrough as this build installs it: every link and picture leads where it says,
    in the Markdown and its HTML copy, and every source it quotes is in examples/. The build's
    alone to decide, it is measured once for the runs of this tool on the same build."""
    problems, html = writer.measures.once(("installed walkthrough",),
                                          lambda: installedProblems(writer.build))
    if not html:
        writer.skipped.add("this build makes no HTML copy of the walkthrough")
    return problems


def installedProblems(build):
    """The installed walkthrough's problems, and whether the build makes its HTML copy."""
    problems = []
    with tempfile.TemporaryDirectory() as prefix:
        run(["cmake", "--install", str(build.folder), "--prefix", prefix])
        docs = Path(prefix) / build.fact("docdir")
        compressed = docs / "walkthrough.md.gz"
        text = (gzip.decompress(compressed.read_bytes()).decode() if compressed.exists()
                else (docs / "walkthrough.md").read_text())
        blocks = parsedMarkdown(text, "the installed walkthrough.md")
        anchors, targets, pictures = linksOf(blocks)
        for line, message in brokenLinks(anchors, targets, docs):
            problems.append("installed walkthrough.md:%s: %s" % (line, message))
        problems += unshipped(blocks, docs)
        html = bool(build.fact("walkthrough-html"))
        if html:
            reader = HtmlLinks()
            reader.feed((docs / "walkthrough.html").read_text())
            for line, message in brokenLinks(reader.anchors, reader.targets, docs):
                problems.append("installed walkthrough.html:%s: %s" % (line, message))
            shown = [t for t, _ in reader.targets]
            problems += ["installed walkthrough.html does not show %s" % p
                         for p in pictures if p not in shown]
    return problems, html


def unshipped(blocks, docs):
    """A problem for each source the walkthrough quotes that its examples/ (in docs) lacks: each
    quotation's source read as the writer reads it, by the one form of its marker."""
    quoted = [QUOTATION.fullmatch(marker) for marker, _, _ in markersOf(blocks)]
    return ["installed walkthrough.md: no examples/%s" % found["path"] for found in quoted
            if found and not (docs / "examples" / found["path"]).is_file()]
