#!/usr/bin/env bash
# Lints every source: clang-format (no change needed), clang-tidy (over the developer build's
# compile_commands.json, configured here if missing) and cppcheck. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
mapfile -t units < <(git ls-files 'roster/*.cpp' 'robot/*.cpp' 'tests/*.cpp')
[[ -f build/dev/compile_commands.json ]] || cmake --preset dev >/dev/null

status=0
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || status=1

echo "clang-tidy: ${#units[@]} files"
clang-tidy -p build/dev --quiet "${units[@]}" 2>/dev/null || status=1

echo "cppcheck"
cppcheck --project=build/dev/compile_commands.json --library=googletest \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=.cppcheck-suppressions --error-exitcode=1 -q || status=1

if [[ $status -eq 0 ]]; then echo "lint: clean"; else echo "lint: findings above"; fi
exit "$status"
