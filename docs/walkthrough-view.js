// The step-through view of each program's run: wherever the text has an empty
// <div class="step-view" data-program="NAME">, the run recorded in walkthrough-record.js, a
// step at a time: the line about to run, the frames and their variables, the heap's blocks
// with libstdc++ and libc++ side by side, the output, and the counts so far. Without scripts
// the div stays empty and the text reads as it is.
"use strict";

(function () {
  const records = window.walkthroughRecords || {};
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

  function holder(path) {
    // "printStringVector: strings" reads as "strings, in printStringVector"
    const [where, name] = path.split(": ");
    return name + " (" + where + ")";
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
      return value.of ? "at " + value.of.split(": ")[1] + "[" + value.iterator + "]" : "nowhere in a list";
    }
    if ("pointer" in value) {
      if (!value.pointer) {
        return "points to nothing the record knows";
      }
      return "points to " + (value.pointer.startsWith("block ") ? value.pointer + ", on the heap"
        : value.pointer.split(": ")[1] + ", on the stack");
    }
    if ("object" in value) {
      return "{" + value.members.map((m) => m.name + ": " + shown(m.value)).join(", ") + "}";
    }
    return value.number;
  }

  function plural(count, word) {
    return count + " " + word + (count === 1 ? "" : "s");
  }

  class View {
    constructor(place, name, record) {
      this.place = place;
      this.name = name;
      this.record = record;
      this.steps = record["libstdc++"] ? record["libstdc++"].steps : record["libc++"].steps;
      this.other = {};
      // The other library's step at the same stop: the same line, the same time there.
      for (const library of LIBRARIES) {
        const part = record[library];
        const byStop = new Map();
        if (part) {
          for (const step of part.steps) {
            byStop.set(step.file + ":" + step.line + ":" + step.time, step);
          }
        }
        this.other[library] = byStop;
      }
      this.sections = this.findSections();
      this.index = 0;
      this.build();
      this.linkSections();
    }

    // The text's "Step N" headings of this program's part: from its "NAME: ..." heading to
    // the next of that level.
    findSections() {
      const found = new Map();
      const headings = Array.from(document.querySelectorAll("main h2, main h3"));
      let inPart = false;
      for (const heading of headings) {
        if (heading.tagName === "H2") {
          inPart = heading.textContent.startsWith(this.name + ":");
        } else if (inPart) {
          const step = /^Step (\d+):/.exec(heading.textContent);
          if (step) {
            found.set(Number(step[1]), heading);
          }
        }
      }
      return found;
    }

    // The text's step of each step of the run: that of the line of main it is in.
    textStep(index) {
      const numbers = this.record.sections || [];
      let row = -1;
      for (let i = 0; i <= index; i++) {
        if (this.steps[i].frames.length === 1) {
          row++;
        }
      }
      // A step in main is about to run that row's line; one in a call is inside it.
      return numbers[row];
    }

    linkSections() {
      for (const [number, heading] of this.sections) {
        const first = this.steps.findIndex((_, i) => this.textStep(i) === number);
        if (first < 0) {
          continue;
        }
        const link = element("a", {href: "#" + this.name + "-step-" + (first + 1),
          class: "to-view"}, "see it step by step");
        heading.after(element("p", {class: "to-view"}, link));
      }
    }

    build() {
      const id = (what) => this.name + "-view-" + what;
      this.place.setAttribute("tabindex", "0");
      this.place.setAttribute("role", "region");
      this.place.setAttribute("aria-label", this.name + ", step by step");
      this.place.id = this.name + "-view";
      const button = (label, key, move) => {
        const made = element("button", {type: "button", "aria-keyshortcuts": key}, label);
        made.addEventListener("click", () => this.go(move()));
        return made;
      };
      this.counter = element("span", {class: "counter", "aria-live": "polite"});
      const controls = element("div", {class: "controls"},
        button("First", "Home", () => 0),
        button("Back", "ArrowLeft", () => this.index - 1),
        this.counter,
        button("Next", "ArrowRight", () => this.index + 1),
        button("Last", "End", () => this.steps.length - 1));
      this.where = element("p", {class: "where"});
      this.code = element("pre", {class: "code", id: id("code")});
      this.frames = element("div", {class: "frames"});
      this.heap = element("div", {class: "heap"});
      this.output = element("div", {class: "output"});
      this.place.append(element("h4", {}, this.name + ", step by step"),
        element("p", {class: "help"}, "The run as gdb recorded it, a stop at each line of the " +
          "program's own: the buttons, or the arrow keys, Home and End here, move through it."),
        controls, this.where, this.code, this.frames, this.heap, this.output);
      this.place.addEventListener("keydown", (event) => {
        const moves = {ArrowRight: this.index + 1, ArrowLeft: this.index - 1,
          Home: 0, End: this.steps.length - 1};
        if (event.key in moves) {
          event.preventDefault();
          this.go(moves[event.key]);
        }
      });
      this.show();
    }

    go(index) {
      this.index = Math.min(Math.max(index, 0), this.steps.length - 1);
      this.show();
      const address = "#" + this.name + "-step-" + (this.index + 1);
      if (location.hash !== address) {
        history.replaceState(null, "", address);
      }
    }

    show() {
      const step = this.steps[this.index];
      this.counter.textContent = "Step " + (this.index + 1) + " of " + this.steps.length;
      this.place.dataset.step = String(this.index + 1);

      // Where: the function, the line, and the text's section that tells it.
      const number = this.textStep(this.index);
      const heading = this.sections.get(number);
      this.where.replaceChildren("About to run line " + step.line + " of " + step.file + ", in ",
        code(step.frames[0].function),
        step.frames.length > 1 ? ", called from " + step.frames.slice(1).map((f) => f.function).join(", called from ") : "",
        ". ");
      if (heading) {
        this.where.append("The text tells it in ",
          element("a", {href: "#" + heading.id, class: "to-text"}, "Step " + number), ".");
      }

      // The code: the lines of the function around the current one, that one marked.
      const lines = (this.record.sources || {})[step.file] || [];
      const first = Math.max(0, step.line - 6);
      const last = Math.min(lines.length, step.line + 5);
      const shownLines = [];
      for (let i = first; i < last; i++) {
        const mark = i + 1 === step.line;
        shownLines.push(element("span", {class: mark ? "line current" : "line",
          "data-line": String(i + 1)}, String(i + 1).padStart(3) + (mark ? " ▶ " : "   ") + lines[i] + "\n"));
      }
      this.code.replaceChildren(...shownLines);

      // The frames, innermost first, each with its variables.
      this.frames.replaceChildren(element("h5", {}, "Frames on the stack, the current one first"),
        ...step.frames.map((frame) => element("div", {class: "frame"},
          element("p", {class: "function"}, code(frame.function),
            " at line " + frame.line),
          element("ul", {}, ...(frame.variables.length ? frame.variables.map((v) =>
            element("li", {class: "variable", "data-name": v.name},
              code(v.name), " (" + v.type + "): " + shown(v.value)))
            : [element("li", {}, "no variables")])))),
        ...(step.returned ? [element("p", {class: "returned"}, code(step.returned.function),
          " has just given back " + shown(step.returned.value) + ": a copy of its own")] : []));

      // The heap: each library's blocks at this stop.
      const columns = LIBRARIES.filter((l) => this.record[l]).map((library) => {
        const same = this.other[library].get(step.file + ":" + step.line + ":" + step.time);
        const part = this.record[library];
        let body;
        if (!same) {
          body = [element("p", {}, part["made with"].split(", ")[1] + " stops elsewhere on this line's way")];
        } else if (!same.blocks.length) {
          body = [element("p", {class: "blocks"}, "no block")];
        } else {
          body = [element("ul", {class: "blocks"}, ...same.blocks.map((b) =>
            element("li", {"data-block": String(b.block)}, "block " + b.block + ": " +
              plural(b.size, "byte") + (b.holder ? ", held by " + holder(b.holder) : ", held by nothing")))),
          element("p", {class: "allocations"}, "Allocations so far: " + same.allocations)];
        }
        return element("div", {class: "library", "data-library": library},
          element("h6", {}, library), ...body);
      });
      this.heap.replaceChildren(element("h5", {}, "On the heap"),
        element("div", {class: "libraries"}, ...columns));

      // The output: what waits in stdout's buffer, what is written.
      const text = (t) => t ? element("pre", {}, t) : element("p", {}, "nothing");
      this.output.replaceChildren(element("h5", {}, "The output"),
        element("div", {class: "buffered"}, element("h6", {}, "In stdout's buffer, " +
          plural(new TextEncoder().encode(step.buffered).length, "byte")), text(step.buffered)),
        element("div", {class: "written"}, element("h6", {}, "Written, " +
          plural(new TextEncoder().encode(step.written).length, "byte") + " in " +
          plural(step.writes, "write")), text(step.written)));
    }
  }

  const views = new Map();
  for (const place of document.querySelectorAll("div.step-view[data-program]")) {
    const name = place.dataset.program;
    if (records[name]) {
      views.set(name, new View(place, name, records[name]));
    }
  }

  // #NAME-step-N opens NAME's view at step N.
  function follow() {
    const found = /^#(\w+)-step-(\d+)$/.exec(location.hash);
    if (found && views.has(found[1])) {
      const view = views.get(found[1]);
      view.go(Number(found[2]) - 1);
      view.place.scrollIntoView();
    }
  }
  window.addEventListener("hashchange", follow);
  follow();
})();
