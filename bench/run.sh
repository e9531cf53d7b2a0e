#!/usr/bin/env bash
# Prints what one run of each program costs, in the developer and in the release build:
# instructions (callgrind, which counts rather than times, so figures repeat on a busy
# machine), write(2) calls into a file (strace) and C++ allocations (calls of operator new,
# from the same callgrind run; the runtime's own buffers come from malloc and are not counted).
# Usage: bench/run.sh   (builds what it needs; needs valgrind, strace and a C compiler)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for preset in dev release; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target RosterDemo RobotDemo >/dev/null
done

# The std::cout floor is built like the developer build: its compiler, its flags, linked
# dynamically. The write(2) floor is as small as a static program gets. The same std::cout
# line built like the release shows what the C++ runtime's start-up alone costs there.
cache() { sed -n "s/^$2:[A-Z]*=//p" "build/$1/CMakeCache.txt"; }
cxx=$(cache dev CMAKE_CXX_COMPILER)
# shellcheck disable=SC2046 # the flags are lists of words
"$cxx" $(cache dev CMAKE_CXX_FLAGS) $(cache dev CMAKE_CXX_FLAGS_DEBUG) -std=c++17 \
    bench/floors/coutLine.cpp -o "$work/coutLine"
# shellcheck disable=SC2046
"$cxx" $(cache release CMAKE_CXX_FLAGS) $(cache release CMAKE_CXX_FLAGS_RELEASE) -std=c++17 \
    -static bench/floors/coutLine.cpp -o "$work/coutLineStatic"
cc -O2 -static bench/floors/writeLine.c -o "$work/writeLine"

# Every run gets the same empty environment: start-up reads every variable (some 550
# instructions each), so only a fixed environment gives figures that repeat.
run() { env -i "$@" </dev/null; }

profile() { # program: callgrind's profile into $work/profile, its log into $work/log
    run valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
        --callgrind-out-file="$work/profile" "$1" >/dev/null 2>"$work/log"
}
instructions() { profile "$1"; sed -n 's/.*Collected : //p' "$work/log"; }
allocations() { # after instructions: the calls of every throwing or nothrow operator new
    awk '/^cfn=operator new(\[\])?\(unsigned long(, std::align_val_t)?(, std::nothrow_t const&)?\)$/ {
            getline; sub(/^calls=/, ""); total += $1 }
         END { print total + 0 }' "$work/profile"
}
writes() {
    run strace -qq -e trace=write -o "$work/trace" "$1" >"$work/out"
    grep -c '^write(' "$work/trace"
}
verdict() { if awk "BEGIN { exit !($1) }"; then echo yes; else echo NO; fi; }

coutFloor=$(instructions "$work/coutLine")
writeFloor=$(instructions "$work/writeLine")
staticCout=$(instructions "$work/coutLineStatic")
echo "Floors, instructions per run in an empty environment:"
echo "  std::cout line, built like the developer build:    $coutFloor"
echo "  static C program making one write(2):              $writeFloor"
echo "  std::cout line, built like the release (for scale): $staticCout"
echo
printf '%-10s %-7s %12s %-26s %4s  %-10s %-14s\n' \
    program build instructions "times floor (target)" met "writes" "allocations"
for build in dev release; do
    for program in RosterDemo RobotDemo; do
        case $program in
        RosterDemo) binary=build/$build/roster/RosterDemo want=4 ;;
        RobotDemo) binary=build/$build/robot/RobotDemo want=1 ;;
        esac
        if [[ $build == dev ]]; then
            floor=$coutFloor limit=1.03 name=cout
        else
            floor=$writeFloor limit=2.6 name="write(2)"
        fi
        count=$(instructions "$binary")
        allocated=$(allocations)
        written=$(writes "$binary")
        ratio=$(awk "BEGIN { printf \"%.4f\", $count / $floor }")
        printf '%-10s %-7s %12s %-26s %4s  %-10s %-14s\n' "$program" "$build" "$count" \
            "$ratio x $name (<= $limit)" "$(verdict "$count <= $limit * $floor")" \
            "$written (=1) $(verdict "$written == 1")" \
            "$allocated (=$want) $(verdict "$allocated == $want")"
    done
done
