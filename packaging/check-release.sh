#!/usr/bin/env bash
# Checks what the release ships against what it promises (packaging/promises.txt, for the
# build's Debian architecture): every property is read from what the build made, its
# unstripped programs, the objects they are linked from and the installed and packed copies,
# never from the flags it was built with. A promised property that is not there fails; one
# there beyond the promise is reported, as the guide then says less than holds. Then every
# copy of each program, installed and unpacked from the .tar.xz and the .deb, runs: it must
# write exactly its expected text, nothing on standard error, and exit 0. Programs built for
# another processor run under the build's emulator, and natively too where this machine can.
# Usage: packaging/check-release.sh [BUILD_DIR]   (default: build/release, after its package
# workflow)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The build's facts and its programs, as it wrote them (cmake/WalkthroughsProgram.cmake names
# the columns).
fact() { awk -F '\t' -v key="$1" '$1 == key { print $2 }' "$build/build.tsv"; }
mapfile -t emulator < <(fact emulator | tr ';' '\n' | sed '/^$/d')
objdump=$(fact objdump)
nm=$(fact nm)
architecture=$(fact architecture)
programs=$(awk -F '\t' -v OFS='\t' '$2 == "program" { print $1, $3, $4, $6 }' "$build/programs.tsv")

passes=0
failures=0
beyond=0
ok() {
    echo "ok   $*"
    passes=$((passes + 1))
}
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/installed" >/dev/null
mkdir "$work/txz" "$work/deb"
tar -xJf "$(fact txz)" -C "$work/txz" --strip-components=1
dpkg-deb -x "$(fact deb)" "$work/deb"
trees=("$work/installed/bin" "$work/txz/bin" "$work/deb/usr/bin")
cmake --build "$build" --target fortifyProbe fortifyReference >/dev/null

# The properties (packaging/properties.sh, which packaging/propertiesTest.sh tries on broken
# programs): each copy of a program is looked for in these folders.
probe=$(fact fortify-probe)
reference=$(fact fortify-reference)
# shellcheck source=packaging/properties.sh
source "$root/packaging/properties.sh"

while read -r property where description; do
    [[ -z $property || $property == \#* ]] && continue
    promised=no
    [[ $where == "*" || ",$where," == *",$architecture,"* ]] && promised=yes
    while IFS=$'\t' read -r name path objects _; do
        if "$property" "$name" "$path" "$objects"; then
            if [[ $promised == yes ]]; then
                ok "$name: $property: $description"
            else
                echo "MORE $name: $property, not promised for $architecture, holds: $description"
                beyond=$((beyond + 1))
            fi
        elif [[ $promised == yes ]]; then
            fail "$name: $property does not hold: $description"
        fi
    done <<<"$programs"
done <"$root/packaging/promises.txt"

# Whether this machine's processor runs the program itself.
runsHere() {
    local machine
    machine=$(readelf -h "$1" | sed -n 's/^ *Machine: *//p')
    case "$(uname -m):$machine" in
    x86_64:"Advanced Micro Devices X86-64" | x86_64:"Intel 80386" | i?86:"Intel 80386") return 0 ;;
    aarch64:AArch64 | s390x:"IBM S/390") return 0 ;;
    *) return 1 ;;
    esac
}

check() { # how expected program...: runs the program as given, and judges what it did
    local how=$1 expected=$2 status=0
    shift 2
    local program=${*: -1}
    env -i "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [[ $how == natively && $status -eq 126 ]]; then
        # A 64-bit x86 kernel built without IA32 emulation cannot run 32-bit x86 programs.
        echo "skip $program (natively): this kernel cannot run it"
    elif [[ $status -ne 0 ]]; then
        fail "$program ($how): exit $status, expected 0; standard error:"
        cat "$work/err"
    elif ! cmp -s "$work/out" "$expected"; then
        fail "$program ($how): standard output differs from $expected"
        diff "$expected" "$work/out" || true
    elif [[ -s $work/err ]]; then
        fail "$program ($how): wrote to standard error:"
        cat "$work/err"
    else
        ok "$program ($how)"
    fi
}

while IFS=$'\t' read -r name _ _ expected; do
    for tree in "${trees[@]}"; do
        program=$tree/$name
        if [[ ${#emulator[@]} -gt 0 ]]; then
            check "under $(basename "${emulator[0]}")" "$expected" "${emulator[@]}" "$program"
        fi
        if runsHere "$program"; then
            check natively "$expected" "$program"
        elif [[ ${#emulator[@]} -eq 0 ]]; then
            fail "$program: built for another processor, and the build has no emulator"
        fi
    done
done <<<"$programs"

echo "release: $passes passed, $failures failed ($beyond held beyond the promise)"
[[ $failures -eq 0 ]]
