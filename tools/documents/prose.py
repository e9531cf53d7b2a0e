"""The numerals of the prose: those the tool writes, in words or digits, and those no tool
writes, which the check finds; and the blocks that show a run without the marker that writes
it."""

import re

from base import COUNTING, ORDINALS, SOURCE, TIMES, WORDS, grouped
from costs import significant
import markers
from markdownTree import children, walk
from quotations import plain


def shownRun(lines, texts):
    """What lines without a marker show that the tool writes where a marker is, in words, or
    None: a program's output (every line one it prints; texts: each program's lines), strace's
    view of a run, a program's error line or the C++ runtime's message."""
    lines = [l for l in lines if l.strip()]
    printed = [name for name, text in texts.items() if lines and all(l in text for l in lines)]
    if printed:
        return "%s's output" % printed[0]
    if any(l.startswith(("write(1, ", "+++ exited with")) for l in lines):
        return "strace's view of a run"
    if any(re.match(r"\w+: write error", l) for l in lines):
        return "a program's error line"
    if any(re.search(r"(uncaught exception of type|after throwing an instance of) '?std::", l)
           for l in lines):
        return "the C++ runtime's message"
    return None



def unwrittenIn(words, before, covered=None):
    """The words of a line of plain prose that are figures no tool writes, but the one at index
    `covered` (a marked number); `before`, the words before the line, grows by the line's."""
    found = [w for i, w in enumerate(words)
             if i != covered and unwritten(w, (before + words[:i])[-6:])]
    before.extend(words)
    return found


def unwritten(word, before):
    """Whether a word, after those before it, is a figure that a tool should have written: a
    numeral or a counting word that is no figure of the few kinds noFigure knows."""
    if re.fullmatch(r"\(?\"[^\"]+\"[,;.:)]*", word):  # a word named, not used: "three"
        return False
    return bool(re.search(r"\d", word) or counting(word)) and not noFigure(word, before)


def wordsAfter(nodes, index, count=3):
    """The prose's next words from a node on, each of the Str nodes with nothing between them
    ("program", "'", "s")."""
    words, joined = [], False
    for node in nodes[index:]:
        if node.kind == "Str":
            if joined:
                words[-1] += node.content
            else:
                words.append(node.content)
            joined = True
        elif node.kind in ("Space", "SoftBreak"):
            if len(words) >= count:
                break
            joined = False
        else:
            break
    return words[:count]


def countsAllocations(word, after):
    """Whether a word is an ordinal that tells which of the program's allocations one is: "the
    first of the program's four allocations", "the third allocation", "the second-last"; "last"
    only after the marked ordinal that makes it so ("the fourth and last allocation")."""
    word = word.strip(".,;:!?\"'*()").lower()
    after = [w.strip(".,;:!?\"'*()").lower() for w in after]
    ordinal = word in ORDINALS or word == "last" or word.endswith("-last") or \
        word == "penultimate"
    return ordinal and (after[:1] in (["allocation"], ["allocations"]) or
                        after[:2] == ["of", "the"] and after[2:3] == ["program's"])


def counting(word):
    """Whether a word of the prose is a number word that counts something ("three", "twice")."""
    return re.sub(r"'s$", "", word.strip(".,;:!?\"'*()")).lower() in COUNTING


def noFigure(word, before):
    """Whether a numeral of the prose is of the few kinds that are no figure: a manual's
    section, a word size, a name (HAL9000, s390x, UTF-8), a step's or a line's number, a tool's
    version or a Debian release's. A library's version, the language's, an exit status, a
    descriptor and a Guidelines rule are facts, each written or checked like a figure."""
    word = re.sub(r"'s$", "", word.strip(".,;:!?\"'*"))
    if re.fullmatch(r"\([^()]*[^()\d][^()]*\)", word):  # (x86), not a manual's (2)
        word = word[1:-1]
    if word.startswith("(") and word.count("(") > word.count(")"):
        word = word[1:]
    if word.endswith(")") and word.count(")") > word.count("("):
        word = word[:-1]
    previous = before[-1].lower() if before else ""
    return bool(
        re.fullmatch(r"[a-z_]*\(\d\)", word)  # write(2), (2)
        or re.fullmatch(r"(32|64)-bit|x86(-64|_64)?|[A-Za-z][\w.+-]*\d[\w.+-]*", word)
        and not re.fullmatch(r"C\+\+\d+|[A-Z][A-Za-z]*\.([a-z]+\.)?\d+", word)
        and re.search(r"[A-Za-z]", word) and not re.fullmatch(r"[\d-]+[A-Za-z]?", word)
        or (re.fullmatch(r"\d+(\.\d+)*", word) and previous in
            ("gcc", "clang", "debian", "version", "llvm", "binutils", "reprotest", "mmdebstrap",
             "bubblewrap", "gdb", "valgrind", "cmake", "pandoc", "chromium", "qemu"))
        or (re.fullmatch(r"\d+", word) and previous in
            ("step", "steps", "and", "or", "line", "lines", "entry", "section")))




def wordsBefore(nodes, index):
    """The number's words before a marker: the Str nodes just before it (and before any marker
    just before it), with no space between them."""
    at = index - 1
    while at >= 0 and nodes[at].kind == "RawInline" and nodes[at].content[1].startswith(markers.NUMBERS):
        at -= 1
    words = []
    while at >= 0 and nodes[at].kind == "Str" and re.fullmatch(r"[\d,.]+%?|%|[A-Za-z]+|\D*\d\S*",
                                                               nodes[at].content):
        words.insert(0, nodes[at])
        if not re.fullmatch(r"[\d,.]+|%", nodes[at].content):
            break
        at -= 1
    while words and words[0].content in (",", "."):
        words.pop(0)
    return words


# The reason of a number kept as it stands that the tool holds it to: the quotient of the two
# numbers marked after it in its sentence, to as many digits as it is written with.
QUOTIENT = "stands: the two figures after it, divided"


def quotient(document, line, nodes, index, shown):
    """A problem where a number said to be the quotient of the two marked after it is not."""
    after = [i for i in range(index + 1, len(nodes)) if nodes[i].kind == "RawInline" and
             nodes[i].content[1].startswith(markers.NUMBERS)][:2]
    numbers = ["".join(w.content for w in wordsBefore(nodes, i)).replace(",", "") for i in after]
    digits = shown.replace(",", "")
    if len(numbers) < 2 or not all(n.isdigit() for n in numbers + [digits]) or not int(numbers[1]):
        document.problem(line, "no two numbers marked after %s to divide" % shown)
        return
    wanted = significant(round(int(numbers[0]) / int(numbers[1])), len(digits.rstrip("0")) or 1)
    if int(digits) != wanted:
        document.problem(line, "%s is not %s divided by %s, which is about %s" % (
            shown, grouped(int(numbers[0])), grouped(int(numbers[1])), grouped(wanted)))



def written(value, shown):
    """The value as the document writes it: in words where it did, grouped digits otherwise; a
    version as it is, and a language's standard after its name."""
    if isinstance(value, str):
        return value
    if shown.endswith("%"):
        return grouped(value) + "%"
    if shown.startswith("C++"):
        return "C++%02d" % value
    lower = shown.lower()
    if lower in ORDINALS and value < len(ORDINALS):
        return ORDINALS[value].capitalize() if shown[0].isupper() else ORDINALS[value]
    if lower in WORDS or lower in TIMES:
        if lower in TIMES and value in TIMES.values():
            word = next(w for w, n in TIMES.items() if n == value)
        elif lower in WORDS and value < len(WORDS):
            word = WORDS[value]
        else:
            return grouped(value)
        return word.capitalize() if shown[0].isupper() else word
    return grouped(value)



# The Guidelines' page, whose rules the documents cite by their IDs.
GUIDELINES = "https://isocpp.github.io/CppCoreGuidelines/CppCoreGuidelines"




def uncounted(document, blocks, figures, marked):
    """Every numeral of the prose that no tool writes, and that is not of the few kinds of
    number that are no figure (noFigure); the blocks after markers are the tool's."""
    covered = {span for places in figures for span in places}

    rules = dict(listEntries("docs/guidelines.txt", 2))
    linked = set()  # the words of links and headings

    def visit(nodes, index):
        # A word: Str nodes with nothing between them ("4", ",", "096"; "64", "-", "bit").
        node = nodes[index]
        if node.kind == "Link" and node.content[2][0].startswith(GUIDELINES + "#"):
            words = plain(children(node)[0])
            anchor = node.content[2][0].partition("#")[2]
            if rules.get(words) != anchor:
                document.problem(node.span[0] if node.span else 0,
                                 "a link to the Guidelines' #%s whose words, %s, are not "
                                 "the ID that docs/guidelines.txt gives it (%s)"
                                 % (anchor, words, next((i for i, a in rules.items()
                                                         if a == anchor), "none")))
            covered.update(n.span for n in children(node)[0])
            return
        if node.kind in ("Link", "Header"):
            linked.update(n.span for n in children(node)[0])
        if node.kind == "Str" and node.span not in linked and \
                node.content.lstrip("(").lower() == "step" and \
                re.fullmatch(r"\d+(?:'s)?[,.;:)]*", "".join(wordsAfter(nodes, index + 1, 1))):
            document.problem(node.span[0] if node.span else 0,
                             "a Step named in words that link to none: link them to the "
                             "Step's section, [step N](#step-N-...)")
        if node.kind == "Link" and node.content[2][0].startswith("#"):
            # A link to a Step names the step its anchor is: [step 4](#step-4-...).
            named = re.fullmatch(r"[Ss]tep (\d+)(?:'s)?", plain(children(node)[0]))
            anchor = re.match(r"#step-(\d+)-", node.content[2][0])
            if (named or anchor) and not (named and anchor and
                                          named.group(1) == anchor.group(1)):
                document.problem(node.span[0] if node.span else 0,
                                 "a link whose words, %s, are not the Step its anchor is "
                                 "(%s)" % (plain(children(node)[0]), node.content[2][0]))
        if node.kind != "Str" or (index > 0 and nodes[index - 1].kind == "Str"):
            return
        end = index
        while end + 1 < len(nodes) and nodes[end + 1].kind == "Str":
            end += 1
        word = "".join(n.content for n in nodes[index:end + 1])
        if any(n.span in covered for n in nodes[index:end + 1]) or \
                node.span and node.span[0] in document.written:
            return
        before = [n.content for n in nodes[max(0, index - 6):index] if n.kind == "Str"]
        after = wordsAfter(nodes, end + 1)
        if countsAllocations(word, after) and not (
                word.lower() == "last" and before[-1:] == ["and"] and
                any(n.span in covered for n in nodes[max(0, index - 6):index - 2])):
            document.problem(node.span[0] if node.span else 0,
                             "%r is an ordinal of the program's allocations that no tool "
                             "writes: mark it as a figure at its step" % word)
        elif unwritten(word, before):
            document.problem(node.span[0] if node.span else 0,
                             "%r is a figure that no tool writes: mark it, or say it in "
                             "words that are no figure (after: %s)" % (word, " ".join(before)))
    # A table after a marker is written whole by this tool; any other is the reader's, and
    # its cells are prose.
    walk([b for b in blocks if not (b.kind == "Table" and any(b is m for m in marked))],
         visit)


LINE_SIZE = re.compile(r"<!-- figure: bytes in line (\d+) of (\S+) -->")


def wholeLineLists(document, blocks, texts):
    """A problem where a paragraph lists the sizes of a program's lines (bytes in line N of P)
    and not all of them, in order: a line the program prints more would leave the list short
    with each of its figures true."""
    def visit(nodes, index):
        node = nodes[index]
        if node.kind not in ("Para", "Plain"):
            return
        listed = {}  # for each program, (the line it names, the marker's place) in order

        def size(held, i):
            found = LINE_SIZE.fullmatch(held[i].content[1]) if held[i].kind == "RawInline" \
                else None
            if found:
                listed.setdefault(found.group(2), []).append((int(found.group(1)), held[i].span))
        walk(children(node)[0], size)
        for name, lines in listed.items():
            if name not in texts:
                continue
            for wanted, (number, span) in enumerate(lines + [(None, lines[-1][1])], 1):
                if wanted > len(texts[name]) and number is None:
                    break
                if number != wanted:
                    document.problem(span[0] if span else 0, "a list of the sizes of %s's "
                                     "lines that is not each of its %d lines in order: its line "
                                     "%d is %s" % (name, len(texts[name]), wanted, "not there"
                                                   if number is None or number > wanted else
                                                   "not where it should be"))
                    break
    walk(blocks, visit)


def unmarkedRuns(document, blocks, marked, texts):
    """A problem for each fenced block without a marker that shows what the tool writes
    elsewhere: a program's output (every line of it a line the program prints), strace's
    view of a run, the error line of a program or the C++ runtime's message (texts: each
    program's lines)."""
    taken = {id(b) for b in marked}

    def visit(nodes, index):
        node = nodes[index]
        if node.kind != "CodeBlock" or id(node) in taken or not node.span:
            return
        why = shownRun(node.content[1].splitlines(), texts)
        if why:
            document.problem(node.span[0], "a block of %s without the marker that writes it"
                             % why)
    walk(blocks, visit)


def listEntries(path, fields):
    """The entries of one of the project's lists, comment and blank lines left out: each entry's
    first `fields - 1` words, then the rest of its line."""
    entries = []
    for line in (SOURCE / path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        words = line.split(None, fields - 1)
        entries.append(words[:fields - 1] + [" ".join(words[fields - 1:])])
    return entries
