#!/usr/bin/env python3
"""The walkthrough's HTML copy, as it is installed, in a real browser: headless Chromium loads
it at a desk's width and at a phone's, and a script in the page looks at what it laid out. It
fails where the page scrolls sideways, where a table or a block of code is wider than its room
without a scroll of its own, where a table of state needs a scroll at all, where inline code of
the prose breaks across lines, where a picture does not
load or is wider than the page, where code is smaller than the text or no block of code is
coloured, or where a link of the contents leads nowhere. It proves that it sees such faults: the
same copy without its stylesheet must fail, with code in the family "monospace" alone and
uncoloured too, and with code in tables that never breaks.

    docs/browserTest.py BUILD CHROMIUM    (a built build folder; the browser to run)
"""

import functools
import html.parser
import http.server
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

WIDTHS = [(1280, 900), (390, 844)]

# A page that shows the walkthrough in a frame of the width asked for, as a window of that
# width would (Chromium's headless window is at least 500 pixels wide), and, once the frame has
# loaded, looks at what it laid out: each problem a line of <pre id="verdict">.
LOOK = """<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="margin: 0">
<iframe id="page" style="border: 0" src="PAGE" width="WIDTH" height="HEIGHT"></iframe>
<script>
const frame = document.getElementById("page");
frame.addEventListener("load", () => {
  const page = frame.contentDocument, view = frame.contentWindow;
  const problems = [];
  const width = page.documentElement.clientWidth;
  const where = (element) => {
    const heading = [...page.querySelectorAll("h1, h2, h3")]
      .filter((h) => h.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING)
      .pop();
    return element.tagName.toLowerCase() + " under \\"" +
      (heading ? heading.textContent.replace(/\\s+/g, " ") : "") + "\\"";
  };
  if (page.documentElement.scrollWidth > width + 1) {
    problems.push("the page scrolls sideways: " + page.documentElement.scrollWidth +
                  " pixels wide in a window of " + width);
  }
  for (const element of page.querySelectorAll("table, pre")) {
    const scrolls = ["auto", "scroll"].includes(view.getComputedStyle(element).overflowX);
    if (element.scrollWidth > element.clientWidth + 1 && !scrolls) {
      problems.push(where(element) + " is cut off, with no scroll of its own");
    }
    if (element.getBoundingClientRect().right > width + 1) {
      problems.push(where(element) + " is wider than the page");
    }
  }
  // A table of state is seen whole: no scroll of its own, at either width.
  for (const table of page.querySelectorAll("table.state")) {
    if (table.scrollWidth > table.clientWidth + 1) {
      problems.push(where(table) + ", a table of state, needs a scroll: " + table.scrollWidth +
                    " pixels in " + table.clientWidth);
    }
  }
  // Inline code in prose is one word; in a table's cell, a line of a program breaks at spaces.
  for (const code of page.querySelectorAll(":not(pre):not(td) > code")) {
    if (code.getClientRects().length > 1) {
      problems.push("inline code breaks across lines: " + code.textContent);
    }
  }
  // Code at about the text's size (a family of "monospace" alone makes it 13 pixels), and the
  // blocks coloured by pandoc's highlighting.
  const text = parseFloat(view.getComputedStyle(page.body).fontSize);
  let smallest = null;
  for (const code of page.querySelectorAll("code")) {
    const size = parseFloat(view.getComputedStyle(code).fontSize);
    if (smallest === null || size < smallest.size) smallest = { code, size };
  }
  if (smallest && smallest.size < 0.9 * text) {
    problems.push("code is smaller than the text: " + smallest.size + " pixels against " + text +
                  ", " + where(smallest.code));
  }
  const coloured = [...page.querySelectorAll("pre code span")].some((token) =>
    view.getComputedStyle(token).color !== view.getComputedStyle(token.closest("pre")).color);
  if (!coloured) {
    problems.push("no block of code is coloured");
  }
  for (const picture of page.querySelectorAll("img")) {
    if (!picture.complete || picture.naturalWidth === 0) {
      problems.push("a picture does not load: " + picture.getAttribute("src"));
    } else if (picture.getBoundingClientRect().right > width + 1) {
      problems.push("a picture is wider than the page: " + picture.getAttribute("src"));
    }
  }
  const contents = page.querySelectorAll("nav#contents a");
  if (contents.length === 0) {
    problems.push("no table of contents");
  }
  for (const link of contents) {
    const target = decodeURIComponent((link.getAttribute("href") || "").replace(/^#/, ""));
    if (!page.getElementById(target)) {
      problems.push("a link of the contents leads nowhere: " + link.getAttribute("href"));
    }
  }
  const verdict = document.createElement("pre");
  verdict.id = "verdict";
  verdict.textContent = problems.length ? problems.join("\\n") : "ok";
  document.body.appendChild(verdict);
});
</script>
</body></html>
"""


class Verdict(html.parser.HTMLParser):
    """The text of <pre id="verdict"> in the page as the browser left it."""

    def __init__(self):
        super().__init__()
        self.inside = False
        self.text = None

    def handle_starttag(self, tag, attributes):
        if tag == "pre" and ("id", "verdict") in attributes:
            self.inside, self.text = True, ""

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def looked(chromium, site, folder, width, height):
    """What the look found of folder/walkthrough.html at that width, served by site, or why the
    browser said nothing."""
    look = site.root / ("look-%s-%d.html" % (folder, width))
    look.write_text(LOOK.replace("PAGE", "%s/walkthrough.html" % folder)
                    .replace("WIDTH", str(width)).replace("HEIGHT", str(height)),
                    encoding="utf-8")
    with tempfile.TemporaryDirectory() as profile:
        result = subprocess.run(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + profile, "--window-size=%d,%d" % (width + 40, height + 40),
             "--hide-scrollbars", "--virtual-time-budget=10000", "--dump-dom",
             "%s/%s" % (site.address, look.name)],
            capture_output=True, text=True, timeout=120, check=False)
    verdict = Verdict()
    verdict.feed(result.stdout)
    if verdict.text is None:
        return ["the browser left no verdict (exit %d): %s" % (result.returncode,
                                                             result.stderr[-2000:])]
    return [] if verdict.text == "ok" else verdict.text.splitlines()


class Site:
    """A folder served on this machine's loopback, so that the look and the page it frames
    are of one origin, as file: pages are not."""

    def __init__(self, root):
        self.root = root
        handler = functools.partial(Quiet, directory=str(root))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *_):
        pass


def main():
    build, chromium = Path(sys.argv[1]), sys.argv[2]
    facts = dict(line.split("\t", 1) for line in
                 (build / "build.tsv").read_text().splitlines() if "\t" in line)
    if not facts.get("walkthrough-html"):
        print("this build makes no HTML copy of the walkthrough")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as served:
        subprocess.run(["cmake", "--install", str(build), "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        root = Path(served)
        shutil.copytree(Path(prefix) / facts["docdir"], root / "installed")
        shutil.copytree(root / "installed", root / "bare")
        (root / "bare" / "walkthrough.css").unlink()
        # A copy whose code has the family "monospace" alone, and no colours of pandoc's.
        shutil.copytree(root / "installed", root / "plain")
        with open(root / "plain" / "walkthrough.css", "a") as css:
            css.write("\ncode { font-family: monospace; font-size: 0.95em; }\n"
                      "pre code span { color: inherit !important; }\n")
        # And one whose code in tables never breaks, as inline code elsewhere.
        shutil.copytree(root / "installed", root / "unbroken")
        with open(root / "unbroken" / "walkthrough.css", "a") as css:
            css.write("\ntd > code { white-space: nowrap; }\n")
        site = Site(root)
        try:
            for width, height in WIDTHS:
                problems = looked(chromium, site, "installed", width, height)
                for problem in problems:
                    print("FAIL at %d pixels: %s" % (width, problem))
                if problems:
                    failures += 1
                else:
                    print("ok   at %d pixels: every table, block of code, picture and link of "
                          "the contents as it should be" % width)
            # The premise: without its stylesheet, the narrow page's tables run off it.
            bare = looked(chromium, site, "bare", *WIDTHS[-1])
            if bare:
                print("ok   without its stylesheet, the page fails at %d pixels (%s, ...)"
                      % (WIDTHS[-1][0], bare[0]))
            else:
                print("FAIL without its stylesheet the page passes: the test sees no fault")
                failures += 1
            # And code in the family "monospace" alone, uncoloured, fails at both widths.
            for width, height in WIDTHS:
                plain = looked(chromium, site, "plain", width, height)
                seen = [p for p in plain if p.startswith(("code is smaller", "no block of code"))]
                if len(seen) == 2:
                    print("ok   code in the family monospace alone and uncoloured fails at %d "
                          "pixels" % width)
                else:
                    print("FAIL code in the family monospace alone and uncoloured passes at %d "
                          "pixels: %s" % (width, seen))
                    failures += 1
            # And a table of state whose lines of code never break needs a scroll, at both.
            for width, height in WIDTHS:
                unbroken = looked(chromium, site, "unbroken", width, height)
                if any("a table of state, needs a scroll" in p for p in unbroken):
                    print("ok   a table of state whose code never breaks fails at %d pixels" % width)
                else:
                    print("FAIL a table of state whose code never breaks passes at %d pixels: %s"
                          % (width, unbroken))
                    failures += 1
        finally:
            site.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
