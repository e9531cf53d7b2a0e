#!/usr/bin/env bash
# Lints every source: clang-format (no change needed), clang-tidy (every translation unit, in
# parallel, over a build folder of the lint's own, build/lint, configured here) and cppcheck;
# every shell script, with ShellCheck; and every Python script, with pyflakes. Exits non-zero on any finding, and on a tool that is
# missing or fails. It finds the files itself, not through git, so it lints any copy of the
# tree, an unpacked source archive too.
# Usage: tools/lint.sh   (CMAKE_BUILD_PARALLEL_LEVEL=N runs N jobs at a time; default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/lint
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Each tool, with the Debian package that brings it.
missing=()
for tool in clang-format:clang-format clang-tidy:clang-tidy run-clang-tidy:clang-tidy \
    cppcheck:cppcheck shellcheck:shellcheck pyflakes3:pyflakes3; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool%%:*} (Debian package ${tool#*:})")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    printf 'lint: not installed: %s\n' "${missing[@]}"
    exit 1
fi

mapfile -t scripts < <({ find . -path ./build -prune -o -type f -name '*.sh' -print; echo .ci/run; } |
    LC_ALL=C sort)
mapfile -t pythons < <(find . -path ./build -prune -o -type f -name '*.py' -print | LC_ALL=C sort)

mkdir -p "$build"
echo "configure: $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DBUILD_TESTING=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# Without GoogleTest the tests are not configured, and so could not be linted.
if ! grep -q 'ProgramsTest\.cpp' "$build/compile_commands.json"; then
    echo "lint: GoogleTest not found (Debian package libgtest-dev); the tests cannot be linted"
    exit 1
fi
# Every source: each program's own, as its declaration lists them (the table programs.tsv,
# whose columns cmake/WalkthroughsProgram.cmake names), and those of the tests, the benchmark
# and the release check's probe.
mapfile -t sources < <({
    cut -f5 "$build/programs.tsv" | tr ';' '\n' | sed "s|^$PWD/||"
    find tests bench packaging exercises -type f \( -name '*.cpp' -o -name '*.h' \)
} | LC_ALL=C sort -u)

status=0
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || status=1

# A check that .clang-tidy names and this clang-tidy does not know would be passed over in
# silence. Each family it names must hold checks here, and each check it leaves out must be one
# this clang-tidy has, unless .clang-tidy says a later release brings it ("Of those that
# clang-tidy N adds:", then the names in parentheses). Where this clang-tidy knows every name,
# its own --verify-config (from release 15 on) must agree.
major=$(clang-tidy --version | sed -n 's/.*version \([0-9][0-9]*\).*/\1/p' | head -n 1)
known=$(clang-tidy --list-checks -checks='*' 2>/dev/null | sed -n 's/^    //p')
mapfile -t named < <(sed -n '/^Checks:/,/^[A-Za-z]/{s/^  \(-\{0,1\}[a-z][a-z0-9.*-]*\),\{0,1\}$/\1/p}' .clang-tidy)
mapfile -t later < <(awk -v major="$major" '
    /^# - Of those that clang-tidy [0-9]+ adds/ {
        match($0, /clang-tidy [0-9]+/); release = substr($0, RSTART + 11, RLENGTH - 11) + 0
        inside = release > major; listing = 0; next }
    /^# - / || !/^#/ { inside = 0 }
    inside && /^#   \(/ { listing = 1 }
    inside && listing {
        line = $0
        while (match(line, /[a-z]+(-[a-z0-9.]+)+/)) {
            print substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH) } }
    ' .clang-tidy)
unknown=()
for name in "${named[@]}"; do
    [[ $name == "-*" ]] && continue
    pattern=${name#-}
    pattern=${pattern//./\\.}
    pattern=^${pattern//\*/.*}$
    if ! grep -Eq "$pattern" <<<"$known" && [[ " ${later[*]} " != *" ${name#-} "* ]]; then
        unknown+=("$name")
    fi
done
if [[ ${#named[@]} -lt 2 ]]; then
    echo "clang-tidy: no check named in .clang-tidy"
    status=1
elif [[ ${#unknown[@]} -gt 0 ]]; then
    echo "clang-tidy $major does not know what .clang-tidy names: ${unknown[*]}"
    status=1
elif [[ ${#later[@]} -eq 0 ]] && clang-tidy --help | grep -q -- '--verify-config' &&
    ! verified=$(clang-tidy --verify-config 2>&1); then
    echo "clang-tidy: its configuration does not hold:"
    echo "$verified"
    status=1
else
    echo "clang-tidy $major: knows every check that .clang-tidy names${later[*]:+, but those of later releases: ${later[*]}}"
fi
units=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u | wc -l)
echo "clang-tidy: $units translation units, $jobs at a time"
# run-clang-tidy prints each finished unit's command line (a newer one with its count and time
# before it, a heading and blank lines between) and then its findings: shown as one short
# progress line each, the findings as they are. Its standard error holds only the compilers'
# counts of warnings, unless the tool itself fails.
tidy=0
# The compile database holds the project's own code alone, each source once.
run-clang-tidy -p "$build" -quiet -j "$jobs" 2>"$build/tidy.err" |
    awk -v units="$units" '
        { gsub(/\033\[[0-9;]*m/, "") }
        /^(\[ *[0-9]+\/[0-9]+\](\[[^]]*\])? )?clang-tidy(-[0-9]+)? / {
            done++; printf "  [%d/%d] %s\n", done, units, $NF; next }
        /^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/ || /^Running clang-tidy for / || /^$/ { next }
        { print }' || tidy=1
[[ $tidy -eq 0 ]] || {
    echo "clang-tidy: findings above, or run-clang-tidy failed; its standard error:"
    grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$build/tidy.err" || true
    status=1
}

echo "cppcheck: $units translation units"
cppcheck --project="$build/compile_commands.json" --library=googletest -j "$jobs" \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=.cppcheck-suppressions --error-exitcode=1 -q || status=1

echo "shellcheck: ${#scripts[@]} scripts"
shellcheck "${scripts[@]}" || status=1

echo "pyflakes: ${#pythons[@]} Python scripts"
pyflakes3 "${pythons[@]}" || status=1

if [[ $status -eq 0 ]]; then echo "lint: clean"; else echo "lint: findings above"; fi
exit "$status"
