# The properties that packaging/promises.txt names, for packaging/check-release.sh, which
# sources this file: each is a function that succeeds where the property holds for a program,
# given its name, its built path and its objects (separated by ;). What a copy must hold is
# checked in every folder of the array trees. They read $nm and $objdump (the build's tools)
# and $probe, an object compiled as the programs are (packaging/fortifyProbe.cpp), for what the
# flags do to code the programs do not hold, and $reference, the same unfortified.
# packaging/propertiesTest.sh tries each on programs built broken.
# shellcheck shell=bash
# shellcheck disable=SC2154  # trees, nm, objdump, probe, reference: set by the script that sources this

# The objects of a program come as one list (paths separated by ;, which may hold spaces);
# each must be an ELF object that the tools can read, or no property read from it holds.
everyObject() { # objects test...: there is one at least, and the test holds for each, named last
    local object count=0
    while IFS= read -r object; do
        elf "$object" && "${@:2}" "$object" || return 1
        count=$((count + 1))
    done < <(tr ';' '\n' <<<"$1" | sed '/^$/d')
    [[ $count -gt 0 ]]
}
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
# Relocations read-only once start-up has applied them: a GNU_RELRO segment, and every slot
# that start-up fills through the program's procedure linkage table (for a static program,
# the C library's IFUNC choices, IRELATIVE) inside it. Without -z now those slots sit after the
# segment, writable for as long as the program runs.
hasRelro() {
    local start size offset type _
    elf "$1" || return 1
    read -r start size < <(readelf -lW "$1" | awk '$1 == "GNU_RELRO" { print $3, $6 }')
    [[ -n $start ]] || return 1
    start=$((start)) size=$((size))
    while read -r offset _ type _; do
        [[ $type == *_IRELATIVE || $type == *_JUMP_SLOT || $type == *_JMP_SLOT ]] || continue
        offset=$((16#$offset))
        ((offset >= start && offset < start + size)) || return 1
    done < <(readelf -rW "$1" | grep -E '^ *[0-9a-f]+ +[0-9a-f]+ +R_')
}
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
# A function gets a canary only where it holds something to guard (an array, a local whose
# address is taken), so a program's own code need not show one. What shows the protection is
# the option each object was compiled with, which it records (-frecord-gcc-switches), the last
# of its kind winning; and what that option does, the probe's function whose only array holds
# ints, which -fstack-protector leaves alone and -fstack-protector-strong protects.
recordedOptions() { readelf -p .GCC.command.line "$1" 2>/dev/null | tr -s ' \t' '\n'; }
strongProtector() { # object: compiled with -fstack-protector-strong (or -all), not undone after
    local last
    last=$(recordedOptions "$1" | grep -E '^-f(no-)?stack-protector(-[a-z]+)?$' | tail -n 1)
    [[ $last == -fstack-protector-strong || $last == -fstack-protector-all ]]
}
stack-protector() {
    everyObject "$3" strongProtector && strongProtector "$probe" &&
        has __stack_chk_fail "$(code "$probe" strongProtectorProbe)"
}
# Fortify at level 2 replaces each call of the probe's that it can check, the copy into a
# buffer (level 1 already), the print into a member and the prints of printf's family, by the C
# library's checked one: each probe function calls none of what its reference calls in its
# place, and something else. The programs' own objects call none of the unchecked prints, under
# the names the reference gives them, which are this toolchain's.
undefined() { "$nm" -u "$1" | awk '{ print $NF }' | sort -u; } # object: what it takes from others
# objdump shows the relocations before a function's start too: only those from its start on
# are its own.
calls() { # object function: what its code refers to of what the object takes from others
    comm -12 <(undefined "$1") <(code "$1" "$2" | awk '
        function value(hex, i, n) {
            n = 0
            for (i = 1; i <= length(hex); i++) n = n * 16 + index("0123456789abcdef", substr(hex, i, 1)) - 1
            return n
        }
        /^[0-9a-f]+ <[^>]*>:$/ { start = value($1); inside = 1; next }
        inside && $2 ~ /^R_/ && value(substr($1, 1, length($1) - 1)) >= start {
            sub(/[-+@].*$/, "", $3)
            print $3
        }' | sort -u)
}
# checkedIn function: fortify replaced its calls, by calls of other functions; what it replaced
# is left in $replaced.
checkedIn() {
    local before after
    before=$(calls "$reference" "$1")
    after=$(calls "$probe" "$1")
    replaced=$(comm -23 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed '/^$/d')
    [[ -n $replaced && -n $(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") |
        sed '/^$/d') ]]
}
callsNone() { # names object: the object takes none of the names from others
    [[ -z $(comm -12 <(printf '%s\n' "$1") <(undefined "$2")) ]]
}
fortify() {
    local replaced
    checkedIn fortifyProbe && checkedIn fortifyLevelProbe && checkedIn fortifyPrintProbe &&
        everyObject "$3" callsNone "$replaced"
}
# A mark is a GNU property note, or, from newer toolchains, a build attribute; an attribute
# that is there with the value 0 marks nothing, whether readelf writes it "0" or, as the
# binutils of Debian unstable (2.47) do, "0 (0x0)".
marks() {
    { readelf -n "$1"; readelf -A "$1" 2>/dev/null || true; } |
        grep -Ev ':[[:space:]]*0[[:space:]]*(\(0x0+\))?$'
}
everyObjectMarked() { # objects words...: each object's marks name every word
    everyObject "$1" markedWith "${@:2}"
}
markedWith() { # words... object: the object's marks name every word
    local word object=${!#}
    for word in "${@:1:$#-1}"; do has "$word" "$(marks "$object")" || return 1; done
}
cet-objects() { everyObjectMarked "$3" IBT SHSTK; }
cet-programs() { has IBT "$(marks "$2")" && has SHSTK "$(marks "$2")"; }
pac() { has 'paciasp|hint[[:space:]]+#0x19' "$("$objdump" -d --disassemble=main "$2")"; }
bti-objects() { everyObjectMarked "$3" BTI PAC; }
bti-programs() { has BTI "$(marks "$2")"; }
