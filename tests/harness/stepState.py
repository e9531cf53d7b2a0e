# A gdb script: runs a program one line of its main at a time and, after each line, writes
# what a reader of the walkthrough would want to see then. One record a line of gdb's output:
#
#   state <TAB> the line of code, trimmed <TAB> key <TAB> value <TAB> key <TAB> value ...
#
# with the keys
#   allocations       calls of operator new so far, since main began
#   written           the bytes the program's output file holds so far (\n written as \\n)
#   buffered          the bytes waiting in stdout's buffer
#   buffer            the size of that buffer, once stdout has one (0 before)
#   writes            calls of write(2) so far
#   NAME.size         for each std::vector among main's locals: its size,
#   NAME.capacity     its capacity,
#   NAME.block        and the bytes of its block of entries on the heap
#   alive             the objects of the class named by WALKTHROUGHS_TRACKED that are alive,
#                     each as "NAME where" (NAME a local of main, or *POINTER for one a local
#                     pointer points to; where: stack or heap), separated by "; "
#   NAME[i]           each entry of a vector, and NAME.MEMBER each member of an object alive,
#                     where gdb shows it as a string literal ("alice"): that is, where the C++
#                     library's pretty printers are loaded, as libstdc++'s are for a program
#                     that links it dynamically
#
# With WALKTHROUGHS_UNBUFFERED set, it runs the program whole instead, stdout left without a
# buffer, and writes one record: "unbuffered", then writes and written, as above. With
# WALKTHROUGHS_ON_TERMINAL set, it runs it whole with its output on gdb's own standard output
# (a terminal, as the caller makes it) and writes "terminal", then buffer, as above.
#
# Otherwise, once, at the start, it writes one record of sizes: "sizes", then a key and a size in bytes: the
# tracked class's, and for each vector NAME its own (NAME) and its entries' (NAME.entry).
#
#   WALKTHROUGHS_OUTPUT=file WALKTHROUGHS_TRACKED=MyRobot gdb -nx -batch -x stepState.py program
#
# The program's standard output goes to that file, so stdout is fully buffered, as it is into
# a file or a pipe. It reads the program's own debugging information, so it needs a build
# without optimisation; what it reads of stdout is glibc's FILE, as its public header declares it.
import os

import gdb

OUTPUT = os.environ.get("WALKTHROUGHS_OUTPUT", "")
TRACKED = os.environ.get("WALKTHROUGHS_TRACKED", "")

alive = []  # addresses of tracked objects, in the order they were made


counts = {"allocations": 0, "writes": 0}


class Counting(gdb.Breakpoint):
    def __init__(self, location, key):
        super().__init__(location, internal=True)
        self.key = key

    def stop(self):
        counts[self.key] += 1
        return False


class Made(gdb.Breakpoint):
    def stop(self):
        alive.append(int(gdb.parse_and_eval("this")))
        return False


class Destroyed(gdb.Breakpoint):
    def stop(self):
        address = int(gdb.parse_and_eval("this"))
        if address in alive:
            alive.remove(address)
        return False


def escaped(data):
    return data.decode("latin-1").replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def region(address):
    """The name the kernel gives the mapping that holds the address: [stack], [heap] or a file."""
    with open("/proc/%d/maps" % gdb.selected_inferior().pid, encoding="utf-8") as maps:
        for line in maps:
            words = line.split(maxsplit=5)
            start, end = (int(bound, 16) for bound in words[0].split("-"))
            if start <= address < end:
                return words[5].strip() if len(words) == 6 else "anonymous"
    return "unmapped"


def where(address):
    name = region(address)
    return {"[stack]": "stack", "[heap]": "heap"}.get(name, name)


def mainLocals(frame):
    """main's locals: (name, value), in the order they are declared."""
    block = frame.block()
    while block.function is None:
        block = block.superblock
    return [(symbol.name, symbol.value(frame)) for symbol in block
            if symbol.is_variable and not symbol.is_argument]


def isVector(value):
    name = value.type.strip_typedefs().name or ""
    return name.startswith(("std::vector<", "std::__1::vector<"))


def vectorState(value):
    # Both C++ libraries keep a vector as three pointers: to its first entry, past its last,
    # and past the end of its block.
    entry = value.type.strip_typedefs().template_argument(0)
    pointers = value.address.cast(entry.pointer().pointer())
    first, last, end = (int(pointers[i]) for i in range(3))
    size = entry.sizeof
    return (last - first) // size, (end - first) // size, end - first


def stdoutBuffer():
    """What waits in stdout's buffer, and the buffer's size."""
    stream = gdb.parse_and_eval("stdout")
    size = int(stream["_IO_buf_end"]) - int(stream["_IO_buf_base"])
    start = int(stream["_IO_write_base"])
    length = int(stream["_IO_write_ptr"]) - start
    if length <= 0:
        return b"", size
    return bytes(gdb.selected_inferior().read_memory(start, length)), size


def shown(value):
    """The value as gdb's printers show it, where that is a string literal; None otherwise."""
    try:
        text = value.format_string()
    except gdb.error:
        return None
    return text if text.startswith('"') else None


def values(prefix, pairs):
    fields = []
    for key, value in pairs:
        text = shown(value)
        if text is not None:
            fields += [prefix + key, escaped(text.encode("latin-1", "replace"))]
    return fields


def record(code, frame):
    fields = ["allocations", str(counts["allocations"]), "writes", str(counts["writes"])]
    with open(OUTPUT, "rb") as written:
        fields += ["written", escaped(written.read())]
    waiting, size = stdoutBuffer()
    fields += ["buffered", escaped(waiting), "buffer", str(size)]
    names = {}
    for name, value in mainLocals(frame):
        kind = value.type.strip_typedefs()
        if isVector(value):
            size, capacity, block = vectorState(value)
            fields += [name + ".size", str(size), name + ".capacity", str(capacity),
                       name + ".block", str(block)]
            # Before its line makes it, a vector's pointers are whatever its stack slot held:
            # its entries are read only once they make sense.
            if 0 <= size <= capacity <= 1024:
                entry = value.type.strip_typedefs().template_argument(0)
                first = value.address.cast(entry.pointer().pointer()).dereference()
                fields += values(name, (("[%d]" % i, (first + i).dereference())
                                        for i in range(size)))
        elif TRACKED and kind.name == TRACKED:
            names[int(value.address)] = name
        elif TRACKED and kind.code == gdb.TYPE_CODE_PTR and kind.target().name == TRACKED:
            names.setdefault(int(value), "*" + name)
    if TRACKED:
        fields += ["alive", "; ".join(names.get(a, hex(a)) + " " + where(a) for a in alive)]
        kind = gdb.lookup_type(TRACKED)
        for address in alive:
            made = gdb.Value(address).cast(kind.pointer()).dereference()
            fields += values(names.get(address, hex(address)) + ".",
                             ((f.name, made[f.name]) for f in kind.fields() if not f.is_base_class))
    print("\t".join(["state", code] + fields))


def sizes(frame):
    fields = []
    if TRACKED:
        fields += [TRACKED, str(gdb.lookup_type(TRACKED).sizeof)]
    for name, value in mainLocals(frame):
        if isVector(value):
            entry = value.type.strip_typedefs().template_argument(0)
            fields += [name, str(value.type.sizeof), name + ".entry", str(entry.sizeof)]
    print("\t".join(["sizes"] + fields))


def unbuffered():
    """The whole run at once, with no buffer for stdout: glibc's allocation of it is made to
    fail, as when memory is short, and stdout then writes each piece as it comes."""
    refused = gdb.Breakpoint("_IO_file_doallocate", internal=True)
    refused.silent = True
    refused.commands = "return (int)-1\ncontinue"
    Counting("write", "writes")
    gdb.execute("run > " + OUTPUT, to_string=True)
    with open(OUTPUT, "rb") as written:
        print("\t".join(["unbuffered", "writes", str(counts["writes"]),
                         "written", escaped(written.read())]))


def onTerminal():
    """The whole run, its output left on gdb's own, which the caller makes a terminal: the size
    of stdout's buffer there, read as the program ends."""
    gdb.Breakpoint("finishOutput", internal=True)
    gdb.execute("run", to_string=True)
    size = stdoutBuffer()[1]
    gdb.execute("continue", to_string=True)
    print("\t".join(["terminal", "buffer", str(size)]))


def main():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    if os.environ.get("WALKTHROUGHS_UNBUFFERED"):
        unbuffered()
        return
    if os.environ.get("WALKTHROUGHS_ON_TERMINAL"):
        onTerminal()
        return
    gdb.Breakpoint("main", internal=True)
    gdb.execute("run > " + OUTPUT, to_string=True)
    Counting("operator new(unsigned long)", "allocations")
    Counting("write", "writes")
    if TRACKED:
        Made(TRACKED + "::" + TRACKED, internal=True)
        Destroyed(TRACKED + "::~" + TRACKED, internal=True)
    sizes(gdb.selected_frame())
    sources = {}
    while True:
        frame = gdb.selected_frame()
        if frame.name() != "main":
            break
        where_now = frame.find_sal()
        path = where_now.symtab.fullname()
        if path not in sources:
            with open(path, encoding="utf-8") as source:
                sources[path] = source.read().splitlines()
        code = sources[path][where_now.line - 1].strip()
        gdb.execute("next", to_string=True)
        if not gdb.selected_inferior().pid or gdb.selected_frame().name() != "main":
            break
        record(code, gdb.selected_frame())


main()
