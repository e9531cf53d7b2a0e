#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet (apt-get update first,
# once), or, with no name, every package of tools/packages.txt, or with --group, those of the
# groups of it named. A package of another
# architecture, NAME:ARCH, needs that architecture in dpkg's list (Debian's multiarch), and it
# is added there first.
# --cross installs what the cross builds need for each architecture of
# toolchains/architectures.txt: its cross compiler, named by dpkg-architecture (package
# dpkg-dev) as the target (-A), which it names without comparing it with the machine's
# compiler; and GoogleTest as Debian builds it for that architecture (libgtest-dev:ARCH, whose
# files sit beside every other architecture's), where Debian's archive has packages for it. For
# any other architecture, the cross builds build GoogleTest from its sources
# (toolchains/debian-cross.cmake).
# apt's own words go into a log, shown where it fails; what is installed is said in one line.
# Needs root where a package is missing.
# Usage: tools/install-packages.sh [--cross | --group GROUP... | PACKAGE...]
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp)
trap 'rm -f "$log"' EXIT
quietly() { # command...: runs it into the log, which is shown if it fails
    "$@" >>"$log" 2>&1 || { cat "$log"; echo "install-packages: failed: $*" >&2; exit 1; }
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
updated="" # whether apt has read its lists in this run, for every architecture dpkg knows
update() { [[ -n $updated ]] || quietly apt-get update; updated=yes; }
known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
learned="" # whether this run added an architecture, whose packages apt has yet to read
learn() { # architecture: added to dpkg's list where it is not there yet
    [[ $known != *" $1 "* ]] || return 0
    quietly dpkg --add-architecture "$1"
    known+="$1 "
    learned=yes
    updated=""
}

if [[ ${1:-} == --cross ]]; then
    mapfile -t architectures < <(awk '!/^#/ && NF { print $1 }' toolchains/architectures.txt)
    wanted=()
    for arch in "${architectures[@]}"; do
        wanted+=("g++-$(dpkg-architecture -A "$arch" -qDEB_TARGET_GNU_TYPE)")
        learn "$arch"
    done
    [[ -z $learned ]] || update
    # The architectures of the lists of packages that apt reads: only those that the archive
    # has packages for. ($(ARCHITECTURE) is apt's field, not the shell's.) Where the lists
    # were cleaned away (a root that mmdebstrap made, an image), apt reads them first.
    # shellcheck disable=SC2016
    carriedArchitectures() {
        apt-get indextargets --format '$(ARCHITECTURE)' 'Created-By: Packages' | sort -u |
            tr '\n' ' '
    }
    carried=" $(carriedArchitectures) "
    if [[ -z ${carried// /} && -z $updated ]]; then
        update
        carried=" $(carriedArchitectures) "
    fi
    passed=()
    for arch in "${architectures[@]}"; do
        if [[ $carried == *" $arch "* ]]; then
            wanted+=("libgtest-dev:$arch")
        else
            passed+=("$arch")
        fi
    done
    [[ ${#passed[@]} -eq 0 ]] || echo "install-packages: Debian's archive has no packages for" \
        "${passed[*]}: the cross builds for it build GoogleTest from its sources"
    set -- "${wanted[@]}"
elif [[ $# -eq 0 || $1 == --group ]]; then
    [[ $# -eq 0 ]] || shift
    groups=" $* "
    mapfile -t wanted < <(awk -v groups="$groups" '!/^#/ && NF && (groups == "  " || index(groups, " " $1 " ")) {
                                                        for (i = 2; i <= NF; i++) print $i }' tools/packages.txt)
    for group in "$@"; do
        grep -q "^$group " tools/packages.txt ||
            { echo "install-packages: no group $group in tools/packages.txt" >&2; exit 2; }
    done
    set -- "${wanted[@]}"
fi

missing=()
for package in "$@"; do installed "$package" || missing+=("$package"); done
if [[ ${#missing[@]} -gt 0 ]]; then
    for package in "${missing[@]}"; do
        [[ $package != *:* ]] || learn "${package##*:}"
    done
    update
    quietly apt-get install -y "${missing[@]}"
    echo "install-packages: installed ${missing[*]}"
fi
