# A gdb script: runs a program a line at a time, stepping into the program's own functions, and
# writes the record of the run as JSON: a step for each line where it stops, with the frames
# and their variables, every block on the heap that operator new gave and what holds it, and
# what the program's output has in stdout's buffer and has written.
#
#   WALKTHROUGHS_OUTPUT=file WALKTHROUGHS_RECORD=record.json WALKTHROUGHS_TOP=/project \
#   WALKTHROUGHS_SOURCES="/project/a.cpp;/project/a.h" gdb -nx -batch -x recordRun.py program
#
# The program's standard output goes to the file, so stdout is fully buffered, as into a file
# or a pipe. The sources are the program's own: the run steps into their functions and over
# every other (the C++ library's). A step is where the program stops before running a line:
#
#   {"file": its path from the project's folder, "line": N, "code": the line, trimmed,
#    "time": K (the Kth stop on that line),
#    "frames": [innermost first: {"function", "file", "line", "variables": [...]}],
#    "blocks": [{"block": B, "size": bytes asked for, "holder": PATH or null}],
#    "allocations": operator new's calls so far, "frees": operator delete's of those blocks,
#    "writes": write(2)'s calls so far, "buffered": text in stdout's buffer, "written": text written,
#    "returned": {"function", "value"}, where a call of the program's own has just returned one,
#    "inside": true, where that call returned into the middle of its caller's line: the stop is
#    there, with what it returned still alive in the caller, before the rest of the line runs}
#
# and, beside the steps, "buffer": the size of stdout's buffer, and "sizes": those of main's
# variables, of a vector's entries (NAME.entry) and of the program's own classes.
#
# A variable is {"name", "type", "value"}, the value one of
#   {"number": "2"}                                      a number, as gdb prints it
#   {"string": TEXT, "block": B or null}                 a string: its characters, and its block
#                                                        where they are not inside it
#   {"vector": [values], "capacity": N, "block": B or null}
#   {"iterator": INDEX, "of": PATH}                      an iterator into a vector of the record
#   {"iterator": null, "of": PATH, "invalid": WHERE,      one that an operation of the vector
#    "why": "moved" or "freed", "was": INDEX}            made invalid: its entries moved from
#                                                        its place, or its block freed
#   {"pointer": PATH or "block B" or null,               what it points to, and the object
#    "target": value}                                    there, where it is one of the program's
#                                                        own class (*this, a robot on the heap)
#   {"pointer": null, "dangling": {"block": B,           a pointer to a block that was freed,
#    "size": N, "freed": WHERE}}                         and where
#   {"object": TYPE, "members": [variables]}             an object of the program's own class
#   {"object": TYPE, "members": [...], "making": true}   one whose constructor is running (its
#                                                        members {"unmade": true} before they are)
#   {"unmade": true}                                     declared further on, not made yet
# and WHERE is {"function", "file", "line"}: the line of the program's own that was running.
# and a PATH names where a value is: a variable of a frame ("main: names"), then members and
# entries (".robotName", "[1]"). Blocks are numbered in the order operator new gave them.
#
# It reads the program's debugging information, so it needs a build without optimisation, and
# each C++ library's strings and vectors through the layout that library gives them. Where the
# debugging information leaves a layout out, the record says so alone: {"unrecordable": why}.
import json
import os
import re

import gdb

OUTPUT = os.environ["WALKTHROUGHS_OUTPUT"]
RECORD = os.environ["WALKTHROUGHS_RECORD"]
SOURCES = [os.path.realpath(p) for p in os.environ["WALKTHROUGHS_SOURCES"].split(";") if p]
# Where the paths of the record start from: the project's folder.
TOP = os.path.realpath(os.environ["WALKTHROUGHS_TOP"])

# Where a call's first argument and its result are, for the machines this can record on: the
# C++ library's operator new has no debugging information to name them.
REGISTERS = {"i386:x86-64": ("rdi", "rax"), "aarch64": ("x0", "x0"),
             "riscv:rv64": ("a0", "a0"), "powerpc:common64": ("r3", "r3"),
             "s390:64-bit": ("r2", "r2")}

NEW = "operator new(unsigned long)"
DELETES = ("operator delete(void*)", "operator delete(void*, unsigned long)")


class Ledger:
    """The blocks operator new gave and operator delete has not taken back."""

    def __init__(self):
        self.live = {}  # address: (block number, size)
        self.freed = {}  # address: (block number, size, WHERE), until the address is given again
        self.made = 0
        self.frees = 0
        self.asked = None  # the size of the call of operator new under way
        self.writes = 0


ledger = Ledger()


def registers():
    name = gdb.selected_frame().architecture().name()
    if name not in REGISTERS:
        raise gdb.GdbError("recordRun.py knows no calling convention of %s" % name)
    return REGISTERS[name]


class Asked(gdb.Breakpoint):
    def stop(self):
        ledger.asked = int(gdb.selected_frame().read_register(registers()[0]))
        return False


class Given(gdb.Breakpoint):
    """Where a call of operator new returns to: set before the run, found by a run before it."""

    def stop(self):
        if ledger.asked is not None:
            address = int(gdb.selected_frame().read_register(registers()[1]))
            ledger.made += 1
            ledger.live[address] = (ledger.made, ledger.asked)
            ledger.freed.pop(address, None)
            ledger.asked = None
        return False


class Freed(gdb.Breakpoint):
    def stop(self):
        address = int(gdb.selected_frame().read_register(registers()[0]))
        if address in ledger.live:
            number, size = ledger.live.pop(address)
            ledger.frees += 1
            ledger.freed[address] = (number, size, running())
        return False


def running():
    """WHERE: the line of the program's own that the innermost of its frames is running."""
    frame = gdb.selected_frame()
    while frame is not None and not ours(frame):
        frame = frame.older()
    if frame is None:
        return None
    sal = frame.find_sal()
    return {"function": functionName(frame), "file": relative(sal.symtab.fullname()),
            "line": sal.line}


class Written(gdb.Breakpoint):
    def stop(self):
        ledger.writes += 1
        return False


class ReturnSites(gdb.Breakpoint):
    sites = set()

    def stop(self):
        ReturnSites.sites.add(gdb.selected_frame().older().pc())
        return False


def functionName(frame):
    """The function's name without its parameters: printStringVector, MyRobot::MyRobot."""
    function = frame.function()
    name = (function.name if function else frame.name()).partition("(")[0]
    return re.sub(r"\[abi:[^]]*\]", "", name)


def relative(path):
    return os.path.relpath(os.path.realpath(path), TOP)


def ours(frame):
    sal = frame.find_sal()
    return sal.symtab is not None and os.path.realpath(sal.symtab.fullname()) in SOURCES


def member(value, name):
    """A member by name, looked for in the value's members and base classes too, nearest
    first: the libraries keep a string's parts a few structures down."""
    level = [value]
    while level:
        deeper = []
        for outer in level:
            kind = outer.type.strip_typedefs()
            if kind.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
                continue
            for field in kind.fields():
                if field.name == name:
                    return outer[field]
                if not field.artificial and not getattr(field, "is_static", False) \
                        and hasattr(field, "bitpos"):
                    deeper.append(outer[field])
        level = deeper
    raise KeyError(name)


def shortType(name):
    """A type as the program's source names it: std::string for either library's
    basic_string<char>, and a vector without its default allocator."""
    name = re.sub(r"std::(__cxx11::|__1::)?basic_string<char, std::(__1::)?char_traits<char>, "
                  r"std::(__1::)?allocator<char> >", "std::string", name)
    name = re.sub(r"std::__1::string\b", "std::string", name)
    name = re.sub(r"std::(__1::)?vector<(.+?), std::(__1::)?allocator<\2 > >",
                  r"std::vector<\2>", name)
    return name


def typeName(value):
    return (value.type.strip_typedefs().unqualified().name or str(value.type))


def isString(value):
    return typeName(value).startswith(("std::__cxx11::basic_string<char", "std::basic_string<char",
                                       "std::__1::basic_string<char"))


def isVector(value):
    return typeName(value).startswith(("std::vector<", "std::__1::vector<"))


def ownClass(kind):
    return not (kind.name or "").startswith(("std::", "__gnu_cxx::"))


def isIterator(value):
    return typeName(value).startswith(("__gnu_cxx::__normal_iterator<", "std::__1::__wrap_iter<"))


class NoLayout(Exception):
    """The build's debugging information does not lay out a type of the library's: clang
    leaves out the parts of one that the library's own objects describe (-fno-standalone-debug),
    as libstdc++'s strings in a build of clang's with libstdc++."""


def stringState(value):
    """(characters, the address of their heap block or None), through the library's layout."""
    inferior = gdb.selected_inferior()
    try:  # libstdc++: a pointer to the characters, kept inside the string while they fit
        data = int(member(value, "_M_p"))
        length = int(member(value, "_M_string_length"))
        inside = data == int(member(value, "_M_local_buf").address)
    except KeyError:  # libc++: a short form and a long one, told apart by the first byte's bit
        try:
            rep = member(member(value, "__r_"), "__value_")
        except KeyError:
            raise NoLayout("this build's debugging information lays out neither library's "
                           "std::string in full") from None
        short = member(rep, "__s")
        first = int(gdb.selected_inferior().read_memory(short.address, 1).tobytes()[0])
        inside = not first & 1
        if inside:
            length = first >> 1
            data = int(member(short, "__data_").address)
        else:
            long_ = member(rep, "__l")
            length = int(member(long_, "__size_"))
            data = int(member(long_, "__data_"))
    if not 0 <= length <= 4096:
        raise ValueError("no string here yet")
    text = inferior.read_memory(data, length).tobytes().decode("latin-1") if length else ""
    return text, None if inside else data


def vectorPointers(value):
    # Both libraries keep a vector as three pointers: its first entry, past its last, and past
    # the end of its block.
    entry = value.type.strip_typedefs().template_argument(0)
    pointers = value.address.cast(entry.pointer().pointer())
    return entry, [int(pointers[i]) for i in range(3)]


class Reader:
    """Reads the variables of a stop, naming what holds each block and what points where."""

    def __init__(self, making=None):
        self.holders = {}  # block address: path
        self.places = {}  # address of an object of the record: path
        self.vectors = []  # (first, end, entry size, path)
        self.entries = {}  # path of a vector: (its block's number, its entries as read)
        self.iterators = []  # (the variable's dict, the address it points to, its path)
        self.pointers = []  # (the variable's dict, the address it points to)
        # The objects whose constructor is running: address: whether their members are made.
        self.making = making or {}

    def block(self, address, path):
        if address in ledger.live:
            self.holders.setdefault(address, path)
            return ledger.live[address][0]
        return None

    def read(self, value, path):
        if value.address is not None:
            self.places.setdefault(int(value.address), path)
        kind = value.type.strip_typedefs()
        if kind.code == gdb.TYPE_CODE_REF:
            found = {"pointer": None}
            self.pointers.append((found, int(value.referenced_value().address)))
            return found
        if isString(value):
            text, data = stringState(value)
            return {"string": text, "block": self.block(data, path) if data else None}
        if isVector(value):
            entry, (first, last, end) = vectorPointers(value)
            size, capacity = (last - first) // entry.sizeof, (end - first) // entry.sizeof
            if not 0 <= size <= capacity <= 4096:
                raise ValueError("no vector here yet")
            self.vectors.append((first, last, entry.sizeof, path))
            base = gdb.Value(first).cast(entry.pointer()) if first else None
            entries = [self.read((base + i).dereference(), "%s[%d]" % (path, i))
                       for i in range(size)]
            block = self.block(first, path) if first else None
            self.entries[path] = (block, entries)
            return {"vector": entries, "capacity": capacity, "block": block}
        if isIterator(value):
            found = {"iterator": None, "of": None}
            self.iterators.append((found, int(value.address.cast(
                gdb.lookup_type("long").pointer()).dereference()), path))
            return found
        if kind.code == gdb.TYPE_CODE_PTR:
            found = {"pointer": None}
            self.pointers.append((found, int(value)))
            target = kind.target().strip_typedefs()
            address = int(value)
            # The object there, where it is one of the program's own class that the record
            # knows: a block of the heap, or a variable read before (*this of a call).
            if target.code == gdb.TYPE_CODE_STRUCT and ownClass(target) and \
                    (address in ledger.live or address in self.places):
                self.block(address, path)
                found["target"] = self.read(value.dereference(), "*" + path)
            return found
        if kind.code == gdb.TYPE_CODE_STRUCT:
            address = int(value.address) if value.address is not None else None
            made = self.making.get(address, True)
            members = [{"name": f.name, "type": shortType(str(f.type)),
                        "value": self.read(value[f], "%s.%s" % (path, f.name)) if made
                        else {"unmade": True}}
                       for f in kind.fields() if not f.is_base_class and not f.artificial]
            found = {"object": shortType(str(kind)), "members": members}
            if address in self.making:
                found["making"] = True
            return found
        return {"number": value.format_string()}

    def resolve(self, history):
        for found, address, path in self.iterators:
            for first, last, size, of in self.vectors:
                if first <= address <= last and (address - first) % size == 0:
                    found.update({"iterator": (address - first) // size, "of": of})
                    break
            history.iterator(path, address, found, self.entries)
        for found, address in self.pointers:
            if address in ledger.live:
                found["pointer"] = "block %d" % ledger.live[address][0]
            elif address in self.places:
                found["pointer"] = self.places[address]
            elif address in ledger.freed:
                number, size, where = ledger.freed[address]
                found["dangling"] = {"block": number, "size": size, "freed": where}


def entryTexts(entries):
    return [json.dumps(e, sort_keys=True) for e in entries]


class History:
    """What the iterators of the run were taken into, from stop to stop: an iterator stays valid
    while its vector keeps its block and no entry from its place on moves. An operation that
    changes the vector's size moves the entries from the first that differs on (an insertion
    of an entry equal to the one at its place is seen from the next that differs)."""

    def __init__(self):
        self.taken = {}  # the iterator's path: (address, its vector's path, index, (block, entries))
        self.invalid = {}  # the iterator's path: its dict's invalid, why and was
        self.lines = {}  # function: the line its frame was at, at the stop before
        self.now = {}

    def iterator(self, path, address, found, vectors):
        taken = self.taken.get(path)
        if taken is None or taken[0] != address or found["of"] is not None and taken[1] is None:
            # Made, or moved by an operation of its own: valid where it now is.
            self.invalid.pop(path, None)
            self.taken[path] = (address, found["of"], found["iterator"], vectors.get(found["of"]))
            return
        if path not in self.invalid:
            _, of, index, (block, entries) = taken
            now = vectors.get(of)
            why = None
            if now is None or now[0] != block:
                why = "freed"
            elif len(now[1]) != len(entries):
                old, new = entryTexts(entries), entryTexts(now[1])
                first = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b),
                             min(len(old), len(new)))
                if index >= first:
                    why = "moved"
            if why:
                function = path.partition(": ")[0]
                self.invalid[path] = {"invalid": self.lines.get(function), "why": why,
                                      "was": index}
        if path in self.invalid:
            found.update({"iterator": None, "of": self.taken[path][1]}, **self.invalid[path])

    def stopped(self, frames):
        self.lines = {frame["function"]: {"function": frame["function"], "file": frame["file"],
                                          "line": frame["line"]} for frame in frames}


history = History()


def variables(frame, reader, made):
    """The frame's arguments and locals in scope, in the order they are declared; made(symbol)
    tells whether a local has been made at this stop."""
    found, blocks = [], []
    block = frame.block()
    while block is not None:
        blocks.insert(0, block)
        if block.function is not None:
            break
        block = block.superblock
    label = functionName(frame)
    for block in blocks:
        for symbol in block:
            # Not those the compiler adds (a destructor's __in_chrg).
            if not (symbol.is_variable or symbol.is_argument) or symbol.name.startswith("__"):
                continue
            entry = {"name": symbol.name, "type": shortType(str(symbol.type))}
            isReference = symbol.type.strip_typedefs().code == gdb.TYPE_CODE_REF
            if not symbol.is_argument and not isReference and \
                    int(symbol.value(frame).address) in reader.making:
                # Its constructor is running, in a call further in.
                entry["value"] = reader.read(symbol.value(frame), "%s: %s" % (label, symbol.name))
            elif not symbol.is_argument and not made(symbol):
                entry["value"] = {"unmade": True}
                # Its place is there all the same, for a constructor's this.
                if symbol.type.strip_typedefs().code != gdb.TYPE_CODE_REF:
                    reader.places.setdefault(int(symbol.value(frame).address),
                                             "%s: %s" % (label, symbol.name))
            else:
                try:
                    entry["value"] = reader.read(symbol.value(frame),
                                                 "%s: %s" % (label, symbol.name))
                except (ValueError, gdb.MemoryError):
                    # A string or a vector whose parts make no sense is not made yet: where a
                    # compiler puts a stop before the line that makes it (GCC 14 puts the
                    # first of some functions on their closing brace).
                    entry["value"] = {"unmade": True}
            found.append(entry)
    return found


sources = {}


def sourceLine(path, line):
    if path not in sources:
        with open(path, encoding="utf-8") as source:
            sources[path] = source.read().splitlines()
    return sources[path][line - 1].strip()


def bufferSize():
    stream = gdb.parse_and_eval("stdout")
    return int(stream["_IO_buf_end"]) - int(stream["_IO_buf_base"])


def stdoutBuffer():
    stream = gdb.parse_and_eval("stdout")
    start = int(stream["_IO_write_base"])
    length = int(stream["_IO_write_ptr"]) - start
    if length <= 0:
        return ""
    return gdb.selected_inferior().read_memory(start, length).tobytes().decode("latin-1")


def constructing(calls):
    """The objects whose constructor is running in a frame of the program's own: their
    address, and whether their members are made (the constructor has stopped before, on its
    first line, which makes them)."""
    found = {}
    for frame, stopped in calls:
        name = functionName(frame).split("::")
        if len(name) > 1 and name[-1] == name[-2]:
            found[int(frame.read_var("this"))] = bool(stopped)
    return found


def state(times, calls, returned):
    """The stop as a step of the record. calls holds, for each frame of the program's own from
    main's in, [the frame, the lines where this call of it stopped before]; returned is what
    the call that has just ended gave back, if any: (function, its value, whether the stop is
    inside the caller's line, where the value is still alive)."""
    frame = gdb.selected_frame()
    sal = frame.find_sal()
    path = relative(sal.symtab.fullname())
    times[(path, sal.line)] = times.get((path, sal.line), 0) + 1
    ourFrames, walking = [], frame
    while walking is not None:
        if ours(walking):
            ourFrames.append(walking)
        if walking.name() == "main":
            break
        walking = walking.older()
    ourFrames.reverse()
    # A call not seen before starts with no line run; those ended are forgotten, as the next
    # call of a function may have the same frame.
    for level, walking in enumerate(ourFrames):
        if level >= len(calls) or calls[level][0] != walking:
            del calls[level:]
            calls.append([walking, set()])
    del calls[len(ourFrames):]
    reader, frames = Reader(constructing(calls)), []
    # Read from main's in, so that what holds a block is named by the outermost holder.
    for level, walking in enumerate(ourFrames):
        where = walking.find_sal()
        stopped = calls[level][1]
        if walking == frame:
            # A local is made once its line has run: this call stopped on it before.
            made = lambda s, stopped=stopped: s.line in stopped
        else:
            # Not one of the line that this call is making now.
            made = lambda s, stopped=stopped, line=where.line: s.line in stopped and s.line != line
        frames.insert(0, {"function": functionName(walking), "file": relative(where.symtab.fullname()),
                          "line": where.line, "variables": variables(walking, reader, made)})
    calls[-1][1].add(sal.line)
    shownReturn = None
    if returned:
        function, value, inside = returned
        try:
            shownReturn = {"function": function,
                           "value": reader.read(value, "%s: %s()" % (frames[0]["function"],
                                                                    function.split("::")[-1]))}
        except (gdb.error, ValueError, KeyError, TypeError):
            shownReturn = {"function": function, "value": {"number": value.format_string()}}
    reader.resolve(history)
    history.stopped(frames)
    with open(OUTPUT, "rb") as written:
        text = written.read().decode("latin-1")
    blocks = [{"block": number, "size": size, "holder": reader.holders.get(address)}
              for address, (number, size) in sorted(ledger.live.items(), key=lambda i: i[1][0])]
    code = sourceLine(sal.symtab.fullname(), sal.line)
    found = {"file": path, "line": sal.line, "code": code, "time": times[(path, sal.line)],
             "frames": frames,
             "blocks": blocks, "allocations": ledger.made, "frees": ledger.frees,
             "writes": ledger.writes, "buffered": stdoutBuffer(), "written": text}
    if shownReturn:
        found["returned"] = shownReturn
        if returned[2]:
            found["inside"] = True
    return found


class Returned(gdb.FinishBreakpoint):
    """The end of a call of the program's own that gives back a value: the run stops where it
    returns, in the middle of the caller's line, where that value is still alive and the rest
    of the line (what uses it, then its destruction at the end of the full expression) has not
    run yet."""

    ended = []  # (function, value) of the calls ended since the last step

    def __init__(self, frame):
        super().__init__(frame, internal=True)
        self.function = functionName(frame)

    def stop(self):
        value = self.return_value
        if value is not None and value.type.strip_typedefs().code != gdb.TYPE_CODE_VOID:
            kind = value.type.strip_typedefs()
            if value.address is None and kind.code == gdb.TYPE_CODE_STRUCT and \
                    gdb.selected_frame().architecture().name() == "i386:x86-64":
                # gdb gives an object returned in memory without its place, for clang's
                # build; x86-64's calling convention leaves that place in rax.
                place = int(gdb.selected_frame().read_register("rax"))
                value = gdb.Value(place).cast(kind.pointer()).dereference()
            value.fetch_lazy()
            Returned.ended.append((self.function, value))
            return True
        return False

    def out_of_scope(self):
        pass


def sizesOf(frame):
    """The sizes of main's variables, of a vector's entries (NAME.entry) and of the program's
    own classes that main makes or points to, in bytes."""
    found = {}
    block = frame.block()
    while block.function is None:
        block = block.superblock
    for symbol in block:
        if not symbol.is_variable:
            continue
        kind = symbol.type.strip_typedefs()
        found[symbol.name] = kind.sizeof
        value = symbol.value(frame)
        if isVector(value):
            found[symbol.name + ".entry"] = kind.template_argument(0).sizeof
        target = kind.target().strip_typedefs() if kind.code == gdb.TYPE_CODE_PTR else kind
        if target.code == gdb.TYPE_CODE_STRUCT and not (target.name or "").startswith(("std::", "__gnu_cxx::")):
            found[target.name] = target.sizeof
    return found


def depth():
    count, frame = 0, gdb.selected_frame()
    while frame is not None and frame.name() != "main":
        count += 1
        frame = frame.older()
    return count if frame is not None else -1


def main():
    for setting in ("pagination off", "confirm off", "breakpoint pending on",
                    "disable-randomization on"):
        gdb.execute("set " + setting)
    # A first run finds where operator new returns to, for the breakpoints that read what it
    # gives: a breakpoint made while the program stops in one would spoil the step under way.
    sites = ReturnSites(NEW, internal=True)
    gdb.execute("run > /dev/null", to_string=True)
    sites.delete()
    start = gdb.Breakpoint("main", internal=True)
    gdb.execute("run > " + OUTPUT, to_string=True)
    start.delete()
    # Set once the C++ library is loaded, as some return sites are in it (where it makes a
    # string's own block), and before the first step; the run made none of its blocks yet.
    Asked(NEW, internal=True)
    for site in ReturnSites.sites:
        Given("*%d" % site, internal=True)
    for name in DELETES:
        Freed(name, internal=True)
    Written("write", internal=True)
    # Only the program's own functions are stepped into.
    for pattern in ("^std::", "^__gnu_cxx::", "^__cxxabiv1::"):
        gdb.execute("skip -rfunction " + pattern, to_string=True)
    sizes = sizesOf(gdb.selected_frame())
    steps, times, calls = [], {}, []
    lines = []  # for each frame from main's in, the line of its last step
    watched = []  # the calls whose end is watched, by frame
    buffer = 0
    while True:
        returned = Returned.ended[-1] + (True,) if Returned.ended else None
        Returned.ended.clear()
        steps.append(state(times, calls, returned))
        lines[depth():] = [steps[-1]["line"]]
        frame, level = gdb.selected_frame(), depth()
        # A call ended is forgotten: the next call of a function may have the same frame.
        watched = [(d, f) for d, f in watched if d < level or d == level and f == frame]
        if level > 0 and (level, frame) not in watched:
            # Made here, between steps: one made while the program stops would spoil a step.
            watched.append((level, frame))
            Returned(frame)
        gdb.execute("step", to_string=True)
        # A step ends where a line of the program's own begins: out of a function of another's
        # that it went into all the same, and on from the middle of a line that called one.
        while gdb.selected_inferior().pid and depth() >= 0:
            frame = gdb.selected_frame()
            if Returned.ended:
                break  # a call has returned a value into the middle of its caller's line
            if not ours(frame):
                gdb.execute("finish", to_string=True)
            elif depth() < len(lines) and lines[depth()] == frame.find_sal().line:
                gdb.execute("step", to_string=True)
            else:
                break
        if not gdb.selected_inferior().pid or depth() < 0:
            break
        buffer = max(buffer, bufferSize())
    with open(RECORD, "w", encoding="utf-8") as record:
        json.dump({"buffer": buffer, "sizes": sizes, "steps": steps}, record, indent=1)


try:
    main()
except NoLayout as why:
    with open(RECORD, "w", encoding="utf-8") as record:
        json.dump({"unrecordable": str(why)}, record)
