#!/usr/bin/env bash
# Checks that the release builds bit for bit the same: two clones of the last commit, one on
# disk and one on tmpfs where there is one, are built and packaged a few seconds apart, under
# umask 022 and 002. Their binaries, .tar.xz and .deb must be identical.
# Usage: packaging/check-reproducible.sh [PRESET]   (default: package; needs git)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-package}
onDisk=$(mktemp -d)
if [[ -d /dev/shm && -w /dev/shm ]]; then
    inMemory=$(mktemp -d -p /dev/shm)
else
    inMemory=$(mktemp -d)
fi
trap 'rm -rf "$onDisk" "$inMemory"' EXIT

build() { # folder umask
    git clone -q "$root" "$1/walkthroughs"
    (cd "$1/walkthroughs" && umask "$2" && cmake --workflow --preset "$preset" >"$1/log" 2>&1) ||
        { cat "$1/log"; exit 1; }
}
build "$onDisk" 022
sleep 2
build "$inMemory" 002

# Every package and every program that the preset made, by its path in the build folder.
cd "$onDisk/walkthroughs"
mapfile -t made < <(find build -type f \( -name '*.deb' -o -name '*.tar.xz' \
    -o -name RosterDemo -o -name RobotDemo \) ! -path '*/_CPack_Packages/*' | sort)
[[ ${#made[@]} -ge 4 ]] || { echo "reproducible: found only: ${made[*]}"; exit 1; }
failures=0
for file in "${made[@]}"; do
    if cmp -s "$file" "$inMemory/walkthroughs/$file"; then
        echo "same $file"
    else
        echo "DIFFERENT $file"
        failures=$((failures + 1))
    fi
done
echo "reproducible: ${#made[@]} files, $failures different"
[[ $failures -eq 0 ]]
