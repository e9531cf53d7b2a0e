#!/usr/bin/env bash
# Checks the source archive. In a clone of the last commit that also holds what a working tree
# gathers (a configured build folder, notes, an untracked debian/ folder), `package_source`
# makes one archive, walkthroughs-<version>.tar.xz, whose one top folder holds exactly the
# tracked files, their MANIFEST and the release's time stamp. Unpacked, with no git metadata,
# its release builds, passes its tests and makes the same packages, bit for bit, as git's
# tree does; its developer build passes the checks of the tree (ctest's label tree, which the
# release's tests leave out), but for the documents tool's fault table and the Tries, which run
# that tool and the build again on copies of the tree, as the tree's own suite does; and it
# makes the same archive again. It needs no lint of its
# own: its files are the tracked ones, byte for byte, which the lint of the tree reads.
# The packages from git are those of RELEASE, where it is given: a release build of this very
# commit, from this tree, with nothing changed in it (as in CI, which has just built it);
# otherwise the clone builds its own.
# Usage: packaging/check-source-archive.sh [RELEASE]   (needs git, to list what it tracks)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
release=""
if [[ $# -gt 0 ]]; then
    release=$(cd "$1" && pwd)
    # The tree that built it is this one, and it is the last commit's, with nothing changed.
    built=$(awk -F '\t' '$1 == "source-dir" { print $2 }' "$release/build.tsv")
    if [[ $built != "$root" || -n $(git -C "$root" status --porcelain) ]]; then
        echo "FAIL $1 is not a release build of the last commit in $root, unchanged"
        exit 1
    fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
git clone -q "$root" "$clone"

# What a working tree gathers besides the tracked files.
cmake -S "$clone" -B "$clone/build-manual" >/dev/null
echo "notes" >"$clone/NOTES.txt"
mkdir "$clone/debian"
echo "Source: walkthroughs" >"$clone/debian/control"
# An editor's leftover beside the sources of each program, as the build declares them.
while IFS=$'\t' read -r _ kind _ _ sources _; do
    [[ $kind == program ]] || continue
    echo "scratch" >"$(dirname "${sources%%;*}")/scratch.cpp~"
done <"$clone/build-manual/programs.tsv"

sourceArchive() { # tree: makes the tree's source archive, prints its path
    (cd "$1" && cmake --preset release >/dev/null &&
        cmake --build --preset release --target package_source >/dev/null)
    find "$1/build/release" -maxdepth 1 -name '*.tar.*' ! -name '*-Linux-*'
}
mapfile -t archives < <(sourceArchive "$clone")
# The archive's name and its one top folder, as the build names them.
archive=$(awk -F '\t' '$1 == "source-archive" { print $2 }' "$clone/build/release/build.tsv")
top=$(basename "$archive" .tar.xz)
if [[ ${#archives[@]} -ne 1 || ${archives[0]} != "$archive" ]]; then
    echo "FAIL package_source made ${archives[*]}, expected one $archive"
    exit 1
fi

listed() { # archive: every file in it, by its path
    tar -tJf "$1" | grep -v '/$' | LC_ALL=C sort
}
expected() {
    { git -C "$clone" ls-files | sed "s|^|$top/|"; echo "$top/MANIFEST"; echo "$top/SOURCE_DATE_EPOCH"; } |
        LC_ALL=C sort
}
if ! diff <(listed "$archive") <(expected) >"$work/diff"; then
    echo "FAIL $archive holds other files than the tracked ones (<: archive, >: expected):"
    cat "$work/diff"
    exit 1
fi
echo "ok   $archive holds exactly the tracked files, in $top/"

mkdir "$work/unpacked"
tar -xJf "$archive" -C "$work/unpacked"
unpacked=$work/unpacked/$top
epoch=$(git -C "$clone" log -1 --format=%ct)
if [[ $(cat "$unpacked/SOURCE_DATE_EPOCH") != "$epoch" ]]; then
    echo "FAIL the archive's SOURCE_DATE_EPOCH is not the last commit's time, $epoch"
    exit 1
fi
echo "ok   the archive records the last commit's time, $epoch"

# The packages from git, where no release build of this commit is given, are built in the
# clone meanwhile, as the package workflow builds them but for its tests: they prove nothing
# of the bytes, and the unpacked archive's release runs every one.
if [[ -z $release ]]; then
    (cd "$clone" && cmake --preset release && cmake --build --preset release &&
        cpack --preset release) >"$work/clone.log" 2>&1 &
    fromGit=$!
fi
for step in "cmake --workflow --preset package" "cmake --preset dev" "cmake --build --preset dev" \
    "ctest --preset dev -L tree -E ^(documents\.check|walkthrough\.tries)$"; do
    if (cd "$unpacked" && $step) >"$work/log" 2>&1; then
        echo "ok   unpacked, without git: $step"
    else
        echo "FAIL unpacked, without git: $step"
        cat "$work/log"
        exit 1
    fi
done
if [[ -z $release ]]; then
    wait "$fromGit" || { cat "$work/clone.log"; exit 1; }
    release=$clone/build/release
fi

failures=0
mapfile -t packages < <(awk -F '\t' '$1 == "deb" || $1 == "txz" { print $2 }' \
    "$release/build.tsv")
for package in "${packages[@]}"; do
    name=$(basename "$package")
    if cmp -s "$package" "$unpacked/build/release/$name"; then
        echo "ok   $name: the same bytes from the archive as from git"
    else
        echo "FAIL $name: built from the archive, it differs from the one built from git"
        failures=$((failures + 1))
    fi
done

mapfile -t again < <(sourceArchive "$unpacked")
if [[ ${#again[@]} -eq 1 ]] && diff <(listed "$archive") <(listed "${again[0]}") >/dev/null; then
    echo "ok   the unpacked tree makes an archive of the same files"
else
    echo "FAIL the unpacked tree makes an archive of other files: ${again[*]}"
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]]
