# The properties that packaging/promises.txt names, for packaging/check-release.sh, which
# sources this file: each is a function that succeeds where the property holds for a program,
# given its name, its built path and its objects (separated by ;). What a copy must hold is
# checked in every folder of the array trees. They read $nm and $objdump (the build's tools)
# and $probe, an object compiled as the programs are (packaging/fortifyProbe.cpp), for what the
# flags do to code the programs do not hold. packaging/propertiesTest.sh tries each on programs
# built broken.
# shellcheck shell=bash
# shellcheck disable=SC2154  # trees, nm, objdump and probe: set by the script that sources this

everyCopy() { # name test...: the test holds for each copy, named last
    local tree
    for tree in "${trees[@]}"; do "${@:2}" "$tree/$1" || return 1; done
}
# Each tool's output is read whole: grep -q would stop reading early, and under pipefail the
# tool's broken pipe would count as the property's absence.
has() { grep -Eq "$1" <<<"$2"; } # pattern text
# A program at all: a file, and an ELF one (a script or nothing at all has no property).
elf() { [[ -f $1 ]] && has '^ *Class: *ELF' "$(readelf -h "$1" 2>/dev/null)"; }
unlinked() { elf "$1" && ! has INTERP "$(readelf -lW "$1")" && ! has NEEDED "$(readelf -dW "$1")"; }
static() { everyCopy "$1" unlinked; }
hasRelro() { elf "$1" && has GNU_RELRO "$(readelf -lW "$1")"; }
relro() { everyCopy "$1" hasRelro; }
stackNotExecutable() {
    local flags
    elf "$1" || return 1
    flags=$(readelf -lW "$1" | awk '$1 == "GNU_STACK" { print $7 }')
    [[ -n $flags && $flags != *E* ]]
}
noexecstack() { everyCopy "$1" stackNotExecutable; }
# A function's code in an object, with its relocations: on MIPS a call goes through the GOT,
# and the program's disassembly names no callee. Where functions are called through
# descriptors (64-bit big-endian POWER), the name is the descriptor's, a data symbol, and
# objdump names the code after it with a dot before.
code() { # object function
    "$objdump" -dr --disassemble="$2" "$1"
    "$objdump" -dr --disassemble=".$2" "$1"
}
mainCode() {
    local object
    for object in ${3//;/ }; do
        if has ' [TD] main$' "$("$nm" "$object")"; then code "$object" main; fi
    done
}
# Each main, and the probe's function whose only array holds ints, which -fstack-protector
# leaves alone and -fstack-protector-strong protects.
stack-protector() {
    has __stack_chk_fail "$(mainCode "$@")" &&
        has __stack_chk_fail "$(code "$probe" strongProtectorProbe)"
}
# The programs' own objects call no unchecked function of printf's family, which fortify at
# level 2 turns into the checked one; the probe shows the rest: level 1 checks its copy into a
# buffer (__memcpy_chk), level 2 its print into a member too (__snprintf_chk).
symbolsOf() { local object; for object in ${1//;/ }; do "$nm" "$object"; done; }
fortify() {
    local probed
    probed=$("$nm" "$probe")
    ! has ' U v?d?f?printf$' "$(symbolsOf "$3")" &&
        has ' U __memcpy_chk$' "$probed" && has ' U __snprintf_chk$' "$probed"
}
# A mark is a GNU property note, or, from newer toolchains, a build attribute; an attribute
# that is there with the value 0 marks nothing.
marks() { { readelf -n "$1"; readelf -A "$1" 2>/dev/null || true; } | grep -v ':[[:space:]]*0$'; }
everyObjectMarked() { # objects words...: each object's marks name every word
    local object word
    for object in ${1//;/ }; do
        for word in "${@:2}"; do has "$word" "$(marks "$object")" || return 1; done
    done
}
cet-objects() { everyObjectMarked "$3" IBT SHSTK; }
cet-programs() { has IBT "$(marks "$2")" && has SHSTK "$(marks "$2")"; }
pac() { has 'paciasp|hint[[:space:]]+#0x19' "$("$objdump" -d --disassemble=main "$2")"; }
bti-objects() { everyObjectMarked "$3" BTI PAC; }
bti-programs() { has BTI "$(marks "$2")"; }
