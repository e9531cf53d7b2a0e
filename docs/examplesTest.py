#!/usr/bin/env python3
"""The walkthrough's examples build and run where they are installed, as they stand: the
build's install, then CMake on its examples/ folder with this machine's default compiler, and
each program and version there must print exactly its text and exit 0, with nothing on its
standard error. Every source there, and every source of the build itself where it has a
compile database, is compiled as exactly the C++ the project is written in (-std=c++17, one
such option, whatever the compiler's default). That they build as the developer build does,
every Try holding there as in the tree, is docs/triesTest.py's.

    docs/examplesTest.py BUILD    (a built build folder)
"""

import json
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

from compilerCache import cachedEnvironment


def standards(database, wanted, own):
    """A problem for each command of a compile database that does not build a source of the
    folder `own` as exactly `wanted` (-std=c++17): no such option, another, or more than one.
    GoogleTest built from its sources, elsewhere, keeps its own."""
    problems = []
    entries = [e for e in json.loads(database.read_text())
               if Path(e["directory"], e["file"]).resolve().is_relative_to(own)]
    if not entries:
        problems.append("%s holds no command" % database)
    for entry in entries:
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        given = [w for w in words if w.startswith("-std=")]
        if given != [wanted]:
            problems.append("%s is compiled with %s, not %s alone"
                            % (entry["file"], " ".join(given) or "no -std=", wanted))
    return problems

def main():
    build = Path(sys.argv[1]).resolve()
    facts = dict(line.split("\t", 1) for line in
                 (build / "build.tsv").read_text().splitlines() if "\t" in line)
    # programs.tsv: name, kind, path, objects, sources, expected text, ... (its columns are
    # named in cmake/WalkthroughsProgram.cmake).
    programs = [line.split("\t") for line in (build / "programs.tsv").read_text().splitlines()]
    failures = 0
    wanted = "-std=c++%s" % facts["cxx-standard"]
    databases = [build / "compile_commands.json"] if (build / "compile_commands.json").exists() \
        else []
    with tempfile.TemporaryDirectory() as work:
        prefix, built = Path(work) / "installed", Path(work) / "built"
        environment, compiling = cachedEnvironment(build, work)
        print(compiling)
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                       check=True, stdout=subprocess.DEVNULL)
        examples = prefix / facts["docdir"] / "examples"
        for step in (["cmake", "-S", str(examples), "-B", str(built),
                      "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                     ["cmake", "--build", str(built)]):
            result = subprocess.run(step, capture_output=True, text=True, check=False,
                                    env=environment)
            if result.returncode != 0:
                print("FAIL %s:\n%s%s" % (" ".join(step), result.stdout, result.stderr))
                return 1
        print("ok   the installed examples build: in a copy of examples/, cmake -S . -B build && "
              "cmake --build build")
        for database, own in [(d, Path(facts["source-dir"])) for d in databases] + \
                [(built / "compile_commands.json", examples)]:
            problems = standards(database, wanted, own.resolve())
            for problem in problems:
                print("FAIL %s" % problem)
            failures += len(problems)
            if not problems:
                print("ok   every command of %s compiles with %s" % (database, wanted))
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
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
