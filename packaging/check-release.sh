#!/usr/bin/env bash
# Checks what the release ships: installs the release build into a temporary prefix, unpacks
# its .tar.xz and .deb, and runs every copy of each program there. Each must write exactly its
# expected text, nothing on standard error, exit 0, and need no dynamic loader; each must have
# read-only relocations and a stack that is not executable, and each main its stack protector
# (seen in the build's unstripped programs). Programs built for another processor run under
# the build's emulator, and also natively where this machine can run them (32-bit x86 on a
# 64-bit x86 machine).
# Usage: packaging/check-release.sh [BUILD_DIR]   (default: build/release, after its package workflow)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The emulator, one word a line, as the build's cache holds it (a ;-separated list).
mapfile -t emulator < <(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
    "$build/CMakeCache.txt" | tr ';' '\n' | sed '/^$/d')

cmake --install "$build" --prefix "$work/installed" >/dev/null
mkdir "$work/txz" "$work/deb"
tar -xJf "$build"/walkthroughs-*-Linux-*.tar.xz -C "$work/txz" --strip-components=1
dpkg-deb -x "$build"/walkthroughs_*.deb "$work/deb"

# Whether this machine runs the program without an emulator.
runsHere() {
    local machine
    machine=$(readelf -h "$1" | sed -n 's/^ *Machine: *//p')
    case "$(uname -m):$machine" in
    x86_64:"Advanced Micro Devices X86-64" | x86_64:"Intel 80386" | i?86:"Intel 80386") return 0 ;;
    aarch64:AArch64 | s390x:"IBM S/390") return 0 ;;
    *) return 1 ;;
    esac
}

passes=0
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# The hardening, where the build's own tools can see it.
objdump=$(sed -n 's/^CMAKE_OBJDUMP:[A-Z]*=//p' "$build/CMakeCache.txt")
for built in roster/RosterDemo robot/RobotDemo; do
    disassembly=$("$objdump" -d --disassemble=main "$build/$built")
    if grep -q __stack_chk_fail <<<"$disassembly"; then
        echo "ok   $build/$built: main has a stack protector"
        passes=$((passes + 1))
    else
        fail "$build/$built: main has no stack protector"
    fi
done

check() { # how program...: runs the program as given, and judges what it did
    local how=$1 status=0
    shift
    local program=${*: -1}
    local expected
    expected=$root/tests/expected/$(basename "$program").txt
    env -i "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL $program ($how): exit $status, expected 0; standard error:"
        cat "$work/err"
    elif ! cmp -s "$work/out" "$expected"; then
        echo "FAIL $program ($how): standard output differs from $expected"
        diff "$expected" "$work/out" || true
    elif [[ -s $work/err ]]; then
        echo "FAIL $program ($how): wrote to standard error:"
        cat "$work/err"
    else
        echo "ok   $program ($how)"
        passes=$((passes + 1))
        return 0
    fi
    failures=$((failures + 1))
}

for tree in installed/bin txz/bin deb/usr/bin; do
    for name in RosterDemo RobotDemo; do
        program=$work/$tree/$name
        headers=$(readelf -lW "$program")
        if grep -q INTERP <<<"$headers"; then
            fail "$program: needs a dynamic loader"
            continue
        fi
        if ! grep -q GNU_RELRO <<<"$headers"; then
            fail "$program: no read-only relocations (GNU_RELRO)"
        fi
        if ! grep -Eq 'GNU_STACK .* RW  ' <<<"$headers"; then
            fail "$program: its stack is executable, or not marked"
        fi
        if [[ ${#emulator[@]} -gt 0 ]]; then
            check "under $(basename "${emulator[0]}")" "${emulator[@]}" "$program"
        fi
        if runsHere "$program"; then
            check natively "$program"
        elif [[ ${#emulator[@]} -eq 0 ]]; then
            fail "$program: built for another processor, and the build has no emulator"
        fi
    done
done

echo "release: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
