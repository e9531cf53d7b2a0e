#!/usr/bin/env bash
# Checks what the release ships: installs the release build into a temporary prefix, unpacks
# its .tar.xz and .deb, and runs every copy of each program there. Each must write exactly its
# expected text, nothing on standard error, exit 0, and need no dynamic loader.
# Usage: tests/check-release.sh [BUILD_DIR]   (default: build/release, after the package workflow)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/installed" >/dev/null
mkdir "$work/tgz" "$work/deb"
tar -xJf "$build"/walkthroughs-*.tar.xz -C "$work/tgz" --strip-components=1
dpkg-deb -x "$build"/walkthroughs_*.deb "$work/deb"

passes=0
failures=0
check() {
    local program=$1 status=0
    env -i "$program" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL $program: exit $status, expected 0"
    elif ! cmp -s "$work/out" "$root/tests/expected/$(basename "$program").txt"; then
        echo "FAIL $program: standard output differs from tests/expected/$(basename "$program").txt"
        diff "$root/tests/expected/$(basename "$program").txt" "$work/out" || true
    elif [[ -s $work/err ]]; then
        echo "FAIL $program: wrote to standard error:"
        cat "$work/err"
    elif readelf -l "$program" | grep -q INTERP; then
        echo "FAIL $program: needs a dynamic loader"
    else
        echo "ok   $program"
        passes=$((passes + 1))
        return 0
    fi
    failures=$((failures + 1))
}

for tree in installed/bin tgz/bin deb/usr/bin; do
    for name in RosterDemo RobotDemo; do
        check "$work/$tree/$name"
    done
done

echo "release: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
