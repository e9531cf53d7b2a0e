#!/usr/bin/env bash
# Prints what one run of each program costs, in the developer and in the release build, beside
# the floors it is measured against; bench/README.md says how and why.
# Usage: bench/run.sh   (builds what it needs; needs valgrind, strace and gcc)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for preset in dev release; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target RosterDemo RobotDemo >/dev/null
done

# Each floor is the one-line std::cout program built exactly like the build it is a floor
# for: the same compiler, compile flags and link flags.
cache() { sed -n "s/^$2:[A-Z]*=//p" "build/$1/CMakeCache.txt"; }
cxx=$(cache dev CMAKE_CXX_COMPILER)
# shellcheck disable=SC2046 # the flags are lists of words
"$cxx" $(cache dev CMAKE_CXX_FLAGS) $(cache dev CMAKE_CXX_FLAGS_DEBUG) -std=c++17 \
    bench/floors/coutLine.cpp $(cache dev CMAKE_EXE_LINKER_FLAGS) -o "$work/coutLineDev"
# shellcheck disable=SC2046
"$cxx" $(cache release CMAKE_CXX_FLAGS) $(cache release CMAKE_CXX_FLAGS_RELEASE) -std=c++17 \
    bench/floors/coutLine.cpp $(cache release CMAKE_EXE_LINKER_FLAGS) -static \
    -o "$work/coutLineRelease"
gcc -O2 -static bench/floors/writeLine.c -o "$work/writeLine"

# Every run gets the same empty environment: start-up reads every variable (some 550
# instructions each), so only a fixed environment gives figures that repeat.
run() { env -i "$@" </dev/null; }

profile() { # command...: callgrind's profile into $work/profile, its log into $work/log
    run valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
        --callgrind-out-file="$work/profile" "$@" >/dev/null 2>"$work/log"
}
instructions() { profile "$@"; sed -n 's/.*Collected : //p' "$work/log"; }
allocations() { # after instructions: the calls of every throwing or nothrow operator new
    awk '/^cfn=operator new(\[\])?\(unsigned long(, std::align_val_t)?(, std::nothrow_t const&)?\)$/ {
            getline; sub(/^calls=/, ""); total += $1 }
         END { print total + 0 }' "$work/profile"
}
writes() {
    run strace -qq -e trace=write -o "$work/trace" "$1" >"$work/out"
    grep -c '^write(' "$work/trace"
}
ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo yes; else echo NO; fi; }
# The program's expected text as a printf format: each line end as \n.
format() { sed 's/$/\\n/' "tests/expected/$1.txt" | tr -d '\n'; }

devFloor=$(instructions "$work/coutLineDev")
releaseFloor=$(instructions "$work/coutLineRelease")
writeFloor=$(instructions "$work/writeLine")
trueCount=$(instructions /bin/true)
echo "Floors and comparisons, instructions per run in an empty environment:"
printf '  %-52s %9s\n' \
    "std::cout line, built like the developer build:" "$devFloor" \
    "std::cout line, built like the release:" "$releaseFloor" \
    "static C program making one write(2), for scale:" "$writeFloor" \
    "/bin/true:" "$trueCount"
declare -A printfCount
for program in RosterDemo RobotDemo; do
    printfCount[$program]=$(instructions /usr/bin/printf "$(format "$program")")
    printf '  %-52s %9s\n' "/usr/bin/printf writing $program's text:" "${printfCount[$program]}"
done
echo
printf '%-10s %-7s %12s  %-18s %-18s %-10s %4s  %-9s %-9s\n' program build instructions \
    "x floor (target)" "x true (target)" "x printf" met writes allocations
for build in dev release; do
    for program in RosterDemo RobotDemo; do
        case $program in
        RosterDemo) binary=build/$build/roster/RosterDemo want=4 ;;
        RobotDemo) binary=build/$build/robot/RobotDemo want=1 ;;
        esac
        count=$(instructions "$binary")
        allocated=$(allocations)
        written=$(writes "$binary")
        if [[ $build == dev ]]; then
            floor=$devFloor limit=1.04
            trueColumn="$(ratio "$count" "$trueCount")"
            met=$(verdict "$count <= $limit * $floor && $written == 1 && $allocated == $want")
        else
            floor=$releaseFloor limit=1.15
            trueColumn="$(ratio "$count" "$trueCount") (< 1)"
            met=$(verdict "$count <= $limit * $floor && $count < $trueCount && $written == 1 &&
                           $allocated == $want")
        fi
        printf '%-10s %-7s %12s  %-18s %-18s %-10s %4s  %-9s %-9s\n' "$program" "$build" \
            "$count" "$(ratio "$count" "$floor") (<= $limit)" "$trueColumn" \
            "$(ratio "$count" "${printfCount[$program]}")" "$met" "$written (=1)" \
            "$allocated (=$want)"
    done
done
