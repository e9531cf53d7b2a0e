#!/usr/bin/env python3
"""The walkthrough's HTML copy, as it is installed, in a real browser: headless Chromium loads
it at a desk's width and at a phone's, and a script in the page looks at what it laid out, as a
reader sees it. It fails where the page scrolls sideways; where a table or a block of code is
wider than its room without a scroll of its own, or a table that scrolls does not keep its first
column in view; where a table of state needs a scroll at all, or a block of code at a desk; where inline code scrolls, breaks
a word (but for one longer than a phone's line, on a phone), or leaves its punctuation to start
the next line; where a
picture does not load, is not shown, is wider than the page without a scroll of its place, or
shows its smallest words under 11 pixels; where code is smaller than the text or no block of
code is coloured; where the page has no viewport of the device's width, the title is not in the
first half of the first screen, a paragraph of prose holds more than 85 characters a line, a
folded part cannot be opened or the contents are not shown or lead nowhere. It proves that it
sees such faults, with --premises (the ctest walkthrough.browser.premises, label proof), and
then alone: the same copy without its stylesheet must fail, with code in the family
"monospace" alone and uncoloured too, with code in tables that never breaks, and with each
fault of PREMISES, each by its own problem.

    docs/browserTest.py BUILD CHROMIUM               (a built build folder; the browser to run)
    docs/browserTest.py --premises BUILD CHROMIUM    (its premises)
"""

import json
import re
import shutil
import sys
import tempfile
import xml.parsers.expat
from pathlib import Path

from browsing import LeftText, Site, installCopy, show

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
const LABELS = LABELS_JSON;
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
  // At a desk, a block of code is seen whole, a list's too: no scroll of its own.
  if (width >= 1024) {
    for (const pre of page.querySelectorAll("main pre")) {
      if (pre.scrollWidth > pre.clientWidth + 1) {
        problems.push(where(pre) + " needs a scroll at a desk: " + pre.scrollWidth + " pixels in " +
                      pre.clientWidth);
      }
    }
  }
  // A table of state is seen whole: no scroll of its own, at either width.
  for (const table of page.querySelectorAll("table.state")) {
    if (table.scrollWidth > table.clientWidth + 1) {
      problems.push(where(table) + ", a table of state, needs a scroll: " + table.scrollWidth +
                    " pixels in " + table.clientWidth);
    }
  }
  // Inline code never scrolls; a word of it never breaks, but for one longer than a phone's line
  // on a phone (class "long", which tables.lua gives it); and the punctuation after a piece of
  // code never starts a line.
  for (const code of page.querySelectorAll(":not(pre) > code")) {
    if (code.scrollWidth > code.clientWidth + 1) {
      problems.push("inline code scrolls within itself: " + code.textContent);
    }
    const words = code.querySelectorAll(".w");
    if (!words.length) {
      problems.push("inline code without its words marked: " + code.textContent);
    }
    for (const word of words) {
      if (word.getClientRects().length > 1 && (width > 640 || !word.classList.contains("long"))) {
        problems.push("a word of inline code breaks: " + word.textContent);
      }
    }
    const after = code.nextSibling;
    if (after && after.nodeType === Node.TEXT_NODE && /^[,.;:)]/.test(after.data)) {
      const range = page.createRange();
      range.setStart(after, 0);
      range.setEnd(after, 1);
      const rects = code.getClientRects();
      const mark = range.getBoundingClientRect();
      if (rects.length && mark.top > rects[rects.length - 1].bottom - 1) {
        problems.push("a line starts with the punctuation after " + code.textContent);
      }
    }
  }
  // The page is for a phone too; the title comes first, with the contents folded under it.
  const viewport = page.querySelector("meta[name=viewport]");
  if (!viewport || !/width=device-width/.test(viewport.content)) {
    problems.push("no viewport of the device's width");
  }
  const title = [...page.querySelectorAll("h1")].find((h) => h.getBoundingClientRect().height);
  if (!title || title.getBoundingClientRect().top > view.innerHeight / 2) {
    problems.push("the title is not in the first half of the first screen");
  }
  // Prose at a reading measure: no paragraph of three lines or more whose lines hold more than
  // 85 characters on the whole, whatever the font's widths.
  for (const paragraph of page.querySelectorAll("main > p")) {
    const range = page.createRange();
    range.selectNodeContents(paragraph);
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.bottom))).size;
    const perLine = paragraph.textContent.replace(/\\s+/g, " ").length / lines;
    if (lines >= 3 && perLine > 85) {
      problems.push(where(paragraph) + ": prose of " + Math.round(perLine) +
                    " characters a line");
      break;
    }
  }
  // A table that scrolls keeps its first column in view.
  for (const table of page.querySelectorAll("table")) {
    const first = table.querySelector("td");
    if (table.scrollWidth > table.clientWidth + 1 && first &&
        view.getComputedStyle(first).position !== "sticky") {
      problems.push(where(table) + " scrolls without its first column kept in view");
    }
  }
  // What folds opens, and what is there is seen.
  for (const summary of page.querySelectorAll("summary")) {
    if (summary.getBoundingClientRect().height === 0) {
      problems.push("a folded part cannot be opened: " + summary.textContent);
      break;
    }
  }
  if (!page.querySelector("nav#contents") ||
      page.querySelector("nav#contents").getBoundingClientRect().height === 0) {
    problems.push("the contents are not shown");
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
  // A picture loads, is shown, and its smallest words (LABELS: the size of each picture's
  // smallest, as it is drawn) are at least 11 pixels as the reader sees them; where it is
  // wider than the page, its place scrolls.
  for (const picture of page.querySelectorAll("img")) {
    const box = picture.getBoundingClientRect();
    const name = picture.getAttribute("src");
    const scrolls = picture.parentElement.closest("div.picture") &&
      ["auto", "scroll"].includes(view.getComputedStyle(picture.closest("div.picture")).overflowX);
    if (!picture.complete || picture.naturalWidth === 0) {
      problems.push("a picture does not load: " + name);
    } else if (box.width === 0 || box.height === 0) {
      problems.push("a picture is not shown: " + name);
    } else if (box.right > width + 1 && !scrolls) {
      problems.push("a picture is wider than the page: " + name);
    } else if (LABELS[name] && LABELS[name] * box.width / picture.naturalWidth < 11) {
      problems.push("the words of a picture are " +
                    (LABELS[name] * box.width / picture.naturalWidth).toFixed(1) +
                    " pixels: " + name);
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


def same(page):
    return page


# Faults of the page, each of which the look must see: (a name, a rule added to the stylesheet,
# a change of the HTML, the words of the problem it must report, the width it is seen at).
PREMISES = [
    ("code-words-broken", ":not(pre) > code .w { white-space: normal !important; }", same,
     "a word of inline code breaks", 390),
    ("code-punctuation-alone", "span.w { white-space: normal !important; } "
     ":not(pre) > code { display: inline-block; }", same,
     "a line starts with the punctuation after", 390),
    ("code-cut", ":not(pre) > code { display: inline-block; max-width: 4em; overflow-x: hidden; }",
     same, "inline code scrolls within itself", 1280),
    ("no-viewport", "", lambda page: re.sub(r'<meta name="viewport"[^>]*>', "", page),
     "no viewport", 390),
    ("picture-hidden", "img { display: none; }", same, "a picture is not shown", 1280),
    ("picture-shrunk", "div.picture img { max-width: 100% !important; }", same,
     "the words of a picture are", 390),
    ("contents-hidden", "nav#contents { display: none; }", same, "the contents are not shown",
     1280),
    ("summary-hidden", "summary { display: none; }", same, "a folded part cannot be opened", 1280),
    ("contents-first", "", lambda page: re.sub(r"(?s)<header>.*?</header>", "", page, count=1)
     .replace("<details>", "<details open>", 1).replace("</nav>", "</nav>\n<h1>Walkthrough</h1>", 1),
     "the title is not in the first half", 390),
    ("prose-wide", "main > p { max-width: none !important; }", same, "prose", 1280),
    ("code-in-a-list-narrow", "main li pre, main li div.sourceCode { width: auto !important; "
     "white-space: pre !important; }", same, "needs a scroll at a desk", 1280),
    ("first-column-lost", "th:first-child, td:first-child { position: static !important; }",
     same, "without its first column kept in view", 390),
]


def smallestWords(folder):
    """For each picture of the folder, the size of its smallest words, as it is drawn: the
    smallest font-size of the picture's own (expat reads it)."""
    found = {}
    for path in folder.glob("*.svg"):
        sizes = []

        def start(_tag, attributes):
            if "font-size" in attributes:
                sizes.append(float(attributes["font-size"]))
        parser = xml.parsers.expat.ParserCreate()
        parser.StartElementHandler = start
        parser.Parse(path.read_bytes(), True)
        if sizes:
            found[path.name] = min(sizes)
    return found


def looked(chromium, site, folder, width, height):
    """What the look found of folder/walkthrough.html at that width, served by site, or why the
    browser said nothing."""
    look = site.root / ("look-%s-%d.html" % (folder, width))
    look.write_text(LOOK.replace("PAGE", "%s/walkthrough.html" % folder)
                    .replace("WIDTH", str(width)).replace("HEIGHT", str(height))
                    .replace("LABELS_JSON", json.dumps(smallestWords(site.root / folder))),
                    encoding="utf-8")
    result = show(chromium, site, look.name, width, height)
    verdict = LeftText("verdict", result.stdout)
    if verdict.text is None:
        return ["the browser left no verdict (exit %d): %s" % (result.returncode,
                                                             result.stderr[-2000:])]
    return [] if verdict.text == "ok" else verdict.text.splitlines()


def main():
    arguments = sys.argv[1:]
    premisesOnly = arguments[:1] == ["--premises"]
    if premisesOnly:
        arguments = arguments[1:]
    build, chromium = Path(arguments[0]), arguments[1]
    failures = 0
    with tempfile.TemporaryDirectory() as served:
        root = Path(served)
        if not installCopy(build, root):
            return 1
        if premisesOnly:
            faultyCopies(root)
        site = Site(root)
        try:
            if premisesOnly:
                failures = premises(chromium, site)
            else:
                failures = installed(chromium, site)
        finally:
            site.close()
    return 1 if failures else 0


def faultyCopies(root):
    """Beside the installed copy, a copy for each of the premises' faults."""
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
    # And a copy for each fault of PREMISES.
    for name, style, page, _, _ in PREMISES:
        shutil.copytree(root / "installed", root / name)
        with open(root / name / "walkthrough.css", "a") as css:
            css.write("\n" + style + "\n")
        html = root / name / "walkthrough.html"
        html.write_text(page(html.read_text(encoding="utf-8")), encoding="utf-8")


def installed(chromium, site):
    """The installed copy at each width: the number of widths where it fails."""
    failures = 0
    for width, height in WIDTHS:
        problems = looked(chromium, site, "installed", width, height)
        for problem in problems:
            print("FAIL at %d pixels: %s" % (width, problem))
        if problems:
            failures += 1
        else:
            print("ok   at %d pixels: every table, block of code, picture and link of "
                  "the contents as it should be" % width)
    return failures


def premises(chromium, site):
    """Each faulty copy fails, each by its own problem: the number of premises that do not."""
    failures = 0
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
    # And each fault of PREMISES fails it, with its own problem.
    for name, _, _, wanted, width in PREMISES:
        height = dict(WIDTHS)[width]
        seen = [p for p in looked(chromium, site, name, width, height) if wanted in p]
        if seen:
            print("ok   %s fails at %d pixels (%s)" % (name, width, seen[0]))
        else:
            print("FAIL %s passes at %d pixels: the test sees no fault" % (name, width))
            failures += 1
    return failures


if __name__ == "__main__":
    sys.exit(main())
