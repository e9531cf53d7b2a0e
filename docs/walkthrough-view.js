// The step-through view of each program's run: wherever the text has an empty
// <div class="step-view" data-program="NAME">, the run recorded in walkthrough-record.js, a
// stop at a time: the code with the line that just ran and the one about to run, the frames
// and their variables, the heap's blocks with libstdc++ and libc++ side by side, the output,
// the counts so far, and in words what changed since the stop before. At a few stops it asks
// the reader what comes next, a question with a few choices, each made from the record, and
// says whether the pick was right, and why, before it shows the next stop. Without scripts the
// div stays empty and the text reads as it is.
"use strict";

(function () {
  const records = window.walkthroughRecords || {};
  const sources = window.walkthroughSources || {};
  const LIBRARIES = ["libstdc++", "libc++"];

  function element(tag, attributes, ...children) {
    const made = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      made.setAttribute(key, value);
    }
    for (const child of children) {
      made.append(child);
    }
    return made;
  }

  // Code in the text, as the page writes it: each word whole (class "w"), breaking at spaces.
  function code(text) {
    const made = document.createElement("code");
    for (const part of text.split(/(\s+)/)) {
      if (/^\s+$/.test(part)) {
        made.append(part);
      } else if (part) {
        made.append(element("span", {class: "w"}, part));
      }
    }
    return made;
  }

  function literal(text) {
    return JSON.stringify(text);
  }

  function plural(count, word) {
    return count + " " + word + (count === 1 ? "" : "s");
  }

  function bytes(text) {
    return new TextEncoder().encode(text).length;
  }

  // "printStringVector: strings" as the reader would say it: "strings (printStringVector)";
  // the value a call gave back, "main: getRobotName()", as "the copy getRobotName() gave back".
  function holder(path) {
    const at = path.indexOf(": ");
    const where = path.slice(0, at), name = path.slice(at + 2);
    if (name.endsWith("()")) {
      return "what " + name + " gave back, in " + where;
    }
    if (name === "this") {
      return "*this, the object " + where + " works on";
    }
    return name + " (" + where + ")";
  }

  function place(where) {
    return "line " + where.line + " of " + where.function;
  }

  // A value as the reader would write it, with where its memory is.
  function shown(value) {
    if (value.unmade) {
      return "not made yet";
    }
    if ("string" in value) {
      return literal(value.string) + (value.block ? " (its characters in block " + value.block + ")" : "");
    }
    if ("vector" in value) {
      const entries = value.vector.map(shown).join(", ");
      return "{" + entries + "}: size " + value.vector.length + ", capacity " + value.capacity +
        (value.block ? ", entries in block " + value.block : ", no block");
    }
    if ("iterator" in value) {
      if (value.invalid) {
        const entry = value.of.split(": ")[1] + "[" + value.was + "]";
        return "invalid: it was at " + entry + ", and " + place(value.invalid) +
          (value.why === "freed" ? " freed the block it points into"
            : " moved the entries from there on");
      }
      return value.of ? "at " + value.of.split(": ")[1] + "[" + value.iterator + "]" : "nowhere in a list";
    }
    if ("pointer" in value) {
      if (value.dangling) {
        return "dangling: it still points to block " + value.dangling.block + ", which " +
          place(value.dangling.freed) + " freed";
      }
      if (!value.pointer) {
        return "points to nothing the record knows";
      }
      const to = value.pointer.startsWith("block ") ? value.pointer + ", on the heap"
        : value.pointer.split(": ")[1] + " (" + value.pointer.split(": ")[0] + "), on the stack";
      return "points to " + to + (value.target ? "; there: " + shown(value.target) : "");
    }
    if ("object" in value) {
      const members = "{" + value.members.map((m) => m.name + ": " + shown(m.value)).join(", ") + "}";
      return value.making ? "being made by its constructor: " + members : members;
    }
    return value.number;
  }

  // Where each variable of a step is, by the frame counted from main's out: the same call at
  // two stops has the same count, with the same function.
  function valuesOf(step) {
    const found = new Map();
    step.frames.forEach((frame, index) => {
      const depth = step.frames.length - 1 - index;
      for (const variable of frame.variables) {
        found.set(depth + ":" + frame.function + ":" + variable.name, JSON.stringify(variable.value));
      }
    });
    return found;
  }

  class View {
    constructor(place, name, record) {
      this.place = place;
      this.name = name;
      this.record = record;
      this.primary = record["libstdc++"] ? "libstdc++" : "libc++";
      this.steps = record[this.primary].steps;
      // Each library's stop at each stop of the one shown: the same line, the same time there.
      this.matched = {};
      for (const library of LIBRARIES) {
        const part = record[library];
        if (!part) {
          continue;
        }
        const byStop = new Map();
        for (const step of part.steps) {
          byStop.set(this.key(step), step);
        }
        this.matched[library] = this.steps.map((step) => byStop.get(this.key(step)) || null);
      }
      this.sections = this.findSections();
      this.questions = this.makeQuestions();
      this.answers = new Map();  // stop index: the choice picked, or null where skipped
      this.index = 0;
      this.build();
      this.linkSections();
    }

    key(step) {
      return step.file + ":" + step.line + ":" + step.time + (step.inside ? ":inside" : "");
    }

    // The text's "Step N" headings that tell this program's lines of main, by N: the record
    // names each one's anchor.
    findSections() {
      const found = new Map();
      for (const section of this.record.sections || []) {
        const heading = document.getElementById(section.anchor);
        if (heading) {
          found.set(section.step, heading);
        }
      }
      return found;
    }

    // The text's Step of each stop: that of the line of main it is about to run, or inside.
    textStep(index) {
      const sections = this.record.sections || [];
      let row = -1;
      for (let i = 0; i <= index; i++) {
        if (this.steps[i].frames.length === 1 && !this.steps[i].inside) {
          row++;
        }
      }
      return sections[row] ? sections[row].step : undefined;
    }

    linkSections() {
      for (const [number, heading] of this.sections) {
        const first = this.steps.findIndex((_, i) => this.textStep(i) === number);
        if (first < 0) {
          continue;
        }
        const link = element("a", {href: "#" + this.name + "-step-" + (first + 1),
          class: "to-view"}, "see it step by step");
        link.addEventListener("click", (event) => {
          event.preventDefault();
          this.go(first, true);
          this.arrive();
        });
        heading.after(element("p", {class: "to-view"}, link));
      }
    }

    // Brought here by a link or an address: the view in sight, and the keys its own.
    arrive() {
      this.place.scrollIntoView({block: "start"});
      this.place.focus({preventScroll: true});
    }

    // The next stop in the same call or a caller (Over), or in a caller only (Out).
    over(index) {
      const depth = this.steps[index].frames.length;
      const next = this.steps.findIndex((s, i) => i > index && s.frames.length <= depth);
      return next < 0 ? this.steps.length - 1 : next;
    }

    out(index) {
      const depth = this.steps[index].frames.length;
      const next = this.steps.findIndex((s, i) => i > index && s.frames.length < depth);
      return next < 0 ? this.steps.length - 1 : next;
    }

    // The questions, each at a stop where what comes next teaches something (of main, but for
    // a pointer of main left dangling), asked once of each thing: made from the record alone,
    // the stop after it giving the answer.
    makeQuestions() {
      const found = new Map(), asked = new Set();
      this.steps.forEach((step, index) => {
        const next = this.steps[index + 1];
        if (!next) {
          return;
        }
        const inMain = step.frames.length === 1 && !step.inside;
        const question = (inMain && (this.blocksQuestion(index, next) ||
          this.lineQuestion(index, next) || this.valueQuestion(index, next) ||
          this.bufferQuestion(index, next))) || this.pointerQuestion(index, next);
        if (question && !asked.has(question.about)) {
          asked.add(question.about);
          found.set(index, question);
        }
      });
      return found;
    }

    // The stop whose state answers the question asked at a stop: the next one.
    answering(index) {
      return this.steps[index + 1];
    }

    // A call about to start with a block of its own on the heap: how many blocks then?
    blocksQuestion(index, next) {
      const now = this.steps[index];
      const old = new Set(now.blocks.map((b) => b.block));
      const fresh = next.blocks.filter((b) => !old.has(b.block));
      if (next.frames.length === 1 || !fresh.length) {
        return null;
      }
      const answer = this.answering(index);
      const count = answer.blocks.length;
      const numbers = [...new Set([now.blocks.length, now.blocks.length + 1,
        now.blocks.length + 2, count])].sort((a, b) => a - b);
      const said = this.changed(index + 1).filter((s) => s.startsWith(this.primary + ": "));
      return {about: "blocks: " + fresh.map((b) => b.holder).join(", "),
        prompt: "How many blocks will " + this.primary + "'s run hold on the heap when " +
          next.frames[0].function + " begins?",
        choices: numbers.map((n) => plural(n, "block")), right: plural(count, "block"),
        why: said.length ? said : ["No block is made or freed by then."]};
    }

    // A call the line does not name (a constructor, a destructor): which line runs next?
    lineQuestion(index, next) {
      const called = next.frames[0].function;
      const name = called.split("::").pop();
      if (next.frames.length === 1 || this.steps[index].code.includes(name + "(")) {
        return null;
      }
      const answer = this.answering(index);
      const at = (s) => "line " + s.line + " of " + s.file + ", in " + s.frames[0].function;
      const later = [this.steps[this.over(index)], this.steps[index + 2]].filter(Boolean);
      const choices = [...new Set([at(answer), ...later.map(at)])].sort();
      return {about: "line: " + called, prompt: "Which line runs next?", choices,
        right: at(answer), why: this.changed(index + 1).slice(0, 1).concat(
          ["Line " + this.steps[index].line + " names no call of " + called +
           ", and runs it all the same."])};
    }

    // A line of main that changes the size of a list that has a block: what is it then, or
    // an iterator into it, where the line leaves that invalid?
    valueQuestion(index, next) {
      if (next.frames.length !== 1) {
        return null;
      }
      const now = this.steps[index], answer = this.answering(index);
      const value = (step, name) => step.frames[0].variables.find((v) => v.name === name);
      const vectors = now.frames[0].variables.filter((v) => v.value.vector && v.value.block &&
        value(next, v.name).value.vector.length !== v.value.vector.length);
      if (!vectors.length) {
        return null;
      }
      const iterator = now.frames[0].variables.find((v) => "iterator" in v.value && !v.value.invalid &&
        value(next, v.name).value.invalid);
      const asked = iterator || vectors[0];
      const was = asked.value, then = value(answer, asked.name).value;
      const others = iterator
        ? [{...was, iterator: was.iterator + 1},
           {...then, why: then.why === "freed" ? "moved" : "freed"}]
        : [{...then, capacity: then.vector.length}];
      const choices = [...new Set([then, was, ...others].map(shown))].sort();
      // Why: the list the line changed, as it leaves it, and its blocks made or freed.
      const list = iterator ? value(answer, was.of.split(": ")[1]) : null;
      const said = this.changed(index + 1).filter((s) => s.startsWith(this.primary + ": "));
      return {about: "value: " + asked.name,
        prompt: "What will " + asked.name + " be once line " + now.line + " has run, in " +
          this.primary + "'s run?",
        choices, right: shown(then),
        why: (list ? ["Line " + now.line + " leaves " + list.name + " " + shown(list.value) + "."] : [])
          .concat(said.length ? said : ["Line " + now.line + " makes and frees no block."])};
    }

    // A call that starts after its line has written some of its text: what does stdout's
    // buffer hold then?
    bufferQuestion(index, next) {
      const now = this.steps[index];
      if (next.frames.length === 1 || next.buffered === now.buffered) {
        return null;
      }
      const answer = this.answering(index);
      const whole = this.steps.find((s, i) => i > index && s.frames.length === 1 && !s.inside) || next;
      const choices = [...new Set([answer.buffered, now.buffered, whole.buffered].map(literal))].sort();
      return {about: "buffer: " + next.frames[0].function,
        prompt: "What will stdout's buffer hold when " + next.frames[0].function + " begins?",
        choices, right: literal(answer.buffered),
        why: ["Since C++17 the left side of each << runs before its right side, so what line " +
          now.line + " writes before calling " + next.frames[0].function + " is in the buffer by then."]};
    }

    // A pointer of main that the next stop finds dangling: what is it then?
    pointerQuestion(index, next) {
      if (next.frames.length !== 1 || next.inside) {
        return null;
      }
      const answer = this.answering(index);
      const main = this.steps[index].frames[this.steps[index].frames.length - 1];
      const pointer = main.variables.find((v) => "pointer" in v.value && !v.value.dangling &&
        next.frames[0].variables.find((w) => w.name === v.name).value.dangling);
      if (!pointer) {
        return null;
      }
      const then = answer.frames[0].variables.find((w) => w.name === pointer.name).value;
      const choices = [...new Set([then, pointer.value, {pointer: null}].map(shown))].sort();
      const said = this.changed(index + 1).filter((s) => s.startsWith(this.primary + ": "));
      return {about: "pointer: " + pointer.name,
        prompt: "What will " + pointer.name + " be once " + (this.steps[index].frames.length > 1
          ? this.steps[index].frames[0].function + " has returned to main" : "line " + next.line + " has run") + "?",
        choices, right: shown(then),
        why: said.concat([pointer.name + " keeps the address it had: nothing sets it anew."])};
    }

    // Whether a question waits at the stop shown: asked there, not yet answered or skipped.
    waiting() {
      return this.questions.has(this.index) && !this.answers.has(this.index);
    }

    answer(picked) {
      if (!this.waiting()) {
        return;
      }
      this.answers.set(this.index, picked);
      this.show();
      this.nextButton.focus();
    }

    build() {
      this.place.setAttribute("tabindex", "0");
      this.place.setAttribute("role", "region");
      this.place.setAttribute("aria-label", this.name + ", stop by stop");
      this.place.id = this.name + "-view";
      const moves = {
        Home: () => 0,
        ArrowLeft: () => this.index - 1,
        ArrowRight: () => this.index + 1,
        ArrowDown: () => this.over(this.index),
        ArrowUp: () => this.out(this.index),
        End: () => this.steps.length - 1,
      };
      const button = (label, key, title) => {
        const made = element("button", {type: "button", "aria-keyshortcuts": key, title}, label);
        made.addEventListener("click", () => this.go(moves[key]()));
        return made;
      };
      this.nextButton = button("Next", "ArrowRight", "the next stop, into a call too (right arrow)");
      this.counter = element("span", {class: "counter", "aria-live": "polite"});
      this.controls = element("div", {class: "controls"},
        button("First", "Home", "the first stop (Home)"),
        button("Back", "ArrowLeft", "the stop before (left arrow)"),
        this.counter,
        this.nextButton,
        button("Over", "ArrowDown", "the next stop in this function or its caller (down arrow)"),
        button("Out", "ArrowUp", "the next stop in the caller (up arrow)"),
        button("Last", "End", "the last stop (End)"));
      this.where = element("p", {class: "where"});
      this.code = element("pre", {class: "code"});
      this.changes = element("div", {class: "changes"});
      this.question = element("div", {class: "question", role: "group"});
      this.frames = element("div", {class: "frames"});
      this.heap = element("div", {class: "heap"});
      this.output = element("div", {class: "output"});
      this.place.append(element("h4", {}, this.name + ", stop by stop"),
        element("p", {class: "help"}, "The run as gdb recorded it, a stop at each line of the " +
          "program's own. Next (right arrow) goes into calls; Over (down arrow) stays in this " +
          "function or goes back to its caller; Out (up arrow) goes back to the caller. " +
          "At a few stops a question asks what comes next: while it waits, Next, Over, Out and " +
          "Last bring you to its choices instead of going on; pick one (or press its number), " +
          "or Skip it."),
        this.controls,
        element("div", {class: "panes"},
          element("div", {class: "pane"}, this.where, this.code, this.changes, this.output),
          element("div", {class: "pane"}, this.question, this.frames, this.heap)));
      this.place.addEventListener("keydown", (event) => {
        if (event.altKey || event.ctrlKey || event.metaKey) {
          return;
        }
        if (event.key in moves) {
          event.preventDefault();
          this.go(moves[event.key]());
        } else if (/^[1-9]$/.test(event.key) && this.waiting()) {
          const choices = this.questions.get(this.index).choices;
          if (Number(event.key) <= choices.length) {
            event.preventDefault();
            this.answer(Number(event.key) - 1);
          }
        }
      });
      this.show();
    }

    // A move of the reader's; forward, while a question waits, it brings them to its choices
    // instead. An address or a link goes where it says (forced).
    go(index, forced) {
      if (!forced && this.waiting() && index > this.index) {
        this.question.querySelector("button.choice").focus();
        this.question.classList.add("asking");
        return;
      }
      this.index = Math.min(Math.max(index, 0), this.steps.length - 1);
      this.show();
      const address = "#" + this.name + "-step-" + (this.index + 1);
      if (location.hash !== address) {
        history.replaceState(null, "", address);
      }
    }

    // The line of the current function that ran since the stop before, if any: the line
    // before in the same call, or the line that called a function now returned.
    ran(step, before) {
      if (!before) {
        return null;
      }
      const depth = step.frames.length;
      if (before.frames.length < depth) {
        return null;  // just called: nothing of this call has run yet
      }
      const same = before.frames[before.frames.length - depth];
      return same.function === step.frames[0].function && same.file === step.file ? same.line : null;
    }

    // What changed since the stop before, in words: each block made or freed in each
    // library's run, a value that a call gave back gone at the end of its line.
    changed(index) {
      const step = this.steps[index], before = this.steps[index - 1];
      const said = [];
      if (!before) {
        said.push("The run starts in main; nothing has run yet.");
        return said;
      }
      const ran = this.ran(step, before);
      if (before.frames.length < step.frames.length) {
        said.push("Called " + step.frames[0].function + " from " + place(step.frames[1]) + ".");
      } else if (before.frames.length > step.frames.length && !step.inside) {
        said.push(before.frames[0].function + " returned to " + step.frames[0].function +
          ", and line " + ran + " ran to its end.");
      } else if (ran !== null && !step.inside) {
        said.push("Line " + ran + " ran.");
      }
      if (step.inside && step.returned) {
        said.push(step.returned.function + " gave back " + shown(step.returned.value) +
          ", a value of its own, alive in " + step.frames[0].function + " until the end of line " +
          step.line + ", whose rest has not run yet.");
      }
      if (before.inside && before.returned && !step.inside && before.returned.value.string !== undefined) {
        said.push("What " + before.returned.function + " gave back was destroyed at the end of line " +
          before.line + ", the end of the full expression that used it.");
      }
      for (const library of LIBRARIES) {
        const matched = this.matched[library];
        if (!matched) {
          continue;
        }
        const now = this.near(library, index), then = index > 0 ? this.near(library, index - 1) : null;
        if (!now || !then) {
          continue;
        }
        const old = new Map(then.blocks.map((b) => [b.block, b]));
        const fresh = new Map(now.blocks.map((b) => [b.block, b]));
        for (const [number, block] of fresh) {
          if (!old.has(number)) {
            said.push(library + ": block " + number + " allocated, " + plural(block.size, "byte") +
              (block.holder ? ", for " + holder(block.holder) : "") + this.copyOf(now, block) + ".");
          }
        }
        for (const [number, block] of old) {
          if (!fresh.has(number)) {
            said.push(library + ": block " + number + " freed, " + plural(block.size, "byte") +
              this.freedBy(block, then, now) + ".");
          }
        }
      }
      return said;
    }

    // ", a copy of names (main)", where a new vector's entries are those of another.
    copyOf(step, block) {
      let mine = null;
      const vectors = [];
      step.frames.forEach((frame) => frame.variables.forEach((v) => {
        if (v.value.vector) {
          const path = frame.function + ": " + v.name;
          if (v.value.block === block.block && path === block.holder) {
            mine = v.value;
          } else {
            vectors.push([v.name + " (" + frame.function + ")", v.value]);
          }
        }
      }));
      const text = (v) => JSON.stringify(v.vector.map((e) => e.string));
      const same = mine && vectors.find(([, v]) => text(v) === text(mine));
      return same ? ", a copy of " + same[0] : "";
    }

    // How a block went: its holder's call ended, or a line of a call still running freed it.
    freedBy(block, then, now) {
      if (!block.holder) {
        return "";
      }
      const at = block.holder.indexOf(": ");
      const function_ = block.holder.slice(0, at);
      const outer = now.frames[0];
      const line = then.frames[then.frames.length - now.frames.length].line;
      if (!now.frames.some((f) => f.function === function_)) {
        return ": " + holder(block.holder) + " was destroyed at the end of line " + line + " of " + outer.function;
      }
      return ", by line " + line + " of " + outer.function + "; it held " + holder(block.holder);
    }

    // A library's stop at this stop, or its last before it where it makes none here.
    near(library, index) {
      const matched = this.matched[library];
      for (let i = index; i >= 0; i--) {
        if (matched[i]) {
          return matched[i];
        }
      }
      return null;
    }

    show() {
      const step = this.steps[this.index], before = this.steps[this.index - 1];
      this.counter.textContent = "stop " + (this.index + 1) + " of " + this.steps.length;
      this.place.dataset.step = String(this.index + 1);

      // Where: the function, the line, and the text's section that tells it.
      const number = this.textStep(this.index);
      const heading = this.sections.get(number);
      this.where.replaceChildren(
        (step.inside ? "Inside line " + step.line + " of " + step.file + ", a call on it returned, in "
          : "About to run line " + step.line + " of " + step.file + ", in "),
        code(step.frames[0].function),
        step.frames.length > 1 ? ", called from " + step.frames.slice(1).map((f) => f.function).join(", called from ") : "",
        ". ");
      if (heading) {
        const main = step.frames[step.frames.length - 1];
        this.where.append(step.frames.length > 1 ? "The text tells main's line " + main.line + " in "
          : "The text tells this line in ",
          element("a", {href: "#" + heading.id, class: "to-text"}, "Step " + number), ".");
      }

      // The code: the lines around the current one, that one and the one that just ran marked.
      const lines = (sources[step.file] || "").split("\n");
      const narrow = window.matchMedia("(max-width: 40rem)").matches;
      const around = narrow ? 3 : 5;
      const ran = this.ran(step, before);
      const first = Math.max(0, step.line - 1 - around);
      const last = Math.min(lines.length, step.line + around);
      const shownLines = [];
      for (let i = first; i < last; i++) {
        const current = i + 1 === step.line, done = i + 1 === ran && !current;
        const mark = current ? (step.inside ? " ◆ " : " ▶ ") : done ? " ✓ " : "   ";
        shownLines.push(element("span", {class: "line" + (current ? " current" : "") + (done ? " ran" : ""),
          "data-line": String(i + 1)}, String(i + 1).padStart(3) + mark + lines[i] + "\n"));
      }
      this.code.replaceChildren(...shownLines);
      this.code.setAttribute("aria-label", "▶ the line about to run; ✓ the line that just ran; ◆ inside the line");

      // The question asked here, if any: waiting, or with its verdict.
      this.showQuestion();

      // What changed since the stop before.
      this.changes.replaceChildren(element("h5", {}, "What changed"),
        element("ul", {}, ...this.changed(this.index).map((s) => element("li", {}, s))));

      // The frames, innermost first, each with its variables; new and changed values marked.
      const old = before ? valuesOf(before) : new Map();
      const frames = step.frames.map((frame, index) => {
        const depth = step.frames.length - 1 - index;
        const items = frame.variables.map((v) => {
          const key = depth + ":" + frame.function + ":" + v.name;
          const was = old.get(key), now = JSON.stringify(v.value);
          const mark = !before || was === now ? null
            : (was === undefined || JSON.parse(was).unmade ? "new" : "changed");
          return element("li", {class: "variable" + (mark ? " " + mark : ""), "data-name": v.name},
            code(v.name), " (" + v.type + "): " + shown(v.value),
            ...(mark ? [element("span", {class: "mark"}, mark)] : []));
        });
        return element("div", {class: "frame"},
          element("p", {class: "function"}, code(frame.function), " at line " + frame.line),
          element("ul", {}, ...(items.length ? items : [element("li", {}, "no variables")])));
      });
      this.frames.replaceChildren(element("h5", {}, "Frames on the stack, the current one first"),
        ...frames,
        ...(step.returned ? [element("p", {class: "returned"}, code(step.returned.function),
          " has just given back " + shown(step.returned.value) +
          (step.inside ? ", alive in " + step.frames[0].function + " until the end of this line" : ""))] : []));

      // The heap: each library's blocks at this stop, and its counts.
      const columns = LIBRARIES.filter((l) => this.matched[l]).map((library) => {
        const same = this.matched[library][this.index];
        const shownStep = same || this.near(library, this.index);
        const part = this.record[library];
        const body = [];
        if (!same) {
          body.push(element("p", {class: "elsewhere"}, part.compiler + " makes no stop here" +
            (shownStep ? "; its heap as at its stop before, on line " + shownStep.line + " of " + shownStep.file + "." : ".")));
        }
        if (shownStep) {
          body.push(shownStep.blocks.length ? element("ul", {class: "blocks"}, ...shownStep.blocks.map((b) =>
            element("li", {"data-block": String(b.block)}, "block " + b.block + ": " +
              plural(b.size, "byte") + (b.holder ? ", held by " + holder(b.holder) : ", held by nothing"))))
            : element("p", {class: "blocks"}, "no block"),
          element("p", {class: "allocations"}, "Allocations so far: " + shownStep.allocations +
            "; frees: " + shownStep.frees));
        }
        return element("div", {class: "library", "data-library": library},
          element("h6", {}, library), ...body);
      });
      this.heap.replaceChildren(element("h5", {}, "On the heap"),
        element("div", {class: "libraries"}, ...columns));

      // The output: what waits in stdout's buffer, what is written, and what a terminal
      // would have shown by now, a line at a time.
      const text = (t) => t ? element("pre", {}, t) : element("p", {}, "nothing");
      const all = step.written + step.buffered;
      const onTerminal = all.slice(0, all.lastIndexOf("\n") + 1);
      const buffer = this.record[this.primary].buffer;
      const changedClass = (a, b) => before && a !== b ? " changed" : "";
      this.output.replaceChildren(element("h5", {}, "The output"),
        element("p", {class: "sink"}, "This run wrote into a file, so stdout kept the text in its " +
          "buffer of " + buffer.toLocaleString("en") + " bytes, and it left in one write at the end. " +
          "On a terminal, glibc writes each line as it ends: a write per line."),
        element("div", {class: "buffered" + changedClass(step.buffered, before && before.buffered)},
          element("h6", {}, "In stdout's buffer, " + plural(bytes(step.buffered), "byte")), text(step.buffered)),
        element("div", {class: "written" + changedClass(step.written, before && before.written)},
          element("h6", {}, "Written, " + plural(bytes(step.written), "byte") + " in " +
          plural(step.writes, "write")), text(step.written)),
        element("div", {class: "terminal"}, element("h6", {}, "On a terminal by now, " +
          plural((onTerminal.match(/\n/g) || []).length, "write")), text(onTerminal)));
    }
  }

  View.prototype.showQuestion = function () {
    // A move from one of its buttons (Back from a choice) keeps the keys in the view.
    const view = this.place;
    if (this.question.contains(document.activeElement)) {
      view.focus({preventScroll: true});
    }
    const question = this.questions.get(this.index);
    if (!question) {
      this.question.replaceChildren();
      this.question.className = "question";
      this.nextButton.title = "the next stop, into a call too (right arrow)";
      return;
    }
    const picked = this.answers.get(this.index), waiting = this.waiting();
    const id = this.name + "-question-" + (this.index + 1);
    const choices = question.choices.map((text, i) => {
      const mark = waiting ? "" : text === question.right ? " answer" : i === picked ? " picked" : "";
      const made = element("button", {type: "button", class: "choice" + mark,
        "aria-keyshortcuts": String(i + 1)}, (i + 1) + ". " + text +
        (waiting ? "" : (text === question.right ? " (the answer)" : "") + (i === picked ? " (your pick)" : "")));
      made.disabled = !waiting;
      made.addEventListener("click", () => this.answer(i));
      return made;
    });
    const skip = element("button", {type: "button", class: "skip"}, "Skip");
    skip.disabled = !waiting;
    skip.addEventListener("click", () => this.answer(null));
    let verdict;
    if (waiting) {
      verdict = "Pick one to see whether you are right; Next waits until you pick or skip.";
    } else if (picked === null) {
      verdict = "Skipped. Next shows what comes.";
    } else if (question.choices[picked] === question.right) {
      verdict = "Right: " + question.right + ". " + question.why.join(" ") + " Next shows it.";
    } else {
      verdict = "Not so: you picked “" + question.choices[picked] + "”. The answer is " +
        question.right + ". " + question.why.join(" ") + " Next shows it.";
    }
    this.question.className = "question" + (waiting ? " waiting" : "");
    this.nextButton.title = waiting ? "a question waits: this brings you to its choices"
      : "the next stop, into a call too (right arrow)";
    this.question.setAttribute("aria-labelledby", id);
    this.question.replaceChildren(
      element("p", {class: "prompt", id}, element("strong", {}, "Predict: "), question.prompt),
      element("div", {class: "choices"}, ...choices, skip),
      element("p", {class: "verdict", "aria-live": "polite"}, verdict));
  };

  const views = new Map();
  for (const place of document.querySelectorAll("div.step-view[data-program]")) {
    const name = place.dataset.program;
    if (records[name]) {
      views.set(name, new View(place, name, records[name]));
    }
  }

  // #NAME-step-N opens NAME's view at stop N, and gives it the keys.
  function follow() {
    const found = /^#(\w+)-step-(\d+)$/.exec(location.hash);
    if (found && views.has(found[1])) {
      const view = views.get(found[1]);
      view.go(Number(found[2]) - 1, true);
      view.arrive();
    }
  }
  window.addEventListener("hashchange", follow);
  follow();
})();
