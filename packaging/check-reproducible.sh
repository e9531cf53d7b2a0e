#!/usr/bin/env bash
# Checks that the release builds bit for bit the same, whatever the folder, the umask, the
# user, the clock and the time zone that build it: clones of the last commit, one on disk and
# one on tmpfs where there is one, are built and packaged side by side, started a few seconds
# apart, under umask 022 and 077, the second with the clock 400 days ahead and in another time
# zone (faketime), and, where this check runs as root, once more as the unprivileged user
# nobody under umask 027, 800 days ahead in a third zone. Their binaries, .tar.xz and .deb must
# be identical (for a program that differs, the sections that differ are named), and every
# folder in the packages 0755.
# Usage: packaging/check-reproducible.sh   (builds and packs the release; needs git, faketime)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
folders=()
scratch=$(mktemp -d)
trap 'rm -rf "${folders[@]}" "$scratch"' EXIT
newFolder() { # [parent]
    if [[ $# -gt 0 ]]; then folders+=("$(mktemp -d -p "$1")"); else folders+=("$(mktemp -d)"); fi
}

command -v faketime >/dev/null ||
    { echo "check-reproducible: faketime is missing (Debian package faketime)" >&2; exit 1; }

build() { # folder umask days zone [user]: clones and builds there, the clock that many days
    #     ahead (0: as it is) in that time zone, as the user if one is given
    local folder=$1 mask=$2 days=$3 zone=$4 user=${5:-}
    git clone -q "$root" "$folder/walkthroughs"
    # Built and packed as the package workflow does, but for its tests: they prove nothing of
    # the bytes, and the release's own build has run them.
    local run=(env TZ="$zone" bash -c "umask $mask && cd walkthroughs && cmake --preset release &&
        cmake --build --preset release && cpack --preset release")
    [[ $days -eq 0 ]] || run=(faketime "+$days days" "${run[@]}")
    if [[ -n $user ]]; then
        chown -R "$user" "$folder"
        run=(runuser -u "$user" -- env HOME="$folder" "${run[@]}")
    fi
    (cd "$folder" && "${run[@]}") >"$folder/log" 2>&1 || { cat "$folder/log"; exit 1; }
    echo "built in $folder under umask $mask, $days days ahead in zone $zone${user:+, as $user}"
}

builds=()
newFolder
build "${folders[0]}" 022 0 UTC & builds+=($!)
if [[ -d /dev/shm && -w /dev/shm ]]; then newFolder /dev/shm; else newFolder; fi
sleep 2
build "${folders[1]}" 077 400 ABC-14 & builds+=($!)
if [[ $(id -u) -eq 0 ]] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then
    newFolder
    sleep 2
    build "${folders[2]}" 027 800 XYZ+12 nobody & builds+=($!)
else
    echo "not built as another user: that takes root, runuser and the user nobody"
fi
# Every build ends before any verdict, or before the folders go.
broken=0
for pid in "${builds[@]}"; do wait "$pid" || broken=1; done
[[ $broken -eq 0 ]] || exit 1

# Every package and every program that the release made, by its path in the build folder, as
# the build's tables name them (cmake/WalkthroughsProgram.cmake names their columns).
cd "${folders[0]}/walkthroughs"
mapfile -t made < <({
    awk -F '\t' '$2 == "program" { print $3 }' build/release/programs.tsv
    awk -F '\t' '$1 == "deb" || $1 == "txz" { print $2 }' build/release/build.tsv
} | sed "s|^$PWD/||")
# The sections of two programs whose bytes differ, by name.
sections() { readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p' | sed '/^$/d'; }
differing() { # program other
    local section
    for section in $(sections "$1"); do
        objcopy --dump-section "$section=$scratch/a" "$1" "$scratch/copy" 2>/dev/null || continue
        objcopy --dump-section "$section=$scratch/b" "$2" "$scratch/copy" 2>/dev/null || continue
        cmp -s "$scratch/a" "$scratch/b" || printf ' %s' "$section"
    done
}
failures=0
for file in "${made[@]}"; do
    [[ -f $file ]] || { echo "MISSING $file"; failures=$((failures + 1)); }
    for other in "${folders[@]:1}"; do
        if ! cmp -s "$file" "$other/walkthroughs/$file"; then
            echo "DIFFERENT $file in $other"
            [[ $file == *.deb || $file == *.tar.xz ]] ||
                echo "  sections that differ:$(differing "$file" "$other/walkthroughs/$file")"
            failures=$((failures + 1))
        fi
    done
    echo "checked $file"
done

# The modes, listed from each package: folders 0755, files 0644 or 0755.
for package in "${made[@]}"; do
    case $package in
    *.deb) listing=$(dpkg-deb --contents "$package") ;;
    *.tar.xz) listing=$(tar -tvJf "$package") ;;
    *) continue ;;
    esac
    odd=$(awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/' <<<"$listing")
    if [[ -n $odd ]]; then
        echo "ODD MODES in $package:"
        echo "$odd"
        failures=$((failures + 1))
    fi
done
echo "reproducible: ${#made[@]} files from ${#folders[@]} builds, $failures faults"
[[ $failures -eq 0 ]]
