#!/usr/bin/env python3
"""The walkthrough's step-through views, as installed, in headless Chromium at a desk's width
and a phone's: for each program, every step reached by the keys (Home, then the right arrow
to the end, then End and the left arrow back) must show what the program's record in the tree
says of it: the line, the frames and their variables, each library's blocks, the output and
the counts; an address #NAME-step-N opens step N; nothing is fetched from outside the page's
folder, and no script fails. Its premises, each run: the page without the view's script fails
the stepping, and a record with one block's size changed fails the comparison.

    docs/viewTest.py BUILD CHROMIUM [SCREENSHOTS]   (a built build; the browser; where to put
                                                     a picture of each width, if anywhere)
"""

import json
import re
import shutil
import sys
import tempfile
from pathlib import Path

from browsing import LeftText, Site, installCopy, show

SOURCE = Path(__file__).resolve().parents[1]
WIDTHS = [(1280, 900), (390, 844)]
LIBRARIES = ("libstdc++", "libc++")

# The walkthrough in a frame of the width asked for; once it has loaded, each view is stepped
# through by keys sent to it, and what it shows at each step is written, as JSON, into
# <pre id="seen">.
LOOK = """<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="margin: 0">
<iframe id="page" style="border: 0" src="PAGE" width="WIDTH" height="HEIGHT"></iframe>
<script>
const frame = document.getElementById("page");
const errors = [];
frame.addEventListener("load", () => {
  const page = frame.contentDocument, view = frame.contentWindow;
  view.addEventListener("error", (event) => errors.push(String(event.message)));
  const seen = {errors, views: {}, opened: {}, widest: 0};
  const press = (place, key) => place.dispatchEvent(
    new view.KeyboardEvent("keydown", {key, bubbles: true}));
  const shows = (place) => ({
    step: Number(place.dataset.step),
    line: Number((place.querySelector(".line.current") || {dataset: {}}).dataset.line),
    functions: [...place.querySelectorAll(".frame .function code")].map((c) => c.textContent),
    variables: [...place.querySelectorAll(".frame li.variable")].map((v) => v.textContent),
    blocks: Object.fromEntries([...place.querySelectorAll(".library")].map((l) =>
      [l.dataset.library, [...l.querySelectorAll("li[data-block]")].map((b) => b.textContent)])),
    buffered: (place.querySelector(".buffered pre") || {textContent: ""}).textContent,
    written: (place.querySelector(".written pre") || {textContent: ""}).textContent,
    counts: [...place.querySelectorAll(".allocations, .written h6")].map((c) => c.textContent),
    toText: (place.querySelector("a.to-text") || {hash: ""}).hash,
  });
  for (const place of page.querySelectorAll("div.step-view")) {
    const name = place.dataset.program, steps = [];
    seen.widest = Math.max(seen.widest, place.getBoundingClientRect().right);
    seen.opened[name] = Number(place.dataset.step);
    press(place, "Home");
    let last = -1;
    while (steps.length < 1000) {
      const now = shows(place);
      if (!place.dataset.step || now.step === last) break;
      steps.push(now);
      last = now.step;
      press(place, "ArrowRight");
    }
    press(place, "End");
    const end = shows(place).step;
    press(place, "ArrowLeft");
    seen.views[name] = {steps, end, back: shows(place).step,
                        sections: [...page.querySelectorAll("a[href^='#" + name + "-step-']")].length};
  }
  seen.width = page.documentElement.clientWidth;
  seen.scrollWidth = page.documentElement.scrollWidth;
  const verdict = document.createElement("pre");
  verdict.id = "seen";
  verdict.textContent = JSON.stringify(seen);
  document.body.appendChild(verdict);
});
</script>
</body></html>
"""


def browse(chromium, site, page, width, height, screenshot=None):
    look = site.root / ("look-%d-%d.html" % (width, len(site.asked)))
    # A picture is of the page as the address opens it: the frame alone, nothing pressed.
    text = LOOK if not screenshot else LOOK[:LOOK.index("<script>")] + "</body></html>\n"
    look.write_text(text.replace("PAGE", page).replace("WIDTH", str(width))
                    .replace("HEIGHT", str(height)), encoding="utf-8")
    result = show(chromium, site, look.name, width, height, screenshot)
    if screenshot:
        return None
    seen = LeftText("seen", result.stdout)
    if seen.text is None:
        raise SystemExit("the browser left nothing to read (exit %d): %s"
                         % (result.returncode, result.stderr[-2000:]))
    return json.loads(seen.text)


def expected(record):
    """What each step of the view should show, from the record: the line, the functions, the
    names of the variables, each library's block sizes at the same stop, the output."""
    primary = record["libstdc++"]["steps"]
    others = {library: {(s["file"], s["line"], s["time"]): s for s in record[library]["steps"]}
              for library in LIBRARIES if library in record}
    steps, row = [], -1
    for index, step in enumerate(primary):
        row += len(step["frames"]) == 1  # the line of main it is about to run, or inside
        blocks = {}
        for library, byStop in others.items():
            same = byStop.get((step["file"], step["line"], step["time"]))
            blocks[library] = None if same is None else \
                ["block %d: %d byte" % (b["block"], b["size"]) for b in same["blocks"]]
        steps.append({"step": index + 1, "line": step["line"],
                      "functions": [f["function"] for f in step["frames"]],
                      "variables": [v["name"] for f in step["frames"] for v in f["variables"]],
                      "blocks": blocks, "buffered": step["buffered"],
                      "written": step["written"],
                      "allocations": step["allocations"], "writes": step["writes"],
                      "told": row < len(record.get("sections", []))})
    return steps


def compare(name, wanted, seen):
    """Each difference between what a view showed and what the record says, as a line."""
    problems = []
    view = seen["views"].get(name)
    if view is None:
        return ["%s: no view on the page" % name]
    if len(view["steps"]) != len(wanted):
        problems.append("%s: %d steps reached by the keys, where the record has %d"
                        % (name, len(view["steps"]), len(wanted)))
    for want, shown in zip(wanted, view["steps"]):
        where = "%s step %d" % (name, want["step"])
        checks = [("step", want["step"], shown["step"]), ("line", want["line"], shown["line"]),
                  ("frames", want["functions"], shown["functions"]),
                  ("variables", want["variables"],
                   [v.split(" (", 1)[0] for v in shown["variables"]]),
                  ("in the buffer", want["buffered"], shown["buffered"]),
                  ("written", want["written"], shown["written"])]
        for library, blocks in want["blocks"].items():
            if blocks is not None:
                got = [b.split(",")[0].rstrip("s") for b in shown["blocks"].get(library, [])]
                checks.append(("%s's blocks" % library, blocks, got))
        counts = " ".join(shown["counts"])
        if ("Allocations so far: %d" % want["allocations"]) not in counts and \
                any(b for b in want["blocks"].values() if b):
            checks.append(("allocations", want["allocations"], counts))
        if (" in %d write" % want["writes"]) not in counts:
            checks.append(("writes", want["writes"], counts))
        if bool(shown["toText"]) != want["told"]:
            checks.append(("a link to the text's step", want["told"], shown["toText"]))
        for what, want_, got in checks:
            if want_ != got:
                problems.append("%s, %s: expected %r, shown %r" % (where, what, want_, got))
    if view["end"] != len(wanted) or view["back"] != len(wanted) - 1:
        problems.append("%s: End showed step %s and the left arrow then %s, where %d and %d"
                        % (name, view["end"], view["back"], len(wanted), len(wanted) - 1))
    if view["sections"] == 0:
        problems.append("%s: no Step section of the text links to the view" % name)
    return problems


def main():
    build, chromium = Path(sys.argv[1]), sys.argv[2]
    screenshots = Path(sys.argv[3]) if len(sys.argv) > 3 else None
    records = {path.stem: json.loads(path.read_text(encoding="utf-8"))
               for path in sorted((SOURCE / "docs/record").glob("*.json"))}
    wanted = {name: expected(record) for name, record in records.items()}
    failures = 0
    with tempfile.TemporaryDirectory() as served:
        root = Path(served)
        if not installCopy(build, root):
            return 1
        # The premises: no view's script; a record with one block's size changed.
        shutil.copytree(root / "installed", root / "unscripted")
        (root / "unscripted" / "walkthrough-view.js").write_text("", encoding="utf-8")
        shutil.copytree(root / "installed", root / "changed")
        script = (root / "changed" / "walkthrough-record.js").read_text(encoding="utf-8")
        changed = re.sub(r'"size": (\d+)', lambda m: '"size": %d' % (int(m.group(1)) + 1),
                         script, count=1)
        if changed == script:
            print("FAIL the record's script has no block whose size to change")
            return 1
        (root / "changed" / "walkthrough-record.js").write_text(changed, encoding="utf-8")
        site = Site(root)
        try:
            for width, height in WIDTHS:
                seen = browse(chromium, site, "installed/walkthrough.html", width, height)
                problems = ["a script failed: %s" % e for e in seen["errors"]]
                for name in records:
                    problems += compare(name, wanted[name], seen)
                if seen["scrollWidth"] > seen["width"] + 1 or seen["widest"] > seen["width"] + 1:
                    problems.append("a view is wider than the page: %d pixels in %d"
                                    % (max(seen["scrollWidth"], seen["widest"]), seen["width"]))
                for problem in problems:
                    print("FAIL at %d pixels: %s" % (width, problem))
                failures += bool(problems)
                if not problems:
                    print("ok   at %d pixels: every step of %s as its record says"
                          % (width, " and ".join(records)))
                if screenshots:
                    screenshots.mkdir(parents=True, exist_ok=True)
                    for name in records:
                        page = "installed/walkthrough.html#%s-step-%d" % (
                            name, max(1, len(wanted[name]) // 3))
                        browse(chromium, site, page, width, height,
                               screenshots / ("%s-%d.png" % (name, width)))
            # The address opens the step it names.
            for name in records:
                step = max(1, len(wanted[name]) // 2)
                seen = browse(chromium, site, "installed/walkthrough.html#%s-step-%d"
                              % (name, step), *WIDTHS[0])
                opened = seen["opened"].get(name)
                if opened == step:
                    print("ok   the address #%s-step-%d opens its view at that step" % (name, step))
                else:
                    print("FAIL the address #%s-step-%d opens step %s" % (name, step, opened))
                    failures += 1
            # The browser asks for the site's icon itself, whatever a page holds.
            outside = [p for p in site.asked if p != "/favicon.ico" and not p.startswith(
                ("/installed/", "/look-", "/unscripted/", "/changed/"))]
            for name, premise in (("unscripted", "without the view's script"),
                                  ("changed", "with one block's size changed in the record")):
                seen = browse(chromium, site, "%s/walkthrough.html" % name, *WIDTHS[0])
                problems = [p for n in records for p in compare(n, wanted[n], seen)]
                if problems:
                    print("ok   %s the page fails (%s, ...)" % (premise, problems[0]))
                else:
                    print("FAIL %s the page passes: the test sees no fault" % premise)
                    failures += 1
            if outside:
                print("FAIL the page fetched from outside its folder: %s" % outside)
                failures += 1
        finally:
            site.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
