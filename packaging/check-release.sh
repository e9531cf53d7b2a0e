#!/usr/bin/env bash
# Checks what the release ships: installs the release build into a temporary prefix, unpacks
# its .tar.xz and .deb, and runs every copy of each program there. Each must write exactly its
# expected text, nothing on standard error, exit 0, and need no dynamic loader; each must have
# read-only relocations and a stack that is not executable; and the build's unstripped programs
# and objects must show the rest of the hardening that the README lists (the stack protector,
# _FORTIFY_SOURCE, the control-flow marks where they are and where they are not). Programs built for another processor run under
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
ok() {
    echo "ok   $*"
    passes=$((passes + 1))
}
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# The hardening, where the build's own tools can see it: in the build's unstripped programs and
# in the objects they are linked from.
objdump=$(sed -n 's/^CMAKE_OBJDUMP:[A-Z]*=//p' "$build/CMakeCache.txt")
nm=$(sed -n 's/^CMAKE_NM:[A-Z]*=//p' "$build/CMakeCache.txt")
flags=$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$build/CMakeCache.txt")
mapfile -t objects < <(find "$build/roster" "$build/robot" -name '*.o' | sort)
for built in roster/RosterDemo robot/RobotDemo; do
    disassembly=$("$objdump" -d --disassemble=main "$build/$built")
    symbols=$("$nm" "$build/$built")
    # Where main calls __stack_chk_fail: read from the object that defines main, with its
    # relocations, since on MIPS a call goes through the GOT and the program's disassembly
    # names no callee.
    mainCode=""
    for object in "$build/$(dirname "$built")/CMakeFiles/$(basename "$built").dir/"*.o; do
        objectSymbols=$("$nm" "$object")
        if grep -q ' T main$' <<<"$objectSymbols"; then
            mainCode=$("$objdump" -dr --disassemble=main "$object")
        fi
    done
    if grep -q __stack_chk_fail <<<"$mainCode" && grep -q ' __stack_chk_fail$' <<<"$symbols"; then
        ok "$build/$built: main has a stack protector"
    else
        fail "$build/$built: main has no stack protector"
    fi
    if grep -q ' __fprintf_chk$' <<<"$symbols"; then
        ok "$build/$built: fprintf is the checked one of _FORTIFY_SOURCE"
    else
        fail "$build/$built: no __fprintf_chk, so _FORTIFY_SOURCE is not at work"
    fi
    # Control-flow protection marks an object for the processor to enforce, and the linker
    # keeps a mark only where every object it links has it; Debian 12's start-up files and
    # static C library have none, so the programs carry none, as the README says.
    notes=$(readelf -n "$build/$built")
    if [[ $flags == *-fcf-protection* ]]; then
        if grep -q 'x86 feature:.*IBT' <<<"$notes"; then
            fail "$build/$built: marked for IBT after all: the README says it is not"
        else
            ok "$build/$built: not marked for IBT and SHSTK, as the README says"
        fi
    fi
    if [[ $flags == *-mbranch-protection=standard* ]]; then
        if grep -Eq 'paciasp|hint[[:space:]]+#0x19' <<<"$disassembly"; then
            ok "$build/$built: main signs its return address (PAC)"
        else
            fail "$build/$built: main does not sign its return address"
        fi
        if grep -q 'AArch64 feature:.*BTI' <<<"$notes"; then
            fail "$build/$built: marked for BTI after all: the README says it is not"
        else
            ok "$build/$built: not marked for BTI, as the README says"
        fi
    fi
done
for object in "${objects[@]}"; do
    notes=$(readelf -n "$object")
    if [[ $flags == *-fcf-protection* ]] && ! grep -q 'x86 feature: IBT, SHSTK' <<<"$notes"; then
        fail "$object: not marked for IBT and SHSTK"
    elif [[ $flags == *-mbranch-protection=standard* ]] &&
        ! grep -q 'AArch64 feature: BTI, PAC' <<<"$notes"; then
        fail "$object: not marked for BTI and PAC"
    fi
done
[[ $flags != *-fcf-protection* && $flags != *-mbranch-protection* ]] ||
    ok "${#objects[@]} objects of the project's own code carry the control-flow marks"

check() { # how program...: runs the program as given, and judges what it did
    local how=$1 status=0
    shift
    local program=${*: -1}
    local expected
    expected=$root/tests/expected/$(basename "$program").txt
    env -i "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [[ $status -ne 0 ]]; then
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
