# A gdb script: runs a program whole and writes, as one line of gdb's output, what the run
# shows of its output's way out:
#
#   unbuffered <TAB> writes <TAB> N <TAB> written <TAB> TEXT
#       with WALKTHROUGHS_UNBUFFERED set: the run with stdout left without a buffer, as when
#       memory is short; N calls of write(2), and the bytes written (\n written as \\n)
#   terminal <TAB> buffer <TAB> SIZE
#       with WALKTHROUGHS_ON_TERMINAL set: the size of stdout's buffer with the output on gdb's
#       own standard output (a terminal, as the caller makes it), read as the program ends
#
#   WALKTHROUGHS_OUTPUT=file WALKTHROUGHS_UNBUFFERED=1 gdb -nx -batch -x wholeRun.py program
#
# Its steps, a line at a time, are recordRun.py's. What it reads of stdout is glibc's FILE, as
# its public header declares it.
import os

import gdb

OUTPUT = os.environ.get("WALKTHROUGHS_OUTPUT", "")

writes = 0


class Counting(gdb.Breakpoint):
    def stop(self):
        global writes
        writes += 1
        return False


def escaped(data):
    return data.decode("latin-1").replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def bufferSize():
    stream = gdb.parse_and_eval("stdout")
    return int(stream["_IO_buf_end"]) - int(stream["_IO_buf_base"])


def unbuffered():
    """The whole run at once, with no buffer for stdout: glibc's allocation of it is made to
    fail, as when memory is short, and stdout then writes each piece as it comes."""
    refused = gdb.Breakpoint("_IO_file_doallocate", internal=True)
    refused.silent = True
    refused.commands = "return (int)-1\ncontinue"
    Counting("write", internal=True)
    gdb.execute("run > " + OUTPUT, to_string=True)
    with open(OUTPUT, "rb") as written:
        print("\t".join(["unbuffered", "writes", str(writes), "written", escaped(written.read())]))


def onTerminal():
    """The whole run, its output left on gdb's own, which the caller makes a terminal."""
    gdb.Breakpoint("finishOutput", internal=True)
    gdb.execute("run", to_string=True)
    size = bufferSize()
    gdb.execute("continue", to_string=True)
    print("\t".join(["terminal", "buffer", str(size)]))


def main():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    if os.environ.get("WALKTHROUGHS_UNBUFFERED"):
        unbuffered()
    elif os.environ.get("WALKTHROUGHS_ON_TERMINAL"):
        onTerminal()
    else:
        raise gdb.GdbError("wholeRun.py: set WALKTHROUGHS_UNBUFFERED or WALKTHROUGHS_ON_TERMINAL")


main()
