#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet (apt-get update first,
# once), or, with no name, every package of tools/packages.txt. Needs root where one is missing.
# Usage: tools/install-packages.sh [PACKAGE...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -eq 0 ]]; then
    mapfile -t wanted < <(awk '!/^#/ { for (i = 2; i <= NF; i++) print $i }' tools/packages.txt)
    set -- "${wanted[@]}"
fi
missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "installing: ${missing[*]}"
    apt-get update
    apt-get install -y "${missing[@]}"
fi
