#!/usr/bin/env bash
# Lints every source: clang-format (no change needed), clang-tidy (every translation unit, in
# parallel, over a build folder of the lint's own, build/lint, configured here) and cppcheck.
# Exits non-zero on any finding. Needs no git, so an unpacked source archive lints as well.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/lint
jobs=$(nproc)
mapfile -t sources < <(find roster robot tests bench -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | LC_ALL=C sort)

echo "configure: $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DBUILD_TESTING=ON >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
# Without GoogleTest the tests are not configured, and so could not be linted.
if ! grep -q 'ProgramsTest\.cpp' "$build/compile_commands.json"; then
    echo "lint: GoogleTest not found (Debian package libgtest-dev); the tests cannot be linted"
    exit 1
fi

status=0
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || status=1

units=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u | wc -l)
echo "clang-tidy: $units translation units, $jobs at a time"
# run-clang-tidy prints each finished unit's command line and then its findings: shown as one
# short progress line each, the findings as they are.
run-clang-tidy -p "$build" -quiet -j "$jobs" '/(roster|robot|tests)/' 2>/dev/null |
    awk -v units="$units" '
        { gsub(/\033\[[0-9;]*m/, "") }
        /^clang-tidy(-[0-9]+)? / { done++; printf "  [%d/%d] %s\n", done, units, $NF; next }
        /^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/ { next }
        { print }' || status=1

echo "cppcheck: $units translation units"
cppcheck --project="$build/compile_commands.json" --library=googletest -j "$jobs" \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=.cppcheck-suppressions --error-exitcode=1 -q || status=1

if [[ $status -eq 0 ]]; then echo "lint: clean"; else echo "lint: findings above"; fi
exit "$status"
