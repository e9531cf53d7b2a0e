"""What every part of the documents tool shares: where the sources are, which documents it
reads, how it runs a command, and its two kinds of failure."""

import os
import pickle
import re
import subprocess
import tempfile
from pathlib import Path


SOURCE = Path(__file__).resolve().parents[2]
MARKDOWN = ["README.md", "HACKING.md", "bench/README.md", "docs/walkthrough.md"]
# The documents whose prose may hold no figure that no tool writes: every one.
COUNTED = MARKDOWN
# The README's table of what a run costs, from the benchmark's figures.
COSTS = "costs of a run"
# The project's lists that a document shows as a table, and how many words of an entry its
# first cells are (the last one takes the rest of the line).
LISTS = {
    "architectures": ("HACKING.md", "toolchains/architectures.txt", 2),
    "promises": ("HACKING.md", "packaging/promises.txt", 3),
}
WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
         "eleven", "twelve"]
TIMES = {"once": 1, "twice": 2}
ORDINALS = ["zeroth", "first", "second", "third", "fourth", "fifth", "sixth", "seventh",
            "eighth", "ninth", "tenth", "eleventh", "twelfth"]
# The number words that always count something, so that the prose may hold none that no tool
# writes; "one", "once", "first" and "second" are left out, as English uses them for much
# else ("one of them", "at once", "firstRobot").
COUNTING = set(WORDS[2:]) | {"twice", "thrice"} | set(ORDINALS[3:])


class Unmeasurable(Exception):
    """What this build cannot measure, and why."""


class Problem(Exception):
    """A document that the tool cannot read as it should be. `where` is the file and line to
    edit ("roster/RosterDemo.txt:5") where that is not the document's own place that met it."""

    def __init__(self, message, where=None):
        super().__init__(message)
        self.where = where


class Unreadable(Exception):
    """A file, a build or a tool that the tool cannot read or use at all: said in one line,
    before anything is written."""


def readText(path, name=None):
    """A text file's text, or Unreadable with why, in words: missing, a dangling link, a folder,
    unreadable, not UTF-8, or with CRLF line ends where LF is meant."""
    name = name or str(path)
    path = Path(path)
    if path.is_symlink() and not path.exists():
        raise Unreadable("%s: a link to nothing (%s)" % (name, os.readlink(path)))
    if path.is_dir():
        raise Unreadable("%s: a folder, where a file is meant" % name)
    try:
        raw = path.read_bytes()
    except FileNotFoundError:
        raise Unreadable("%s: no such file" % name) from None
    except OSError as why:
        raise Unreadable("%s: cannot be read: %s" % (name, why.strerror)) from None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as why:
        line = raw[:why.start].count(b"\n") + 1
        raise Unreadable("%s:%d: not UTF-8 (byte 0x%02x)" % (name, line, raw[why.start])) from None
    if "\r\n" in text:
        line = text[:text.index("\r\n")].count("\n") + 1
        raise Unreadable("%s:%d: CRLF line ends, where LF is meant" % (name, line))
    if text.startswith("\ufeff"):
        # Invisible in an editor, and a first word or heading that is not what it shows.
        raise Unreadable("%s:1: a byte-order mark at its start, where UTF-8 needs none: remove "
                         "it" % name)
    return text


def keptWhole(path, value):
    """The value pickled into path whole or not at all, for runs of the tool that read it
    meanwhile."""
    with tempfile.NamedTemporaryFile(dir=Path(path).parent, delete=False) as file:
        pickle.dump(value, file)
    os.replace(file.name, path)


def run(command, environment=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        timeout=300, check=True, cwd=None):
    try:
        result = subprocess.run(command, env=environment, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=timeout, check=False, cwd=cwd)
    except FileNotFoundError:
        raise Unreadable("%s: not installed, or not where the build found it" % command[0]) \
            from None
    except subprocess.TimeoutExpired:
        raise Problem("%s did not end within %d s" % (" ".join(map(str, command)), timeout)) \
            from None
    if check and result.returncode != 0:
        raise Problem("%s ended with %d:\n%s" % (" ".join(map(str, command)),
                                                 result.returncode,
                                                 result.stderr.decode(errors="replace")))
    return result


def cleanEnvironment(**added):
    """The caller's environment without a preloaded library (faketime's), whose allocations and
    start-up are no part of what a user's run shows."""
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    environment.update(added)
    return environment


def grouped(number):
    return "{:,}".format(number)


def pairs(fields):
    def unescaped(field):
        return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), field)
    return {fields[i]: unescaped(fields[i + 1]) for i in range(0, len(fields) - 1, 2)}


def numberAfter(text, before):
    at = text.find(before)
    if at < 0:
        raise Problem("no %r in:\n%s" % (before, text))
    return int(re.match(r"[\d,]+", text[at + len(before):]).group().replace(",", ""))
