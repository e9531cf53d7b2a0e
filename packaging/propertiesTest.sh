#!/usr/bin/env bash
# Tries the release check's properties (packaging/properties.sh) on small programs: each holds
# for one built as the release is, and each fails where it is broken, in any one copy of the
# program and in any one of its objects, or where its list of objects is empty: missing, a
# script, linked dynamically, without relro or
# with relro but not -z now (a static program and a static PIE), with an executable stack,
# without a canary or with the weaker one, unfortified or at level 1 (under each name that
# glibc gives printf's family for a long double format, with the cross compiler for POWER),
# without x86's marks or with one of the two, and without Arm's signed returns or branch marks
# (with the cross compiler for arm64). The machine's g++ builds the rest. A cross compiler that
# is missing skips its cases, saying so, and fails the test under WALKTHROUGHS_REQUIRE_TOOLS=ON.
# Exits 1 if any case is judged wrong.
# Usage: packaging/propertiesTest.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# A folder whose path holds a space, as a clone's may.
work=$(mktemp -d "${TMPDIR:-/tmp}/properties test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=packaging/properties.sh
source "$root/packaging/properties.sh"

# Like a program with nothing for a canary to guard: a std::string in main, and a call of
# printf's family. A second object, as a program of two sources has.
cat >"$work/program.cpp" <<'EOF'
#include <cstdio>
#include <string>

int count(const std::string& name);

int main(int argc, char** argv)
{
    const std::string name(argc > 0 ? argv[0] : "");
    return std::fprintf(stdout, "%d\n", count(name)) > 0 ? 0 : 1;
}
EOF
cat >"$work/other.cpp" <<'EOF'
#include <cstdio>
#include <string>

int count(const std::string& name)
{
    return std::printf("%zu\n", name.size());
}
EOF

# build NAME TOOLCHAIN [compile flags...] -- [link flags...] [-- flags of the second object]:
# the program, its two objects, the probe and its reference of that case, in $work/NAME;
# TOOLCHAIN is the prefix of the compiler's name (empty for this machine's). The second object
# takes the first's flags unless it is given its own.
build() {
    local name=$1 toolchain=$2 compile=() link=() second=()
    shift 2
    while [[ $# -gt 0 && $1 != -- ]]; do compile+=("$1"); shift; done
    [[ $# -gt 0 ]] && shift
    while [[ $# -gt 0 && $1 != -- ]]; do link+=("$1"); shift; done
    if [[ $# -gt 0 ]]; then shift; second=("$@"); else second=("${compile[@]}"); fi
    mkdir -p "$work/$name"
    local cxx=${toolchain}g++
    "$cxx" "${compile[@]}" -c "$work/program.cpp" -o "$work/$name/program.o"
    "$cxx" "${second[@]}" -c "$work/other.cpp" -o "$work/$name/other.o"
    "$cxx" "${compile[@]}" -c "$root/packaging/fortifyProbe.cpp" -o "$work/$name/probe.o"
    "$cxx" "${compile[@]}" -U_FORTIFY_SOURCE -c "$root/packaging/fortifyProbe.cpp" \
        -o "$work/$name/reference.o"
    "$cxx" "$work/$name/program.o" "$work/$name/other.o" "${link[@]}" -o "$work/$name/program"
    echo "$toolchain" >"$work/$name/toolchain"
}

failures=0
# judge EXPECTED PROPERTY CASE [COPIES]: the property holds or fails, as expected, for the case;
# COPIES, where given, are the cases whose programs stand as the program's other copies, the
# case's own copy among them, so that a broken copy is tried in each place.
judge() {
    local expected=$1 property=$2 name=$3 got=fails copy
    local copies=("${@:4}")
    [[ ${#copies[@]} -gt 0 ]] || copies=("$name")
    trees=()
    for copy in "${copies[@]}"; do trees+=("$work/$copy"); done
    probe=$work/$name/probe.o
    reference=$work/$name/reference.o
    local toolchain
    toolchain=$(cat "$work/$name/toolchain" 2>/dev/null || true)
    nm=${toolchain}nm
    objdump=${toolchain}objdump
    # The case's list of objects: its own where it has one (the file objects), else its two.
    local objects="$work/$name/program.o;$work/$name/other.o"
    [[ ! -f $work/$name/objects ]] || objects=$(cat "$work/$name/objects")
    "$property" program "$work/$name/program" "$objects" && got=holds
    local where=$name
    [[ ${#copies[@]} -eq 1 ]] || where="copies ${copies[*]}"
    if [[ $got == "$expected" ]]; then
        echo "ok   $property $got on $where"
    else
        echo "FAIL $property $got on $where, where it $expected"
        failures=$((failures + 1))
    fi
}
# A cross compiler's cases run where it is installed.
skipped=0
have() { # toolchain: its compiler is here, or its cases are skipped, saying so
    command -v "${1}g++" >/dev/null && return 0
    echo "skip the cases of ${1}g++: it is not installed (tools/install-packages.sh --cross)"
    skipped=$((skipped + 1))
    return 1
}

cet=()
[[ $(uname -m) == x86_64 ]] && cet=(-fcf-protection)
release=(-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -frecord-gcc-switches "${cet[@]}")
linked=(-static "-Wl,-z,relro,-z,now,-z,noexecstack")

build release "" "${release[@]}" -- "${linked[@]}"
build pie "" "${release[@]}" -fPIE -- -static-pie "-Wl,-z,relro,-z,now,-z,noexecstack"
properties=(static relro noexecstack stack-protector fortify)
[[ ${#cet[@]} -gt 0 ]] && properties+=(cet-objects)
for property in "${properties[@]}"; do
    judge holds "$property" release
    judge holds "$property" pie
done

# Copies: each property that is read from the programs fails where any one copy is broken.
mkdir "$work/missing"
cp "$work/release/"*.o "$work/release/toolchain" "$work/missing/"
judge fails static missing
mkdir "$work/script"
printf '#!/bin/sh\necho 1\n' >"$work/script/program"
chmod +x "$work/script/program"
judge fails static script
build dynamic "" "${release[@]}" -- -Wl,-z,relro,-z,now,-z,noexecstack
judge fails static dynamic
build norelro "" "${release[@]}" -- -static -Wl,-z,norelro,-z,noexecstack
judge fails relro norelro
# Start-up fills the slots of the C library's IFUNCs: without -z now they are left writable.
build lazy "" "${release[@]}" -- -static -Wl,-z,relro,-z,noexecstack
judge fails relro lazy
build lazypie "" "${release[@]}" -fPIE -- -static-pie -Wl,-z,relro,-z,noexecstack
judge fails relro lazypie
build execstack "" "${release[@]}" -- -static -Wl,-z,relro,-z,now,-z,execstack
judge fails noexecstack execstack
for broken in missing script dynamic lazy execstack; do
    case $broken in
    lazy) property=relro ;;
    execstack) property=noexecstack ;;
    *) property=static ;;
    esac
    judge fails "$property" release "$broken" release release
    judge fails "$property" release release "$broken" release
    judge fails "$property" release release release "$broken"
done

# Objects: each property that is read from the objects fails where they cannot be read, and
# where either is built without it.
mkdir "$work/objectless"
cp "$work/release/program" "$work/release/probe.o" "$work/release/reference.o" \
    "$work/release/toolchain" "$work/objectless/"
objectChecks=(stack-protector fortify)
[[ ${#cet[@]} -gt 0 ]] && objectChecks+=(cet-objects)
for property in "${objectChecks[@]}"; do judge fails "$property" objectless; done
# A program whose list of objects is empty, or only separators: a property of every object
# would hold of nothing.
for list in empty separators; do
    mkdir "$work/$list"
    cp "$work/release/"* "$work/$list/"
done
: >"$work/empty/objects"
echo ";;" >"$work/separators/objects"
for property in "${objectChecks[@]}"; do
    judge fails "$property" empty
    judge fails "$property" separators
done
build nocanary "" -O2 -D_FORTIFY_SOURCE=2 -fno-stack-protector -frecord-gcc-switches "${cet[@]}" -- \
    "${linked[@]}"
judge fails stack-protector nocanary
build weakcanary "" -O2 -D_FORTIFY_SOURCE=2 -fstack-protector -frecord-gcc-switches "${cet[@]}" -- \
    "${linked[@]}"
judge fails stack-protector weakcanary
build undone "" "${release[@]}" -fno-stack-protector -- "${linked[@]}"
judge fails stack-protector undone
build unrecorded "" -O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong "${cet[@]}" -- "${linked[@]}"
judge fails stack-protector unrecorded
build othernocanary "" "${release[@]}" -- "${linked[@]}" -- "${release[@]}" -fno-stack-protector
judge fails stack-protector othernocanary
build nofortify "" -O2 -U_FORTIFY_SOURCE -fstack-protector-strong "${cet[@]}" -- "${linked[@]}"
judge fails fortify nofortify
build fortify1 "" -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=1 -fstack-protector-strong "${cet[@]}" -- \
    "${linked[@]}"
judge fails fortify fortify1
# The programs' objects unfortified, the probe as the release builds it: the first, then the
# second.
build ownunfortified "" "${release[@]}" -- "${linked[@]}"
g++ -O2 -U_FORTIFY_SOURCE -fstack-protector-strong "${cet[@]}" -c "$work/program.cpp" \
    -o "$work/ownunfortified/program.o"
judge fails fortify ownunfortified
build otherunfortified "" "${release[@]}" -- "${linked[@]}" -- "${release[@]}" -U_FORTIFY_SOURCE
judge fails fortify otherunfortified
if [[ ${#cet[@]} -gt 0 ]]; then
    # From GCC 14 on, -fcf-protection's kinds add up (-fcf-protection then =branch is both):
    # each case names its kind alone.
    unmarked=(-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -frecord-gcc-switches)
    for marks in none branch return; do
        build "cet$marks" "" "${unmarked[@]}" "-fcf-protection=$marks" -- "${linked[@]}"
        judge fails cet-objects "cet$marks"
        build "othercet$marks" "" "${release[@]}" -- "${linked[@]}" -- "${unmarked[@]}" \
            "-fcf-protection=$marks"
        judge fails cet-objects "othercet$marks"
    done
fi

# glibc gives printf's family, checked and unchecked, other names for each long double format
# of 64-bit POWER: IBM's double-double, IEEE's binary128 (Debian's since GCC 16) and long double
# as double. Only objects are read.
if have powerpc64le-linux-gnu-; then
    for format in -mabi=ibmlongdouble -mabi=ieeelongdouble -mlong-double-64; do
        name=ppc64el${format//[^a-z0-9]/}
        build "$name" powerpc64le-linux-gnu- -O2 -D_FORTIFY_SOURCE=2 "$format" -- -static
        judge holds fortify "$name"
        build "${name}1" powerpc64le-linux-gnu- -O2 -D_FORTIFY_SOURCE=1 "$format" -- -static
        judge fails fortify "${name}1"
        build "${name}none" powerpc64le-linux-gnu- -O2 "$format" -- -static
        judge fails fortify "${name}none"
        build "${name}own" powerpc64le-linux-gnu- -O2 -D_FORTIFY_SOURCE=2 "$format" -- -static \
            -- -O2 "$format"
        judge fails fortify "${name}own"
    done
fi

# Arm's pointer authentication of return addresses and its branch targets.
if have aarch64-linux-gnu-; then
    arm=(-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -frecord-gcc-switches)
    build arm64 aarch64-linux-gnu- "${arm[@]}" -mbranch-protection=standard -- "${linked[@]}"
    for property in pac bti-objects stack-protector fortify relro; do judge holds "$property" arm64; done
    build arm64none aarch64-linux-gnu- "${arm[@]}" -mbranch-protection=none -- "${linked[@]}"
    judge fails pac arm64none
    judge fails bti-objects arm64none
    build arm64pac aarch64-linux-gnu- "${arm[@]}" -mbranch-protection=pac-ret -- "${linked[@]}"
    judge holds pac arm64pac
    judge fails bti-objects arm64pac
    build arm64bti aarch64-linux-gnu- "${arm[@]}" -mbranch-protection=bti -- "${linked[@]}"
    judge fails pac arm64bti
    judge fails bti-objects arm64bti
    build arm64other aarch64-linux-gnu- "${arm[@]}" -mbranch-protection=standard -- \
        "${linked[@]}" -- "${arm[@]}" -mbranch-protection=none
    judge fails bti-objects arm64other
fi

if [[ $failures -gt 0 ]]; then
    echo "properties: $failures cases judged wrong"
    exit 1
fi
if [[ $skipped -gt 0 && ${WALKTHROUGHS_REQUIRE_TOOLS:-} == ON ]]; then
    echo "properties: $skipped cross compilers missing, which WALKTHROUGHS_REQUIRE_TOOLS=ON requires"
    exit 1
fi
echo "properties: every case judged right"
