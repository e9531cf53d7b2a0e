#!/usr/bin/env bash
# Tries the release check's properties (packaging/properties.sh) on small programs built with
# this machine's g++: each holds for one built as the release is, and each broken one (missing,
# a script, linked dynamically, without relro, with an executable stack, without a canary or
# with the weaker one, without fortify or at its level 1, without x86's marks) fails the
# property it breaks. Exits 1 if any case is judged wrong.
# Usage: packaging/propertiesTest.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nm="nm"
objdump="objdump"
# shellcheck source=packaging/properties.sh
source "$root/packaging/properties.sh"

# Like the programs: a std::string in main, and a call of printf's family.
cat >"$work/program.cpp" <<'EOF'
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string name(argc > 0 ? argv[0] : "");
    return std::fprintf(stdout, "%zu\n", name.size()) > 0 ? 0 : 1;
}
EOF
cet=()
[[ $(uname -m) == x86_64 ]] && cet=(-fcf-protection)
release=(-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong "${cet[@]}")
linked=(-static "-Wl,-z,relro,-z,now,-z,noexecstack")

# build NAME [compile flags...] -- [link flags...]: the program and probe of that case
build() {
    local name=$1 compile=() link=()
    shift
    while [[ $# -gt 0 && $1 != -- ]]; do compile+=("$1"); shift; done
    [[ $# -gt 0 ]] && shift
    link=("$@")
    mkdir -p "$work/$name"
    g++ "${compile[@]}" -c "$work/program.cpp" -o "$work/$name/program.o"
    g++ "${compile[@]}" -c "$root/packaging/fortifyProbe.cpp" -o "$work/$name/probe.o"
    g++ "$work/$name/program.o" "${link[@]}" -o "$work/$name/program"
}

failures=0
judge() { # expected property case: the property holds or fails, as expected, for the case
    local expected=$1 property=$2 name=$3 got=fails
    trees=("$work/$name")
    probe=$work/$name/probe.o
    "$property" program "$work/$name/program" "$work/$name/program.o" && got=holds
    if [[ $got == "$expected" ]]; then
        echo "ok   $property $got on $name"
    else
        echo "FAIL $property $got on $name, where it $expected"
        failures=$((failures + 1))
    fi
}

build release "${release[@]}" -- "${linked[@]}"
properties=(static relro noexecstack stack-protector fortify)
[[ ${#cet[@]} -gt 0 ]] && properties+=(cet-objects)
for property in "${properties[@]}"; do judge holds "$property" release; done

mkdir "$work/missing"
cp "$work/release/"*.o "$work/missing/"
judge fails static missing
mkdir "$work/script"
printf '#!/bin/sh\necho 1\n' >"$work/script/program"
chmod +x "$work/script/program"
judge fails static script
build dynamic "${release[@]}" -- -Wl,-z,relro,-z,now,-z,noexecstack
judge fails static dynamic
build norelro "${release[@]}" -- -static -Wl,-z,norelro,-z,noexecstack
judge fails relro norelro
build execstack "${release[@]}" -- -static -Wl,-z,relro,-z,now,-z,execstack
judge fails noexecstack execstack
build nocanary -O2 -D_FORTIFY_SOURCE=2 -fno-stack-protector "${cet[@]}" -- "${linked[@]}"
judge fails stack-protector nocanary
build weakcanary -O2 -D_FORTIFY_SOURCE=2 -fstack-protector "${cet[@]}" -- "${linked[@]}"
judge fails stack-protector weakcanary
build nofortify -O2 -U_FORTIFY_SOURCE -fstack-protector-strong "${cet[@]}" -- "${linked[@]}"
judge fails fortify nofortify
build fortify1 -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=1 -fstack-protector-strong "${cet[@]}" -- \
    "${linked[@]}"
judge fails fortify fortify1
# The programs' objects unfortified, the probe as the release builds it.
build ownunfortified "${release[@]}" -- "${linked[@]}"
g++ -O2 -U_FORTIFY_SOURCE -fstack-protector-strong "${cet[@]}" -c "$work/program.cpp" \
    -o "$work/ownunfortified/program.o"
judge fails fortify ownunfortified
if [[ ${#cet[@]} -gt 0 ]]; then
    build nomarks -O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fcf-protection=none -- \
        "${linked[@]}"
    judge fails cet-objects nomarks
fi

if [[ $failures -gt 0 ]]; then
    echo "properties: $failures cases judged wrong"
    exit 1
fi
echo "properties: every case judged right"
