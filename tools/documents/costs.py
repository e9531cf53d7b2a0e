"""The README's costs of a run, from the benchmark's figures: how they are rounded, and how
near a count of instructions stays to stand as the document writes it."""

import re
from pathlib import Path

from base import Problem, Unmeasurable, grouped


def significant(number, digits):
    """The number rounded to that many significant digits."""
    return int(round(number, digits - len(str(abs(number))))) if number else 0


# The benchmark's figures that count calls, the same on any processor: held exactly.
COUNTS = {"resolver calls"}

# How near, in per cent, a count of instructions must stay to the benchmark's to stand as the
# document writes it: they change a little with the processor.
TOLERANCE = 2

def near(shown, exact):
    """Whether a number as a document shows it (1,860,000; 0.66) is within TOLERANCE per cent of
    the count measured."""
    try:
        return abs(float(shown.replace(",", "")) - exact) <= TOLERANCE / 100 * exact
    except ValueError:
        return False




def costsRow(run, kept, elsewhere, updating):
    """A row of the costs' table from a run of the benchmark's; its instructions and their
    ratio as they stood (kept, by program and build) where measured elsewhere, or where a
    check (not updating) finds them near."""
    program, build, instructions, times, writes, allocations = run
    build = {"dev": "developer"}.get(build, build)
    row = [program, build, grouped(significant(int(instructions), 3)),
           "%.2g" % float(times), writes, allocations]
    old = kept.get((program, build))
    if old and elsewhere:
        row[2:4] = old[2:4]
    elif old and not updating:
        for column, exact in ((2, int(instructions)), (3, float(times))):
            if near(old[column], exact):
                row[column] = old[column]
    return row


class Bench:
    """The benchmark's figures.tsv, where given (bench/run.sh writes it), and the figures the
    documents take from it; a check that is not an update keeps a count that stays near."""

    def __init__(self, path, updating):
        self.path = path
        self.updating = updating
        self.read = None  # its lines, once read

    def lines(self):
        """The benchmark's figures.tsv, each line its fields: read once."""
        if self.read is None:
            self.read = [l.split("\t") for l in Path(self.path).read_text().splitlines()]
        return self.read

    def figure(self, what, shown):
        """A figure of the benchmark's (bench/run.sh), from its figures.tsv: to as many digits
        as the document gives it (550, 22,000), and kept as it stands within TOLERANCE per cent
        where the check is not an update, as the instructions change a little with the
        processor."""
        if not self.path:
            raise Unmeasurable("the benchmark's figures are written from its run (bench/run.sh, "
                               "then --bench build/bench/figures.tsv)")
        wanted = what[len("bench "):]
        lines = self.lines()
        # A figure by its name, or a run's instructions by its build and program.
        found = [f[2] for f in lines if f[:2] == ["figure", wanted]] + \
            [f[3] for f in lines if f[0] == "run" and "%s %s" % (f[2], f[1]) == wanted]
        if not found:
            raise Problem("the benchmark measures no %s (bench/run.sh writes its figures)"
                          % wanted)
        if "." in found[0]:  # a version, as it is
            return found[0]
        value = int(found[0])
        digits = shown.replace(",", "")
        if wanted in COUNTS:
            return value
        if not self.updating and digits.isdigit() and near(shown, value):
            return int(digits)
        kept = len(digits.rstrip("0")) if digits.isdigit() else 3
        return significant(value, max(kept, 2))

    def costs(self, document, body, under, skipped):
        """The rows of the costs' table (body: its rows as they stand) and the line under it
        (at line `under`), or (None, None) where that line is not the tool's: measured on
        another machine, the instructions and their ratio stand as they are; the writes and
        allocations are the program's on any, and are held exactly."""
        measured = {f[1]: f[2] for f in self.lines() if f[0] == "measured"}
        runs = [f[1:] for f in self.lines() if f[0] == "run"]
        said = "Measured on %s with %s, %s, on %s." % (
            measured["date"], measured["compiler"], measured["libc"], measured["architecture"])
        stood = document.lines[under - 1].rstrip("\n")
        if not re.fullmatch(r"Measured on \d{4}-\d\d-\d\d with [^,]+, [^,]+, on \S+\.", stood):
            document.problem(under, "the costs' line is not the tool's: \"Measured on DATE with "
                             "COMPILER, C LIBRARY, on ARCHITECTURE.\"")
            return None, None
        elsewhere = not self.updating and \
            stood.partition(" with ")[2] != said.partition(" with ")[2]
        if elsewhere:
            skipped.add("the README's costs of a run were measured with %s, not with %s: "
                        "their instructions stand as they are"
                        % (stood.partition(" with ")[2].rstrip("."),
                           said.partition(" with ")[2].rstrip(".")))
        kept = {(row[0], row[1]): row for row in body}
        return [costsRow(run, kept, elsewhere, self.updating) for run in runs], said
