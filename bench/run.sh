#!/usr/bin/env bash
# Prints what one run of each program costs, in the developer and in the release build, beside
# the floors it is measured against, and exits 1 if any figure misses its target;
# bench/README.md says how and why. It also writes the figures into build/bench/figures.tsv,
# from which the documents tool writes the README's table (HACKING.md, "The benchmark").
# Usage: bench/run.sh   (builds what it needs; needs valgrind and strace)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The programs of each build, as the build declares them (the table programs.tsv, whose
# columns cmake/WalkthroughsProgram.cmake names): their name, path, expected text and
# allocations.
table() { awk -F '\t' -v OFS='\t' '$2 == "program" { print $1, $3, $6, $8 }' "build/$1/programs.tsv"; }
for preset in dev release; do
    cmake --preset "$preset" >/dev/null
    mapfile -t programs < <(table "$preset" | cut -f1)
    cmake --build --preset "$preset" --target "${programs[@]}" coutLine writeLine >/dev/null
done

# Every run gets the same empty environment: start-up reads every variable, so only a fixed
# environment gives figures that repeat. What a variable costs is measured below, with those
# of variables set.
variables=()
run() { env -i "${variables[@]}" "$@" </dev/null; }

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
holds() { awk "BEGIN { exit !($1) }"; }

devFloor=$(instructions build/dev/bench/coutLine)
releaseFloor=$(instructions build/release/bench/coutLine)
writeFloor=$(instructions build/release/bench/writeLine)
trueCount=$(instructions /bin/true)
# What the variables of a login environment cost a run of the developer build's first
# program, as the table has it, whose loader and C library read each: as many as a login has.
# Start-up reads them the same for every program.
measured=$(table dev | head -n 1 | cut -f2)
[[ -n $measured ]] || { echo "bench: build/dev/programs.tsv declares no program" >&2; exit 1; }
bare=$(instructions "$measured")
# What binding the library's functions on their first calls costs that run: the calls of the
# loader's resolver (_dl_runtime_resolve_xsave, or its kin for the processor) and the
# instructions they take, callees included.
read -r resolverCalls resolverInstructions < <(awk '/^cfn=_dl_runtime_resolve/ {
        getline; sub(/^calls=/, ""); split($0, called, " "); calls += called[1]
        getline; split($0, cost, " "); total += cost[2] }
    END { print calls + 0, total + 0 }' "$work/profile")
loginVariables=40
for ((i = 0; i < loginVariables; i++)); do variables+=("BENCH_VARIABLE_$i=x"); done
withVariables=$(instructions "$measured")
variables=()
echo "Floors and comparisons, instructions per run in an empty environment:"
printf '  %-52s %9s\n' \
    "std::cout line, built as the developer build:" "$devFloor" \
    "std::cout line, built as the release:" "$releaseFloor" \
    "one write(2), built as the release, for scale:" "$writeFloor" \
    "/bin/true:" "$trueCount"
declare -A printfCount
while IFS=$'\t' read -r program _ expected _; do
    # The text as printf's argument, not its format, so that no byte of it is an escape; the x
    # keeps the last line end, which $(...) would drop.
    text=$(cat "$expected"; echo x)
    printfCount[$program]=$(instructions /usr/bin/printf %s "${text%x}")
    printf '  %-52s %9s\n' "/usr/bin/printf writing $program's text:" "${printfCount[$program]}"
done < <(table release)
# What was measured with what, then a row a run: program, build, instructions, times
# /bin/true's, writes, allocations.
mkdir -p build/bench
figures=build/bench/figures.tsv
{
    printf 'measured\tdate\t%s\n' "$(date -u +%F)"
    printf 'measured\tcompiler\t%s\n' "$(awk -F '\t' '$1 == "compiler" { print $2 }' build/dev/build.tsv)"
    printf 'measured\tlibc\t%s\n' "$(getconf GNU_LIBC_VERSION)"
    printf 'measured\tarchitecture\t%s\n' "$(dpkg --print-architecture)"
    printf 'figure\t%s\t%s\n' "variables" "$((withVariables - bare))" \
        "a variable" "$(((withVariables - bare) / loginVariables))" \
        "/bin/true" "$trueCount" "developer floor" "$devFloor" "release floor" "$releaseFloor" \
        "one-write floor" "$writeFloor" "glibc version" "$(getconf GNU_LIBC_VERSION | cut -d' ' -f2)" \
        "resolver calls" "$resolverCalls" "resolver instructions" "$resolverInstructions"
} >"$figures.partial"
echo
printf '%-10s %-7s %12s  %-18s %-18s %-10s %4s  %-9s %-9s\n' program build instructions \
    "x floor (target)" "x true (target)" "x printf" met writes allocations
missed=0
for build in dev release; do
    while IFS=$'\t' read -r program binary _ want; do
        count=$(instructions "$binary")
        allocated=$(allocations)
        written=$(writes "$binary")
        if [[ $build == dev ]]; then
            floor=$devFloor limit=1.04
            trueColumn="$(ratio "$count" "$trueCount")"
            target="$count <= $limit * $floor"
        else
            floor=$releaseFloor limit=1.15
            trueColumn="$(ratio "$count" "$trueCount") (< 1)"
            target="$count <= $limit * $floor && $count < $trueCount"
        fi
        printf 'run\t%s\t%s\t%s\t%s\t%s\t%s\n' "$program" "$build" "$count" \
            "$(ratio "$count" "$trueCount")" "$written" "$allocated" >>"$figures.partial"
        met=yes
        holds "$target && $written == 1 && $allocated == $want" || met=NO
        printf '%-10s %-7s %12s  %-18s %-18s %-10s %4s  %-9s %-9s\n' "$program" "$build" \
            "$count" "$(ratio "$count" "$floor") (<= $limit)" "$trueColumn" \
            "$(ratio "$count" "${printfCount[$program]}")" "$met" "$written (=1)" \
            "$allocated (=$want)"
        if [[ $met == NO ]]; then
            missed=$((missed + 1))
            # Where the instructions went: the functions that cost the most, callees included.
            echo "  why: $program's dearest functions, inclusive, from its profile:"
            callgrind_annotate --inclusive=yes "$work/profile" |
                awk '/^ *[0-9,]+ +\([0-9. ]+%\) / && !/PROGRAM TOTALS/ { print "    " $0; if (++n == 8) exit }'
        fi
    done < <(table "$build")
done
mv "$figures.partial" "$figures"
if [[ $missed -gt 0 ]]; then
    echo "bench: $missed of the rows above missed a target"
    exit 1
fi
echo "bench: every target met"
