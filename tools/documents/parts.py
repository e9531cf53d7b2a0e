"""The record's parts as a build makes them, and the cells of the tables of state made from
them."""

import os
import re

from base import Problem, grouped, run
import record as records


def unmade(document, library, madeWith):
    """A problem where a part kept as it stands names a maker that no build is: each library
    is the one of its own compiler's version (libstdc++ 12 is GCC 12's, libc++ 14 clang 14's)."""
    found = re.match(r"(libstdc\+\+|libc\+\+) (\d+), (GNU|Clang) (\d+), ", madeWith)
    if found and {"libstdc++": "GNU", "libc++": "Clang"}[found.group(1)] == found.group(3) and \
            found.group(2) != found.group(4):
        start = records.lineOfStep(document, library, None)
        line = next((i + 1 for i in range(start - 1, len(document.lines))
                     if document.lines[i].lstrip().startswith('"made with"')), start)
        document.problem(line, "the %s part says it was made with %s, which no build is: %s %s "
                         "is %s %s's library" % (library, madeWith, found.group(1),
                                                 found.group(2), found.group(3), found.group(2)))



def stateCell(title, code, figures, before):
    """The cell of a table of state under a heading (its library's name taken off), after a
    line, from the record: figures after it, and before it."""
    def bytesOf(count):
        return "%s byte%s" % (grouped(count), "" if count == 1 else "s")

    def ending(end):
        return next((str(v) for k, v in figures.items() if k.endswith(end)), "")

    def printed():
        # What the line adds to the output, written or waiting in the buffer.
        old = before["written"] + before["buffered"]
        new = figures["written"] + figures["buffered"]
        added = new[len(old):] if new.startswith(old) else new
        return " ".join("`%s`" % l for l in added.splitlines()) or "nothing"
    cells = {
        "After the line": lambda: "`%s`" % code,
        "Size": lambda: ending(".size"),
        "Capacity": lambda: ending(".capacity"),
        "Entries' block": lambda: bytesOf(int(ending(".block") or 0)),
        "On the heap": lambda: bytesOf(figures["heap"]),
        "Allocations so far": lambda: str(figures["allocations"]),
        "Output so far": lambda: " ".join("`%s`" % l for l in
                                          (figures["written"] + figures["buffered"]).splitlines())
        or "none",
        "Prints": printed,
        "In stdout's buffer": lambda: bytesOf(len(figures["buffered"].encode())),
        "Written": lambda: bytesOf(len(figures["written"].encode())),
        "Alive, and where": lambda: "; ".join("`%s` on the %s" % pair
                                              for pair in figures["alive"]) or "none",
    }
    if title not in cells:
        raise Problem("a heading of a table of state that this tool does not know: " + title)
    return cells[title]()


def joined(cells):
    """One cell of each library's, side by side: "96 / 72 bytes", or the one where they agree."""
    if len(set(cells)) == 1:
        return cells[0]
    units = {c.partition(" ")[2] for c in cells}
    if len(units) == 1 and all(c.partition(" ")[0].replace(",", "").isdigit() for c in cells):
        return " / ".join(c.partition(" ")[0] for c in cells) + " " + units.pop()
    return " / ".join(cells)



# The preset that makes a build of each library, in build/PRESET, for an update to find it
# or make it.
BUILDS = {"libstdc++": "dev", "libc++": "libcxx"}


def built(folder, targets):
    """cmake --build of the folder (of those targets), or a Problem naming it with its error."""
    command = ["cmake", "--build", str(folder)] + targets
    result = run(command, check=False, timeout=1800)
    if result.returncode != 0:
        raise Problem("cmake --build %s%s failed:\n%s"
                      % (os.path.relpath(folder), "".join(" " + t for t in targets),
                         lastLines(result)))


def lastLines(result):
    """The last lines a command wrote, its standard output's and error's: ninja puts a
    compiler's errors on its standard output."""
    lines = (result.stdout.decode(errors="replace") +
             result.stderr.decode(errors="replace")).splitlines()
    return "\n".join(lines[-40:])

