#!/usr/bin/env bash
# Checks the source archive: `package_source` makes one archive, holding exactly the files
# that git tracks, and an unpacked copy with no git metadata builds, passes every test and the
# lint, and packages.
# Usage: packaging/check-source-archive.sh   (needs git, to list what it tracks)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset release >/dev/null
rm -f build/release/*-Source.*
cmake --build --preset release --target package_source >/dev/null
archives=(build/release/*-Source.*)
if [[ ${#archives[@]} -ne 1 || ${archives[0]} != *.tar.xz ]]; then
    echo "FAIL package_source made: ${archives[*]}"
    exit 1
fi
if ! diff <(tar -tJf "${archives[0]}" | sed -n 's|^[^/]*/\(.*[^/]\)$|\1|p' | LC_ALL=C sort) \
    <(git ls-files | LC_ALL=C sort) >"$work/diff"; then
    echo "FAIL ${archives[0]} holds other files than git tracks (<: archive, >: git):"
    cat "$work/diff"
    exit 1
fi
echo "ok   ${archives[0]} holds exactly the tracked files"

tar -xJf "${archives[0]}" -C "$work"
cd "$work"/*/
for step in "cmake --workflow --preset test" tools/lint.sh "cmake --workflow --preset package"; do
    if $step >"$work/log" 2>&1; then
        echo "ok   unpacked, without git: $step"
    else
        echo "FAIL unpacked, without git: $step"
        cat "$work/log"
        exit 1
    fi
done
