#!/usr/bin/env python3
"""The walkthrough's step-through views, as installed and opened from its file, in headless
Chromium driven as a reader would, with real key presses and mouse clicks (DevTools), at a
desk's screen and a phone's. For each program, at every stop, what the reader sees (the text
as shown, so that a part hidden shows nothing) must be what the program's record in the tree
says, read here on its own: the counter, where the run is and the text's Step it names, the
code of the line about to run and of the one that just ran, each marked, the current one
highlighted; every frame with its line and every variable's value (entries, sizes,
capacities, iterators, invalid ones with the line that made them so, what a pointer points
to and the object there, a dangling one with where its block was freed, an object being
made); each library's blocks with their sizes and holders, and its counts of allocations and
frees, with a sentence where its run makes no stop at the line; the output in the buffer and
written, with their counts, what a terminal would show by now and where the run wrote; what
changed, in words (each block allocated or freed, what a call gave back, and its end) and
marks on new and changed values. Every control (each button by the mouse, each key, from the
first and the last stop), each address #NAME-step-N (0 and past the end too), each "see it
step by step" link (the stop of its Step, the keys then the view's) and each link to the
text's Step; the arrow keys never scroll the page; nothing is fetched from outside the page's
folder and no script fails. The sizes: at the desk no stop's view taller than the screen, on
the phone no sideways scroll in it, its controls on one row and in sight at the view's
bottom. The findings the view was made to show, each at the stop where it holds (FINDINGS).
The questions it asks before a stop (what comes next): each at the stops the record calls for
and nowhere else, its choices and its answer those of the record's next stop, found here on
their own; Next, pressed while a question waits, leaves the stop as it is and brings the keys
to the choices, and Back from there keeps them the view's; a right pick, by a click, its
number's key or Tab and Enter, is told right, a wrong one wrong with the answer, a skip closes
it, and only then does Next show the next stop.

Its premises, with --premises (the ctest walkthrough.view.premises, label proof), and then
alone: the page without the view's script fails, and so does each fault of FAULTS, made one at
a time in a copy, each first proven to have been made.

    docs/viewTest.py BUILD CHROMIUM [SCREENSHOTS]   (a built build; the browser; where to put
                                                     a picture of each finding's stop, at
                                                     each width, if anywhere)
    docs/viewTest.py --premises BUILD CHROMIUM      (its premises)
"""

import concurrent.futures
import json
import os
import queue
import shutil
import sys
import tempfile
from pathlib import Path

from browsing import DevTools, installCopy

SOURCE = Path(__file__).resolve().parents[1]
WIDTHS = [(1280, 900), (390, 844)]
LIBRARIES = ("libstdc++", "libc++")
PHONE = 390

# Small faults of the view, made one at a time in a copy of the installed folder: (what, the
# file, the text there, what it becomes). Each must fail the test.
FAULTS = [
    ("a vector's size shown as its capacity", "walkthrough-view.js",
     '"}: size " + value.vector.length', '"}: size " + value.capacity'),
    ("the iterator one entry off", "walkthrough-view.js",
     '"at " + value.of.split(": ")[1] + "[" + value.iterator + "]"',
     '"at " + value.of.split(": ")[1] + "[" + (value.iterator + 1) + "]"'),
    ("a block on the heap said to be on the stack", "walkthrough-view.js",
     'value.pointer + ", on the heap"', 'value.pointer + ", on the stack"'),
    ("live blocks held by nothing", "walkthrough-view.js",
     '(b.holder ? ", held by " + holder(b.holder) : ", held by nothing")', '", held by nothing"'),
    ("the marked line showing the next line's code", "walkthrough-view.js",
     'mark + lines[i] + "\\n"', 'mark + lines[current ? i + 1 : i] + "\\n"'),
    ("the code pane showing another source than the stop's", "walkthrough-view.js",
     'sources[step.file] || ""', 'sources[Object.keys(sources)[0]] || ""'),
    ("the other library's compiler named by what its part was made with", "walkthrough-view.js",
     'part.compiler + " makes no stop here"', 'part["made with"] + " makes no stop here"'),
    ("every Step's link put under the first Step's heading", "walkthrough-view.js",
     "document.getElementById(section.anchor)",
     "document.getElementById(this.record.sections[0].anchor)"),
    ("a caller's frame given the callee's line", "walkthrough-view.js",
     '" at line " + frame.line', '" at line " + step.frames[0].line'),
    ("the buffer's count one off", "walkthrough-view.js",
     'plural(bytes(step.buffered), "byte")', 'plural(bytes(step.buffered) + 1, "byte")'),
    ("the counter from 0", "walkthrough-view.js",
     '"stop " + (this.index + 1)', '"stop " + this.index'),
    ("the current line not highlighted", "walkthrough.css",
     ".line.current {\n  background: #fff3b0;", ".line.current {"),
    ("the output hidden", "walkthrough.css",
     "div.step-view .output pre {", "div.step-view .output { display: none; }\n\ndiv.step-view .output pre {"),
    ("Back at the first stop throwing", "walkthrough-view.js",
     "    go(index, forced) {\n",
     "    go(index, forced) {\n      if (index < 0) throw new Error('before the first stop');\n"),
    ("the address of stop 0 throwing", "walkthrough-view.js",
     "view.go(Number(found[2]) - 1, true);",
     "view.go(view.steps[Number(found[2]) - 1].line && Number(found[2]) - 1, true);"),
    ("Next skipping a stop", "walkthrough-view.js",
     "ArrowRight: () => this.index + 1,", "ArrowRight: () => this.index + (this.index === 3 ? 2 : 1),"),
    ("Back going forward", "walkthrough-view.js",
     "ArrowLeft: () => this.index - 1,", "ArrowLeft: () => this.index + 1,"),
    ("Home removed", "walkthrough-view.js", "Home: () => 0,", ""),
    ("End removed", "walkthrough-view.js", "End: () => this.steps.length - 1,", ""),
    ("every link to the view opening the stop before", "walkthrough-view.js",
     "this.go(first, true);", "this.go(first - 1, true);"),
    ("a link naming the wrong Step", "walkthrough-view.js",
     '"Step " + number), ".");', '"Step " + (number + 1)), ".");'),
    ("the arrow keys also scrolling the page", "walkthrough-view.js",
     "event.preventDefault();\n          this.go(moves[event.key]());", "this.go(moves[event.key]());"),
    ("Over going into calls", "walkthrough-view.js",
     "s.frames.length <= depth", "s.frames.length >= 0"),
    ("Out staying in the call", "walkthrough-view.js",
     "s.frames.length < depth", "s.frames.length <= depth"),
    ("the view not taking the focus from a link or an address", "walkthrough-view.js",
     "this.place.focus({preventScroll: true});", ""),
    ("the other library's column replaced where it makes no stop", "walkthrough-view.js",
     "if (shownStep) {", "if (same) {"),
    ("a dangling pointer not named", "walkthrough-view.js",
     "if (value.dangling) {", "if (false) {"),
    ("an invalid iterator not named", "walkthrough-view.js",
     "if (value.invalid) {", "if (false) {"),
    ("the object a pointer points to not shown", "walkthrough-view.js",
     '(value.target ? "; there: " + shown(value.target) : "")', '""'),
    ("an object being made not said so", "walkthrough-view.js",
     'return value.making ? "being made by its constructor: " + members : members;',
     "return members;"),
    ("a block allocated not said", "walkthrough-view.js",
     "if (!old.has(number)) {", "if (!old.has(number) && false) {"),
    ("a block freed not said", "walkthrough-view.js",
     "if (!fresh.has(number)) {", "if (!fresh.has(number) && false) {"),
    ("the line that just ran not marked", "walkthrough-view.js",
     "done = i + 1 === ran && !current", "done = false"),
    ("new and changed values not marked", "walkthrough-view.js",
     "const mark = !before || was === now ? null", "const mark = true ? null"),
    ("the frees counted as the allocations", "walkthrough-view.js",
     '"; frees: " + shownStep.frees', '"; frees: " + shownStep.allocations'),
    ("the end of what a call gave back not said", "walkthrough-view.js",
     "if (before.inside && before.returned && !step.inside", "if (false"),
    ("the stdout buffer's size not the record's", "walkthrough-view.js",
     'buffer.toLocaleString("en")', '(2 * buffer).toLocaleString("en")'),
    ("the desk's view in one column, taller than the screen", "walkthrough.css",
     "grid-template-columns: minmax(0, 11fr) minmax(0, 9fr);", "grid-template-columns: 1fr;"),
    ("the code not wrapped on a phone", "walkthrough.css",
     "div.step-view pre.code {\n  white-space: pre-wrap;", "div.step-view pre.code {\n  white-space: pre;"),
    ("the phone's buttons as wide as the desk's", "walkthrough.css",
     "padding: 0.25rem 0.35rem;", "padding: 0.25rem 0.9rem;"),
    ("the controls not kept in reach", "walkthrough.css",
     "position: sticky;\n  top: 0;", "position: static;"),
    ("a question's answer taken from the wrong stop", "walkthrough-view.js",
     "return this.steps[index + 1];", "return this.steps[index];"),
    ("a wrong pick told as right", "walkthrough-view.js",
     "question.choices[picked] === question.right", "picked !== null"),
    ("a wrong pick not told the answer", "walkthrough-view.js",
     '"”. The answer is " +\n        question.right + ". "', '"”. "'),
    ("the next stop shown before the answer", "walkthrough-view.js",
     "if (!forced && this.waiting() && index > this.index) {", "if (false) {"),
    ("a question at the wrong stop", "walkthrough-view.js",
     "found.set(index, question);", "found.set(index + 1, question);"),
    ("the keys lost by a move from a choice", "walkthrough-view.js",
     "view.focus({preventScroll: true});", ""),
    ("Skip not closing the question", "walkthrough-view.js",
     'skip.addEventListener("click", () => this.answer(null));', ""),
]

# What the reader sees of a view, read in the page: each part's text as shown (innerText, so
# that a part hidden shows nothing), and where it is.
READ = r"""(() => {
  const view = document.getElementById(NAME + "-view");
  // innerText is textContent where an element is not rendered: what is hidden shows nothing.
  const text = (e) => e && e.checkVisibility({opacityProperty: true, visibilityProperty: true})
    ? e.innerText : "";
  const all = (s) => [...view.querySelectorAll(s)];
  const lines = all("pre.code .line").map((l) => ({text: l.innerText,
    background: getComputedStyle(l).backgroundColor, current: l.classList.contains("current")}));
  const link = view.querySelector(".where a");
  const columns = {};
  for (const c of all(".library")) {
    columns[c.dataset.library] = {text: text(c), blocks: [...c.querySelectorAll("li")].map(text)};
  }
  const out = (s) => ({head: text(view.querySelector(s + " h6")),
                       body: text(view.querySelector(s + " pre")) || text(view.querySelector(s + " p"))});
  return {counter: text(view.querySelector(".counter")), where: text(view.querySelector(".where")),
    link: link ? {text: text(link), hash: link.hash} : null, lines,
    changes: all(".changes li").map(text),
    frames: all(".frame").map((f) => ({head: text(f.querySelector(".function")),
      variables: [...f.querySelectorAll("li.variable")].map(text)})),
    returned: text(view.querySelector(".returned")), columns,
    sink: text(view.querySelector(".sink")),
    buffered: out(".buffered"), written: out(".written"), terminal: out(".terminal"),
    height: view.getBoundingClientRect().height, screen: innerHeight,
    sideways: Math.max(view.scrollWidth - view.clientWidth,
      ...all("pre").map((p) => p.scrollWidth - p.clientWidth)),
    question: (() => { const q = view.querySelector(".question");
      return {text: text(q), prompt: text(q.querySelector(".prompt")),
        choices: [...q.querySelectorAll("button.choice")].map((b) => ({text: text(b), disabled: b.disabled})),
        skip: !!q.querySelector("button.skip:not(:disabled)"),
        verdict: text(q.querySelector(".verdict"))}; })(),
    keys: document.activeElement === view ? "view" : !view.contains(document.activeElement) ? "elsewhere"
      : document.activeElement.classList.contains("choice") ? "choice" : document.activeElement.textContent,
    scrollY: scrollY, focused: document.activeElement === view,
    stop: Number(view.dataset.step)};
})()"""

# The headings of the text's Steps in a program's part, by number: their ids.
HEADINGS = r"""(() => {
  const found = {};
  let inPart = false;
  for (const h of document.querySelectorAll("main h2, main h3")) {
    if (h.tagName === "H2") { inPart = h.textContent.startsWith(NAME + ":"); continue; }
    const m = /^Step (\d+):/.exec(h.textContent);
    if (inPart && m) found[m[1]] = h.id;
  }
  return found;
})()"""


def plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


def quoted(text):
    return json.dumps(text, ensure_ascii=False)


def entryName(path, index):
    return "%s[%d]" % (path.split(": ", 1)[1], index)


def fragments(value):
    """What the reader must see of a value, in this order: its words, its numbers, its place."""
    if value.get("unmade"):
        return ["not made yet"]
    if "string" in value:
        return [quoted(value["string"])] + (["block %d" % value["block"]] if value["block"] else [])
    if "vector" in value:
        found = []
        for entry in value["vector"]:
            found += fragments(entry)
        return found + ["size %d" % len(value["vector"]), "capacity %d" % value["capacity"],
                        "block %d" % value["block"] if value["block"] else "no block"]
    if "iterator" in value:
        if value.get("invalid"):
            return ["invalid", entryName(value["of"], value["was"]),
                    "line %d" % value["invalid"]["line"]]
        return ["at " + entryName(value["of"], value["iterator"])]
    if "pointer" in value:
        if value.get("dangling"):
            return ["dangling", "block %d" % value["dangling"]["block"],
                    "line %d" % value["dangling"]["freed"]["line"]]
        if value["pointer"] is None:
            return ["nothing"]
        if value["pointer"].startswith("block "):
            found = [value["pointer"], "on the heap"]
        else:
            found = [value["pointer"].split(": ", 1)[1], "on the stack"]
        return found + (fragments(value["target"]) if "target" in value else [])
    if "object" in value:
        found = ["being made"] if value.get("making") else []
        for member in value["members"]:
            found += [member["name"] + ": "] + fragments(member["value"])
        return found
    return [value["number"]]


def inOrder(text, wanted):
    """The first of wanted not found in text after those before it, or None."""
    at = 0
    for piece in wanted:
        found = text.find(piece, at)
        if found < 0:
            return piece
        at = found + len(piece)
    return None


def holderWords(path):
    where, name = path.split(": ", 1)
    if name.endswith("()"):
        return [name, where]
    if name == "this":
        return ["*this", where]
    return [name, where]


def key(step):
    return (step["file"], step["line"], step["time"], bool(step.get("inside")))


class Expected:
    """What the view of one program must show, from its record alone."""

    def __init__(self, record):
        self.record = record
        self.steps = record["libstdc++"]["steps"]
        self.parts = {library: record[library] for library in LIBRARIES if library in record}
        self.matched = {}
        for library, part in self.parts.items():
            byStop = {key(s): s for s in part["steps"]}
            self.matched[library] = [byStop.get(key(s)) for s in self.steps]
        self.rows = []  # the row of main's lines each stop is at
        row = -1
        for step in self.steps:
            row += len(step["frames"]) == 1 and not step.get("inside")
            self.rows.append(row)

    def questions(self):
        """The stop index of each question the view must ask, and what it must be: what it
        asks (words of its prompt), its choices (each the words a choice must show), the right
        one, and words of why. A question is about the next stop, once for each thing it asks
        of, and stands at a stop of main: a call starting with a block of its own (how many
        blocks then), a call the line does not name (which line runs next), a line that
        changes the size of a list with a block (the list after it, or an iterator into it
        that the line leaves invalid), a call starting after its line wrote some text (the
        buffer then); or at any stop, where the next stop of main finds a pointer of main
        dangling (the pointer then)."""
        found, asked = {}, set()
        for index, step in enumerate(self.steps[:-1]):
            following = self.steps[index + 1]
            kinds = (self.blocksQuestion, self.lineQuestion, self.valueQuestion,
                     self.bufferQuestion) if len(step["frames"]) == 1 and not step.get("inside") else ()
            question = None
            for kind in kinds + (self.pointerQuestion,):
                question = kind(index, step, following)
                if question:
                    break
            if question and question["about"] not in asked:
                asked.add(question["about"])
                found[index] = question
        return found

    def blocksQuestion(self, index, step, following):
        old = {b["block"] for b in step["blocks"]}
        fresh = [b for b in following["blocks"] if b["block"] not in old]
        if len(following["frames"]) == 1 or not fresh:
            return None
        count, now = len(following["blocks"]), len(step["blocks"])
        return {"about": ("blocks",) + tuple(b["holder"] for b in fresh),
                "prompt": ["How many blocks", "libstdc++", following["frames"][0]["function"]],
                "choices": [[plural(n, "block")] for n in sorted({now, now + 1, now + 2, count})],
                "right": [plural(count, "block")],
                "why": [["block %d allocated" % b["block"], plural(b["size"], "byte")]
                        + holderWords(b["holder"]) for b in fresh]}

    def lineQuestion(self, index, step, following):
        called = following["frames"][0]["function"]
        if len(following["frames"]) == 1 or called.split("::")[-1] + "(" in step["code"]:
            return None

        def at(s):
            return "line %d of %s, in %s" % (s["line"], s["file"], s["frames"][0]["function"])
        later = [self.steps[self.over(index)]] + self.steps[index + 2:index + 3]
        return {"about": ("line", called), "prompt": ["Which line runs next"],
                "choices": [[c] for c in sorted({at(following)} | {at(s) for s in later})],
                "right": [at(following)], "why": [[called, "line %d" % step["line"]]]}

    def bufferQuestion(self, index, step, following):
        if len(following["frames"]) == 1 or following["buffered"] == step["buffered"]:
            return None
        whole = next((s for s in self.steps[index + 1:] if len(s["frames"]) == 1
                      and not s.get("inside")), following)
        texts = {following["buffered"], step["buffered"], whole["buffered"]}
        called = following["frames"][0]["function"]
        return {"about": ("buffer", called), "prompt": ["buffer", called],
                "choices": [[quoted(text)] for text in sorted(texts)],
                "right": [quoted(following["buffered"])],
                "why": [["C++17", "line %d" % step["line"], called]]}

    def pointerQuestion(self, index, step, following):
        if len(following["frames"]) != 1 or following.get("inside"):
            return None
        now = {v["name"]: v["value"] for v in step["frames"][-1]["variables"]}
        then = {v["name"]: v["value"] for v in following["frames"][0]["variables"]}
        names = [n for n, v in now.items() if "pointer" in v and not v.get("dangling")
                 and then[n].get("dangling")]
        if not names:
            return None
        name = names[0]
        choices = []
        for value in (then[name], now[name], {"pointer": None}):
            if fragments(value) not in choices:
                choices.append(fragments(value))
        old = {b["block"] for b in step["blocks"]}
        freed = sorted(old - {b["block"] for b in following["blocks"]})
        return {"about": ("pointer", name), "prompt": [name],
                "choices": choices, "right": fragments(then[name]),
                "why": [["block %d freed" % n] for n in freed] + [[name]]}

    def valueQuestion(self, index, step, following):
        if len(following["frames"]) != 1:
            return None
        now = {v["name"]: v["value"] for v in step["frames"][0]["variables"]}
        then = {v["name"]: v["value"] for v in following["frames"][0]["variables"]}
        vectors = [n for n, v in now.items() if "vector" in v and v["block"]
                   and len(then[n]["vector"]) != len(v["vector"])]
        if not vectors:
            return None
        iterators = [n for n, v in now.items() if "iterator" in v and not v.get("invalid")
                     and then[n].get("invalid")]
        name = (iterators or vectors)[0]
        was, after = now[name], then[name]

        def words(value):
            """A value's words, with why an iterator is invalid: moved or freed."""
            if value.get("invalid"):
                return fragments(value) + [value["why"]]
            if "iterator" in value:
                return ["at " + entryName(value["of"], value["iterator"])]
            return fragments(value)
        if iterators:
            others = [dict(was, iterator=was["iterator"] + 1),
                      dict(after, why="moved" if after["why"] == "freed" else "freed")]
        else:
            others = [dict(after, capacity=len(after["vector"]))]
        choices = []
        for value in [after, was] + others:
            if words(value) not in choices:
                choices.append(words(value))
        # Why: the list an iterator was into, as the line leaves it; the blocks it made or
        # freed, or none.
        why = [[after["of"].split(": ", 1)[1]] + fragments(then[after["of"].split(": ", 1)[1]])] \
            if iterators else []
        old = {b["block"] for b in step["blocks"]}
        fresh = {b["block"] for b in following["blocks"]}
        why += [["block %d" % n] for n in sorted(old ^ fresh)] or [["no block"]]
        return {"about": ("value", name), "prompt": [name, "line %d" % step["line"], "libstdc++"],
                "choices": choices, "right": words(after), "why": why}

    def near(self, library, index):
        return next((m for m in reversed(self.matched[library][:index + 1]) if m), None)

    def section(self, index):
        sections = self.record.get("sections", [])
        row = self.rows[index]
        return sections[row]["step"] if 0 <= row < len(sections) else None

    def firstOfSection(self, number):
        return next(i for i in range(len(self.steps)) if self.section(i) == number)

    def over(self, index, deeper=True):
        depth = len(self.steps[index]["frames"])
        for later in range(index + 1, len(self.steps)):
            if len(self.steps[later]["frames"]) < depth + deeper:
                return later
        return len(self.steps) - 1

    def ran(self, index):
        """The line of the current call that ran since the stop before, if any."""
        if index == 0:
            return None
        step, before = self.steps[index], self.steps[index - 1]
        depth = len(step["frames"])
        if len(before["frames"]) < depth:
            return None
        same = before["frames"][len(before["frames"]) - depth]
        if same["function"] == step["frames"][0]["function"] and same["file"] == step["file"]:
            return same["line"]
        return None

    def events(self, index):
        """What must be said changed: each block allocated and freed in each library's run,
        what a call gave back, and its end: each as the words that must be in one sentence."""
        step = self.steps[index]
        said = []
        if step.get("inside") and step.get("returned"):
            said.append(["gave back"] + fragments(step["returned"]["value"]) + ["alive"])
        before = self.steps[index - 1] if index else None
        if before and before.get("inside") and before.get("returned") and \
                not step.get("inside") and "string" in before["returned"]["value"]:
            said.append(["destroyed at the end of line %d" % before["line"]])
        if index == 0:
            return said
        for library in self.parts:
            now, then = self.near(library, index), self.near(library, index - 1)
            if not now or not then:
                continue
            old = {b["block"]: b for b in then["blocks"]}
            fresh = {b["block"]: b for b in now["blocks"]}
            for number in sorted(set(fresh) - set(old)):
                block = fresh[number]
                said.append([library, "block %d allocated" % number, plural(block["size"], "byte")]
                            + (holderWords(block["holder"]) if block["holder"] else []))
            for number in sorted(set(old) - set(fresh)):
                block = old[number]
                said.append([library, "block %d freed" % number, plural(block["size"], "byte")]
                            + (holderWords(block["holder"]) if block["holder"] else []))
        return said

    def problems(self, index, seen, headings):
        """Each difference between what the view shows at this stop and the record."""
        step = self.steps[index]
        found = []

        def check(what, wanted, got):
            if wanted != got:
                found.append("%s: expected %r, shown %r" % (what, wanted, got))

        def contains(what, text, wanted):
            missing = inOrder(text, wanted)
            if missing is not None:
                found.append("%s: expected %r (in order), missing %r, shown %r"
                             % (what, wanted, missing, text))
        check("the counter", "stop %d of %d" % (index + 1, len(self.steps)), seen["counter"])
        check("the stop it says it is at", index + 1, seen["stop"])
        contains("where", seen["where"],
                 ["Inside line" if step.get("inside") else "About to run line",
                  "%d of %s" % (step["line"], step["file"])] +
                 [f["function"] for f in step["frames"]])
        number = self.section(index)
        if number is None:
            check("the link to the text", None, seen["link"])
        elif seen["link"] is None:
            found.append("no link to the text's Step %d" % number)
        else:
            check("the link's words", "Step %d" % number, seen["link"]["text"])
            check("the link's target", "#" + headings.get(str(number), "?"), seen["link"]["hash"])
        # The code: the current line's own code, marked and highlighted; the one that ran.
        current = [l for l in seen["lines"] if l["current"]]
        if len(current) != 1:
            found.append("%d lines marked current" % len(current))
        else:
            line = current[0]
            contains("the current line", line["text"], ["%d" % step["line"], "▶" if not step.get(
                "inside") else "◆", step["code"]])
            plain = [l["background"] for l in seen["lines"] if not l["current"] and "✓" not in l["text"]]
            if plain and line["background"] in plain:
                found.append("the current line is not highlighted: %s, as the others" % line["background"])
        ran = self.ran(index)
        marked = [l["text"] for l in seen["lines"] if "✓" in l["text"]]
        shownNumbers = [l["text"].split()[0] for l in seen["lines"] if l["text"].split()]
        if ran is not None and ran != step["line"] and str(ran) in shownNumbers:
            if len(marked) != 1 or marked[0].split()[0] != str(ran):
                found.append("the line that just ran, %d, is not marked: %r" % (ran, marked))
        elif marked:
            found.append("a line marked as just run where none is: %r" % marked)
        # The frames and their variables.
        check("the frames", ["%s at line %d" % (f["function"], f["line"]) for f in step["frames"]],
              [f["head"] for f in seen["frames"]])
        before = self.steps[index - 1] if index else None
        oldValues = {}
        if before:
            for depth, frame in enumerate(reversed(before["frames"])):
                for v in frame["variables"]:
                    oldValues[(depth, frame["function"], v["name"])] = v["value"]
        for depth, frame in enumerate(reversed(step["frames"])):
            shownFrame = next((f for f in seen["frames"] if f["head"].startswith(
                frame["function"] + " at line")), None)
            if shownFrame is None:
                continue
            variables = frame["variables"]
            check("%s's variables" % frame["function"], len(variables), len(shownFrame["variables"]))
            for variable, text in zip(variables, shownFrame["variables"]):
                what = "%s's %s" % (frame["function"], variable["name"])
                contains(what, text, [variable["name"], variable["type"]] + fragments(variable["value"]))
                was = oldValues.get((depth, frame["function"], variable["name"]))
                if before:
                    changed = was != variable["value"]
                    fresh = changed and (was is None or was.get("unmade"))
                    mark = "new" if fresh else "changed" if changed else None
                    shownMark = "new" if text.endswith("new") else "changed" if text.endswith(
                        "changed") else None
                    check(what + ", marked", mark, shownMark)
        if step.get("returned"):
            contains("what was given back", seen["returned"], [step["returned"]["function"]]
                     + fragments(step["returned"]["value"]))
        # Each library's heap and counts.
        for library, part in self.parts.items():
            column = seen["columns"].get(library)
            if column is None:
                found.append("no column for %s" % library)
                continue
            same = self.matched[library][index]
            shownStep = same or self.near(library, index)
            if not same and part["compiler"] + " makes no stop here" not in column["text"]:
                found.append("%s makes no stop here, and its column does not say so, naming "
                             "its compiler (%s)" % (library, part["compiler"]))
            if same and "no stop here" in column["text"]:
                found.append("%s stops here, and its column says it makes none" % library)
            if shownStep is None:
                continue
            blocks = [b for b in column["blocks"]]
            check("%s's blocks" % library, len(shownStep["blocks"]), len(blocks))
            for block, text in zip(shownStep["blocks"], blocks):
                contains("%s's block %d" % (library, block["block"]), text,
                         ["block %d" % block["block"], plural(block["size"], "byte")] +
                         (holderWords(block["holder"]) if block["holder"] else ["held by nothing"]))
            contains("%s's counts" % library, column["text"],
                     ["Allocations so far: %d" % shownStep["allocations"],
                      "frees: %d" % shownStep["frees"]])
        # The output.
        terminal = (step["written"] + step["buffered"])
        terminal = terminal[:terminal.rfind("\n") + 1]
        for what, text, head in (("buffered", step["buffered"], [plural(len(step["buffered"].encode()), "byte")]),
                                 ("written", step["written"], [plural(len(step["written"].encode()), "byte"),
                                                               "in " + plural(step["writes"], "write")]),
                                 ("terminal", terminal, [plural(terminal.count("\n"), "write")])):
            contains("the output's %s heading" % what, seen[what]["head"], head)
            check("the output %s" % what, text.rstrip("\n") or "nothing", seen[what]["body"].rstrip("\n"))
        contains("where the output goes", seen["sink"],
                 ["file", "{:,}".format(self.record["libstdc++"]["buffer"]) + " bytes", "one write",
                  "terminal", "each line"])
        # What changed, in words.
        for words in self.events(index):
            if not any(inOrder(sentence, words) is None for sentence in seen["changes"]):
                found.append("what changed does not say %r: %r" % (words, seen["changes"]))
        if not seen["changes"]:
            found.append("nothing said of what changed")
        return found


# The findings the view was made for: (program, what, whether a stop of the record shows it,
# what the view must say there). Each must hold at a stop; the stops are reported. main's lines
# are found by their code, as the source has them now.
def lineOf(path, code, time=1):
    """The line of the source whose code it is, the time-th that stands there."""
    return [n for n, line in enumerate((SOURCE / path).read_text().splitlines(), 1)
            if line.strip() == code][time - 1]


def findings():
    def robotInside(name):
        return lambda s: s.get("inside") and s.get("returned", {}).get("value", {}).get("string") == name
    robot, roster = "robot/RobotDemo.cpp", "roster/RosterDemo.cpp"
    made = lineOf(robot, 'MyRobot firstRobot("HAL9000");')
    first = lineOf(robot, 'std::cout << "The robot\'s name is " << firstRobot.getRobotName() << "\\n";')
    second = lineOf(robot, 'std::cout << "The second robot\'s name is " << secondRobot->getRobotName() '
                    '<< "\\n";')
    deleted, end = lineOf(robot, "delete secondRobot;"), lineOf(robot, "return finishOutput();")
    inserted = lineOf(roster, 'names.insert(position, std::string("anna"));')
    printed, shrunk = lineOf(roster, "printStringVector(names);"), lineOf(roster, "names.resize(2);")
    return [
        ("RobotDemo", "the getter's copy \"HAL9000\" alive in main on line %d, the buffer "
         "holding \"The robot's name is \" only" % first,
         lambda s: robotInside("HAL9000")(s) and s["line"] == first and s["buffered"] == "The robot's name is ",
         ['"HAL9000"', "alive in main"]),
        ("RobotDemo", "the getter's copy \"R2D2\" alive in main on line %d" % second,
         lambda s: robotInside("R2D2")(s) and s["line"] == second and s["buffered"].endswith(
             "The second robot's name is "), ['"R2D2"', "alive in main"]),
        ("RobotDemo", "the heap robot's name through secondRobot before line %d runs" % second,
         lambda s: s["line"] == second and not s.get("inside") and len(s["frames"]) == 1,
         ["secondRobot", "block 1", "robotName: ", '"R2D2"']),
        ("RobotDemo", "*this in a member function",
         lambda s: s["frames"][0]["function"] == "MyRobot::getRobotName",
         ["this", "there: ", "robotName: "]),
        ("RobotDemo", "the first robot being made while its constructor runs",
         lambda s: s["frames"][0]["function"] == "MyRobot::MyRobot" and s["frames"][1]["line"] == made,
         ["firstRobot", "being made"]),
        ("RobotDemo", "secondRobot dangling after line %d" % deleted,
         lambda s: len(s["frames"]) == 1 and s["line"] == end and not s.get("inside"),
         ["secondRobot", "dangling", "block 1", "line %d" % deleted]),
        ("RosterDemo", "position invalid after the insertion",
         lambda s: any(v["name"] == "position" and v["value"].get("invalid")
                       for v in s["frames"][-1]["variables"]),
         ["position", "invalid", "line %d" % inserted]),
        ("RosterDemo", "block 2 made for the printer's copy, said",
         lambda s: s["line"] == 12 and s["time"] == 1, ["block 2 allocated", "strings"]),
        ("RosterDemo", "block 2 freed at the end of line %d, said" % printed,
         lambda s: len(s["frames"]) == 1 and s["line"] == shrunk, ["block 2 freed", "strings",
                                                                   "line %d" % printed]),
        ("RobotDemo", "libc++'s run with no stop at a line: one sentence, its column kept",
         lambda s: s["file"] == "robot/MyRobot.cpp" and s["line"] == 17,
         ["makes no stop here", "Allocations so far"]),
        ("RosterDemo", "where the output goes, and what a terminal would show",
         lambda s: s["file"] == "roster/finishOutput.h" and s["line"] == 21,
         ["wrote into a file", "one write", "On a terminal"]),
        ("RosterDemo", "the controls in reach at the view's bottom",
         lambda s: s["file"] == "roster/finishOutput.h" and s["line"] == 21, ["stop "], "end"),
    ]


# How each question met is answered, in turn, at each width from a place of its own: a right
# pick or a wrong one, by a click, by its number's key or by Tab to it and Enter, or a skip.
OUTCOMES = [("right", "mouse"), ("wrong", "keys"), ("skip", "mouse"), ("right", "Tab and Enter"),
            ("wrong", "mouse"), ("right", "keys"), ("wrong", "Tab and Enter")]


def choiceText(text):
    """A choice's words, without its number and the marks of a verdict."""
    text = text.split(". ", 1)[1] if ". " in text and text.split(". ", 1)[0].isdigit() else text
    for mark in (" (your pick)", " (the answer)"):
        text = text.replace(mark, "")
    return text


def matchChoices(texts, choices):
    """For each text shown, the choice it shows (its index): the one with the most words of
    those whose words it shows, in order; None where it shows none."""
    found = []
    for text in texts:
        fits = [i for i, words in enumerate(choices) if inOrder(text, words) is None]
        found.append(max(fits, key=lambda i: len("".join(choices[i]))) if fits else None)
    return found


def typeKey(browser, character):
    """A key that types a character, a digit or Enter's: pressed, its character, released."""
    code, name = (13, "Enter") if character == "\r" else (ord(character), "Digit" + character)
    key = "Enter" if character == "\r" else character
    browser.send("Input.dispatchKeyEvent", type="keyDown", key=key, code=name,
                 text=character, windowsVirtualKeyCode=code, nativeVirtualKeyCode=code)
    browser.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=name,
                 windowsVirtualKeyCode=code, nativeVirtualKeyCode=code)


def seenAll(browser, name):
    seen = browser.evaluate("document.getElementById(%s) ? %s : null"
                            % (json.dumps(name + "-view"), READ.replace("NAME", json.dumps(name))))
    if seen is None:
        raise RuntimeError("no view of %s on the page" % name)
    return seen


class Run:
    """One look at the installed copy in a folder: every check, each problem a line."""

    def __init__(self, browser, folder, records, expected, width, height, screenshots=None):
        self.browser, self.folder, self.records, self.expected = browser, folder, records, expected
        self.width, self.height, self.screenshots = width, height, screenshots
        self.problems, self.notes = [], []
        self.asked = 0 if width != PHONE else 2  # the next of OUTCOMES

    def url(self, address=""):
        return (self.folder / "walkthrough.html").resolve().as_uri() + address

    def open(self, address=""):
        self.browser.open(self.url(address), self.width, self.height)

    def problem(self, text):
        self.problems.append("at %d pixels: %s" % (self.width, text))

    def centre(self, selector):
        """Where to click an element: it scrolled into sight, its middle."""
        return self.browser.evaluate("""(() => { const e = document.querySelector(%s);
          if (!e) return null; e.scrollIntoView({block: "center"}); const r = e.getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2]; })()""" % json.dumps(selector))

    def clickOn(self, selector, index=0):
        """A click on the index-th element the selector finds, scrolled into sight; False where
        there is none."""
        spot = self.browser.evaluate("""(() => { const e = document.querySelectorAll(%s)[%d];
          if (!e) return null; e.scrollIntoView({block: "center"}); const r = e.getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2]; })()""" % (json.dumps(selector), index))
        if spot is None:
            return False
        self.browser.click(*spot)
        return True

    def past(self, name):
        """A question waiting at the stop shown skipped by its button, so that a move forward
        goes on."""
        self.clickOn("#%s-view .question.waiting button.skip" % name)

    def ask(self, name, index, seen, question):
        """The question at this stop as a reader meets it: its prompt and choices the record's,
        Next waiting with the keys brought to the choices, then a pick or a skip, each told as
        it should be, the stop still this one."""
        where = "%s stop %d's question" % (name, index + 1)
        shown = seen["question"]
        missing = inOrder(shown["prompt"], question["prompt"])
        if missing is not None:
            self.problem("%s asks %r, without %r" % (where, shown["prompt"], missing))
        texts = [choiceText(c["text"]) for c in shown["choices"]]
        matched = matchChoices(texts, question["choices"])
        if None in matched or sorted(matched) != list(range(len(question["choices"]))):
            self.problem("%s: its choices %r, where the record's are %r"
                         % (where, texts, question["choices"]))
            self.past(name)
            return
        if any(c["disabled"] for c in shown["choices"]) or not shown["skip"]:
            self.problem("%s: its choices or Skip cannot be pressed before an answer" % where)
        if shown["verdict"].startswith(("Right", "Not so", "Skipped")):
            self.problem("%s: told %r before an answer" % (where, shown["verdict"]))
        self.browser.press("ArrowRight")
        waiting = seenAll(self.browser, name)
        if waiting["stop"] != index + 1:
            self.problem("%s: Next went on to stop %d before an answer or a skip"
                         % (where, waiting["stop"]))
            return
        if waiting["keys"] != "choice":
            self.problem("%s: Next, while it waits, leaves the keys on %r, not on a choice"
                         % (where, waiting["keys"]))
        # Back from a choice, the keys still the view's; and forward again to the question.
        self.browser.press("ArrowLeft")
        back = seenAll(self.browser, name)
        if back["stop"] != max(index, 1) or back["keys"] != "view":
            self.problem("%s: Back from a choice went to stop %d, the keys on %r, where stop %d, "
                         "the keys the view's" % (where, back["stop"], back["keys"], max(index, 1)))
        for _ in range(2 if index else 1):
            self.browser.press("ArrowRight")
        if self.stop(name) != index + 1:
            self.problem("%s: forward again, the view is at stop %d" % (where, self.stop(name)))
        outcome, by = OUTCOMES[self.asked % len(OUTCOMES)]
        self.asked += 1
        right = question["choices"].index(question["right"])
        pick = matched.index(right) if outcome == "right" else next(
            i for i, m in enumerate(matched) if m != right) if outcome == "wrong" else None
        if pick is None:
            self.clickOn("#%s-view .question button.skip" % name)
        elif by == "mouse":
            self.clickOn("#%s-view .question button.choice" % name, pick)
        elif by == "keys":
            typeKey(self.browser, str(pick + 1))
        else:
            # From the first choice, where Next left the keys.
            for _ in range(pick):
                self.browser.press("Tab")
            typeKey(self.browser, "\r")
        told = seenAll(self.browser, name)
        how = "%s, %s" % (outcome, "skipped" if pick is None else "picked by " + by)
        verdict = told["question"]["verdict"]
        if told["stop"] != index + 1:
            self.problem("%s: %s, the view went to stop %d" % (where, how, told["stop"]))
        if outcome == "right":
            wanted = ["Right"] + question["right"]
        elif outcome == "wrong":
            wanted = ["Not so", "you picked"] + question["choices"][matched[pick]] + [
                "The answer is"] + question["right"]
        else:
            wanted = ["Skipped"]
        missing = inOrder(verdict, wanted)
        if missing is not None or not verdict.startswith(wanted[0]):
            self.problem("%s: %s, told %r, without %r" % (where, how, verdict, missing or wanted[0]))
        if outcome != "skip":
            for words in question["why"]:
                if inOrder(verdict, words) is not None:
                    self.problem("%s: %s, its why %r does not say %r" % (where, how, verdict, words))
        if not all(c["disabled"] for c in told["question"]["choices"]) or told["question"]["skip"]:
            self.problem("%s: %s, its choices still open" % (where, how))
        if told["keys"] != "Next":
            self.problem("%s: %s, the keys left on %r, not Next" % (where, how, told["keys"]))
        self.notes.append("%s stop %d asks %r: %s" % (name, index + 1, shown["prompt"], how))

    def stop(self, name):
        return self.browser.evaluate("Number(document.getElementById(%s).dataset.step)"
                                     % json.dumps(name + "-view"))

    def all(self):
        self.open()
        # A part that cannot be looked at (no view, a script that throws) is a problem of its
        # own, and the next part is looked at all the same.
        for name, look in [(n, lambda n=n: self.view(n)) for n in self.records] + \
                [("the addresses", self.addresses), ("the links", self.links)]:
            try:
                look()
            except (RuntimeError, TypeError, KeyError, StopIteration) as why:
                self.problem("%s cannot be looked at: %s" % (name, str(why)[:300]))
        errors = self.browser.errors()
        for error in errors:
            self.problem("a script failed: %s" % error)
        root = self.folder.resolve().as_uri() + "/"
        outside = [u for u in self.browser.requested() if not u.startswith((root, "about:", "data:"))]
        if outside:
            self.problem("the page fetched from outside its folder: %s" % outside)

    def view(self, name):
        expected = self.expected[name]
        headings = self.browser.evaluate(HEADINGS.replace("NAME", json.dumps(name)))
        if self.browser.evaluate("!document.getElementById(%s)" % json.dumps(name + "-view")):
            self.problem("%s: no view on the page" % name)
            return
        # The keys are the view's once a reader clicks in it.
        spot = self.centre("#%s-view h4" % name)
        self.browser.click(*spot)
        if not seenAll(self.browser, name)["focused"]:
            self.problem("%s: a click in the view does not give it the keys" % name)
        self.browser.press("Home")
        tallest, sideways = 0, 0
        total = len(expected.steps)
        questions = expected.questions()
        for index in range(total):
            seen = seenAll(self.browser, name)
            if seen["stop"] != index + 1:
                self.problem("%s: the right arrow from stop %d went to stop %s"
                             % (name, index, seen["stop"]))
                break
            for problem in expected.problems(index, seen, headings):
                self.problem("%s stop %d, %s" % (name, index + 1, problem))
            tallest = max(tallest, seen["height"])
            sideways = max(sideways, seen["sideways"])
            if index in questions and not seen["question"]["text"]:
                self.problem("%s stop %d asks nothing, where the record asks %r"
                             % (name, index + 1, questions[index]["prompt"]))
            elif index not in questions and seen["question"]["text"]:
                self.problem("%s stop %d asks %r, where the record asks nothing there"
                             % (name, index + 1, seen["question"]["prompt"]))
            elif index in questions:
                self.ask(name, index, seen, questions[index])
                # Where the reader was: answering scrolled to the question.
                self.browser.evaluate("window.scrollTo(0, %d)" % seen["scrollY"])
                seen = seenAll(self.browser, name)
                tallest = max(tallest, seen["height"])
                sideways = max(sideways, seen["sideways"])
            scrolled = seen["scrollY"]
            self.browser.press("ArrowRight")
            if seenAll(self.browser, name)["scrollY"] != scrolled:
                self.problem("%s: the right arrow at stop %d scrolled the page" % (name, index + 1))
        if self.width != PHONE and tallest > self.height:
            self.problem("%s: a stop's view is %d pixels tall, on a screen of %d"
                         % (name, tallest, self.height))
        if self.width == PHONE and sideways > 0:
            self.problem("%s: the view scrolls sideways by %d pixels" % (name, sideways))
        self.notes.append("%s: tallest view %d pixels (screen %d), sideways %d"
                          % (name, tallest, self.height, sideways))
        # The keys from the last stop and back, and from the first.
        for key, wanted in (("ArrowRight", total), ("End", total), ("ArrowLeft", total - 1),
                            ("Home", 1), ("ArrowLeft", 1), ("End", total), ("Home", 1)):
            self.browser.press(key)
            if self.stop(name) != wanted:
                self.problem("%s: %s went to stop %s, where %d" % (name, key, self.stop(name), wanted))
        # Over from the first stop to the last: as many presses as main has lines that run.
        presses = 0
        while self.stop(name) < total and presses < total:
            before = self.stop(name)
            self.past(name)
            self.browser.press("ArrowDown")
            presses += 1
            if self.stop(name) != expected.over(before - 1) + 1:
                self.problem("%s: Over from stop %d went to %d, where %d"
                             % (name, before, self.stop(name), expected.over(before - 1) + 1))
                break
        # main's lines that run, its closing brace among them, and the stops inside them
        # where a call gave back a value.
        lines = len([s for s in expected.steps if len(s["frames"]) == 1 and not s.get("inside")])
        inside = len([s for s in expected.steps if len(s["frames"]) == 1 and s.get("inside")])
        if presses > lines + inside:
            self.problem("%s: Over took %d presses from the first stop to the last; main has %d "
                         "lines that run, and %d stops inside them" % (name, presses, lines, inside))
        self.notes.append("%s: Over from the first stop to the last in %d presses; main has %d "
                          "lines that run, and %d stops inside them" % (name, presses, lines, inside))
        # Each button, by the mouse, from a stop inside a call.
        inner = next(i for i, s in enumerate(expected.steps) if len(s["frames"]) > 1)
        for label, wanted in (("Next", inner + 2), ("Back", inner), ("Over", expected.over(inner) + 1),
                              ("Out", expected.over(inner, deeper=False) + 1), ("First", 1),
                              ("Last", total)):
            self.browser.press("Home")
            for _ in range(inner):
                self.past(name)
                self.browser.press("ArrowRight")
            spot = self.browser.evaluate("""(() => { const b = [...document.querySelectorAll(%s)]
              .find((b) => b.textContent === %s); if (!b) return null;
              const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"""
                                         % (json.dumps("#%s-view .controls button" % name), json.dumps(label)))
            if spot is None:
                self.problem("%s: no button %s" % (name, label))
                continue
            self.browser.click(*spot)
            if self.stop(name) != wanted:
                self.problem("%s: %s from stop %d went to stop %s, where %d"
                             % (name, label, inner + 1, self.stop(name), wanted))
        # The controls: on one row, and in sight at the view's bottom wherever the reader is.
        layout = self.browser.evaluate("""(() => { const v = document.getElementById(%s);
          v.scrollIntoView({block: "end"});
          const tops = [...v.querySelectorAll(".controls button")].map((b) => Math.round(b.getBoundingClientRect().top));
          const next = [...v.querySelectorAll(".controls button")].find((b) => b.textContent === "Next");
          const r = next.getBoundingClientRect();
          const cut = [...v.querySelectorAll(".controls button")].filter((b) => b.scrollWidth > b.clientWidth + 1)
            .map((b) => b.textContent);
          const c = v.querySelector(".controls");
          return {rows: new Set(tops).size, next: [r.top, r.bottom], screen: innerHeight, cut,
                  over: c.scrollWidth - c.clientWidth}; })()"""
                                       % json.dumps(name + "-view"))
        if layout["rows"] != 1:
            self.problem("%s: the controls take %d rows" % (name, layout["rows"]))
        if layout["cut"] or layout["over"] > 1:
            self.problem("%s: the controls do not fit their row: %r cut, %d pixels over"
                         % (name, layout["cut"], layout["over"]))
        if not (0 <= layout["next"][0] and layout["next"][1] <= layout["screen"]):
            self.problem("%s: at the view's bottom, Next is out of sight (%r on a screen of %d)"
                         % (name, layout["next"], layout["screen"]))

    def arrived(self, name, wanted, how):
        seen = seenAll(self.browser, name)
        if seen["stop"] != wanted:
            self.problem("%s opens stop %s, where %d" % (how, seen["stop"], wanted))
        if not seen["focused"]:
            self.problem("%s leaves the keys elsewhere than the view" % how)
        if seen["question"]["skip"]:
            # A question waits there: the right arrow stays, and goes on once it is skipped.
            self.browser.press("ArrowRight")
            if self.stop(name) != wanted:
                self.problem("after %s, the right arrow went on to stop %s while a question waits"
                             % (how, self.stop(name)))
            self.past(name)
        self.browser.press("ArrowRight")
        total = len(self.expected[name].steps)
        if self.stop(name) != min(wanted + 1, total):
            self.problem("after %s, the right arrow went to stop %s, where %d"
                         % (how, self.stop(name), min(wanted + 1, total)))

    def addresses(self):
        for name, expected in self.expected.items():
            total = len(expected.steps)
            for number, wanted in ((0, 1), (1, 1), (total // 2, total // 2), (total, total),
                                   (total + 5, total)):
                self.open("#%s-step-%d" % (name, number))
                self.arrived(name, wanted, "the address #%s-step-%d" % (name, number))

    def links(self):
        self.open()
        for name, expected in self.expected.items():
            numbers = self.browser.evaluate("""[...document.querySelectorAll('a.to-view[href^="#%s-step-"]')]
              .map((a) => { let h = a.parentElement.previousElementSibling;
                return /^Step (\\d+):/.exec(h ? h.textContent : "") ? Number(/^Step (\\d+):/.exec(h.textContent)[1]) : null; })"""
                                            % name)
            told = sorted({s["step"] for s in expected.record.get("sections", [])})
            if sorted(n for n in numbers if n is not None) != told:
                self.problem("%s: the links to the view stand under Steps %r, where %r"
                             % (name, numbers, told))
            for position, number in enumerate(numbers):
                spot = self.browser.evaluate("""(() => { const a = [...document.querySelectorAll('a.to-view[href^="#%s-step-"]')][%d];
                      a.scrollIntoView({block: "center"}); const r = a.getBoundingClientRect();
                      return [r.left + r.width / 2, r.top + r.height / 2]; })()""" % (name, position))
                self.browser.click(*spot)
                if number is None:
                    continue
                self.arrived(name, expected.firstOfSection(number) + 1,
                             "the link under %s's Step %d" % (name, number))

    def findings(self):
        """Each finding at the first stop where the record shows it, said by the view; a
        picture of it where asked."""
        for name, what, holds, words, *scroll in findings():
            expected = self.expected.get(name)
            stops = [i for i, s in enumerate(expected.steps) if holds(s)] if expected else []
            if not stops:
                self.problem("%s: no stop of the record shows %s" % (name, what))
                continue
            index = stops[0]
            self.open("#%s-step-%d" % (name, index + 1))
            try:
                seen = seenAll(self.browser, name)
            except RuntimeError as why:
                self.problem("%s, %s: %s" % (name, what, why))
                continue
            text = " ".join([seen["where"]] + seen["changes"] + [v for f in seen["frames"]
                                                                 for v in f["variables"]]
                            + [seen["returned"]] + [c["text"] for c in seen["columns"].values()]
                            + [seen["sink"], seen["terminal"]["head"], seen["counter"]])
            missing = next((w for w in words if w not in text), None)
            if missing is not None:
                self.problem("%s stop %d, %s: %r is not shown" % (name, index + 1, what, missing))
            self.notes.append("%s stop %d: %s" % (name, index + 1, what))
            if scroll:
                self.browser.evaluate('document.getElementById(%s).scrollIntoView({block: "end"})'
                                      % json.dumps(name + "-view"))
            if self.screenshots:
                self.screenshots.mkdir(parents=True, exist_ok=True)
                self.browser.screenshot(self.screenshots / ("%s-stop-%d%s-%d.png" % (
                    name, index + 1, "-bottom" if scroll else "", self.width)))


def faulty(installed, folder, fault):
    """A copy of the installed folder with the fault made; None where its text is not there
    once, so that the fault cannot be made (a fault table behind the view)."""
    what, file, old, new = fault
    shutil.copytree(installed, folder)
    path = folder / file
    text = path.read_text(encoding="utf-8")
    if text.count(old) != 1:
        return None
    path.write_text(text.replace(old, new), encoding="utf-8")
    return folder


def premiseVerdicts(chromium, root, installed, records, expected, premises):
    """Each premise's line, in the table's order: "ok" where the view fails with its fault
    made, "FAIL" where it passes or the fault cannot be made. The faults are shared out among
    a few browsers, one for each processor this test may use, up to four, each taking one fault
    at a time. The browsers are all started first, from this thread alone: the start of one
    puts its pipes at descriptors 3 and 4, which no other start may meet halfway."""
    def verdict(number, premise):
        what, file, old, new = premise
        folder = root / ("fault-%d" % number)
        if old is None:
            shutil.copytree(installed, folder)
            (folder / file).write_text(new, encoding="utf-8")
        elif faulty(installed, folder, premise) is None:
            return "FAIL the fault %r cannot be made: its text is not once in %s" % (what, file)
        browser = idle.get()
        try:
            caught = []
            for width, height in WIDTHS:
                run = Run(browser, folder, records, expected, width, height)
                run.all()
                caught += run.problems
                if caught:
                    break
        finally:
            idle.put(browser)
        if caught:
            return "ok   with %s the view fails (%s)" % (what, caught[0][:200])
        return "FAIL with %s the view passes: the test sees no fault" % what

    idle, opened = queue.Queue(), []
    try:
        for _ in range(max(1, min(4, len(os.sched_getaffinity(0))))):
            opened.append(DevTools(chromium))
            idle.put(opened[-1])
        with concurrent.futures.ThreadPoolExecutor(len(opened)) as pool:
            yield from pool.map(lambda numbered: verdict(*numbered), enumerate(premises))
    finally:
        for browser in opened:
            browser.close()

def main():
    arguments = sys.argv[1:]
    premisesOnly = arguments[:1] == ["--premises"]
    if premisesOnly:
        arguments = arguments[1:]
    build, chromium = Path(arguments[0]), arguments[1]
    screenshots = Path(arguments[2]) if len(arguments) > 2 else None
    records = {path.stem: json.loads(path.read_text(encoding="utf-8"))
               for path in sorted((SOURCE / "docs/record").glob("*.json"))}
    expected = {name: Expected(record) for name, record in records.items()}
    failures = 0
    with tempfile.TemporaryDirectory() as kept:
        root = Path(kept)
        if not installCopy(build, root):
            return 1
        installed = root / "installed"
        if premisesOnly:
            # No view's script; each fault of the table, a few at a time, each browser taking
            # one fault after another.
            premises = [("without the view's script", "walkthrough-view.js", None, "")] + \
                [(what, file, old, new) for what, file, old, new in FAULTS]
            for verdict in premiseVerdicts(chromium, root, installed, records, expected,
                                           premises):
                print(verdict)
                failures += verdict.startswith("FAIL")
            return 1 if failures else 0
        browser = DevTools(chromium)
        try:
            for width, height in WIDTHS:
                run = Run(browser, installed, records, expected, width, height, screenshots)
                run.all()
                run.findings()
                for problem in run.problems:
                    print("FAIL " + problem)
                for note in run.notes:
                    print("     at %d pixels: %s" % (width, note))
                failures += bool(run.problems)
                if not run.problems:
                    print("ok   at %d pixels: every stop of %s as its record says, every control, "
                          "address and link" % (width, " and ".join(records)))
        finally:
            browser.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
