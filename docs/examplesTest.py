#!/usr/bin/env python3
"""The walkthrough's examples build and run where they are installed, as they stand: the
build's install, then CMake on its examples/ folder with this machine's default compiler, and
each program and version there must print exactly its text and exit 0. And they build as the
developer build does: the first Try's edit (a comparison of an int with a size) stops their
build with -Werror=sign-compare, as the walkthrough says, which it would not without their
warnings (the premise, tried on a copy without them).

    docs/examplesTest.py BUILD    (a built build folder)
"""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The first Try: in roster/RosterDemo.cpp, the loop's comparison without its cast.
TRY_FILE = "roster/RosterDemo.cpp"
TRY_BEFORE = "static_cast<std::size_t>(position) < strings.size()"
TRY_AFTER = "position < strings.size()"
TRY_SAYS = "-Werror=sign-compare"


def triedBuild(examples, folder, keepWarnings):
    """The Try's edit made in a copy of the examples (without their warnings where asked):
    whether the build stopped, and what it said."""
    copy = folder / "examples"
    shutil.copytree(examples, copy)
    source = copy / TRY_FILE
    text = source.read_text()
    if text.count(TRY_BEFORE) != 1:
        raise SystemExit("FAIL %s holds %r %d times, where the Try changes it once"
                         % (TRY_FILE, TRY_BEFORE, text.count(TRY_BEFORE)))
    source.write_text(text.replace(TRY_BEFORE, TRY_AFTER))
    if not keepWarnings:
        lists = copy / "CMakeLists.txt"
        lists.write_text(lists.read_text().replace("PRIVATE ${warnings}", "PRIVATE"))
    said = ""
    for step in (["cmake", "-S", str(copy), "-B", str(folder / "built")],
                 ["cmake", "--build", str(folder / "built")]):
        result = subprocess.run(step, capture_output=True, text=True, check=False)
        said += result.stdout + result.stderr
        if result.returncode != 0:
            return True, said
    return False, said


def main():
    build = Path(sys.argv[1]).resolve()
    facts = dict(line.split("\t", 1) for line in
                 (build / "build.tsv").read_text().splitlines() if "\t" in line)
    # programs.tsv: name, kind, path, objects, sources, expected text, ... (its columns are
    # named in cmake/WalkthroughsProgram.cmake).
    programs = [line.split("\t") for line in (build / "programs.tsv").read_text().splitlines()]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        prefix, built = Path(work) / "installed", Path(work) / "built"
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                       check=True, stdout=subprocess.DEVNULL)
        examples = prefix / facts["docdir"] / "examples"
        for step in (["cmake", "-S", str(examples), "-B", str(built)],
                     ["cmake", "--build", str(built)]):
            result = subprocess.run(step, capture_output=True, text=True, check=False)
            if result.returncode != 0:
                print("FAIL %s:\n%s%s" % (" ".join(step), result.stdout, result.stderr))
                return 1
        print("ok   the installed examples build: in a copy of examples/, cmake -S . -B build && "
              "cmake --build build")
        for name, _kind, _path, _objects, _sources, expected, *_ in programs:
            run = subprocess.run([str(built / name)], capture_output=True, check=False,
                                 stdin=subprocess.DEVNULL)
            wanted = Path(expected).read_bytes()
            if run.returncode != 0 or run.stdout != wanted or run.stderr:
                print("FAIL %s, built from the installed examples: exit %d, standard output "
                      "%r (expected %r), standard error %r"
                      % (name, run.returncode, run.stdout, wanted, run.stderr))
                failures += 1
            else:
                print("ok   %s, built from the installed examples, prints its text" % name)
        stopped, said = triedBuild(examples, Path(work) / "try", True)
        if stopped and TRY_SAYS in said:
            print("ok   the first Try's edit stops the examples' build with %s" % TRY_SAYS)
        else:
            print("FAIL the first Try's edit, in the installed examples, %s:\n%s"
                  % ("stops their build without %s" % TRY_SAYS if stopped else "builds", said))
            failures += 1
        stopped, _ = triedBuild(examples, Path(work) / "unwarned", False)
        if stopped:
            print("FAIL the premise: without their warnings the examples still stop at the "
                  "Try's edit, so the test cannot tell")
            failures += 1
        else:
            print("ok   the premise: without their warnings, the Try's edit builds")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
