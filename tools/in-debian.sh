#!/usr/bin/env bash
# Runs a command on this project in a minimal root of a named Debian release, as on a fresh
# machine of that release: the root is made with debootstrap from the archive that this
# machine's apt uses, and kept for the next run in $WALKTHROUGHS_ROOTS (default
# /var/cache/walkthroughs/roots); each run gets a fresh copy of the working tree, without its
# build folders, in /src/walkthroughs, where every package of tools/packages.txt is installed
# (tools/install-packages.sh) before the command runs; .ci/run adds the cross compilers. Its
# mounts live in a mount namespace of their own, so they go when it ends, however it ends.
# Needs root.
# Usage: tools/in-debian.sh RELEASE COMMAND...   (RELEASE: bookworm, trixie, unstable, ...)
# e.g.   tools/in-debian.sh trixie bash .ci/run
set -euo pipefail

# The two steps inside: this script again, in the mount namespace, and then in the root.
case ${1:-} in
--mounted) # root command...: makes the mounts a build and its tests need, and enters the root
    target=$2
    shift 2
    mount -t proc proc "$target/proc"
    mount --rbind /sys "$target/sys"
    mount --rbind /dev "$target/dev" # devices, terminals (/dev/pts) and a tmpfs /dev/shm
    mount -t tmpfs tmpfs "$target/tmp"
    exec chroot "$target" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" WALKTHROUGHS_IN_DEBIAN=1 \
        DEBIAN_FRONTEND=noninteractive bash /src/walkthroughs/tools/in-debian.sh --inside "$@"
    ;;
--inside) # command...: installs what is missing of the project's packages, and runs it
    shift
    cd /src/walkthroughs
    tools/install-packages.sh >/var/log/walkthroughs-packages.log 2>&1 ||
        { tail -n 30 /var/log/walkthroughs-packages.log; exit 1; }
    exec "$@"
    ;;
esac

[[ $# -ge 2 ]] || { echo "usage: $0 RELEASE COMMAND..." >&2; exit 2; }
release=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
roots=${WALKTHROUGHS_ROOTS:-/var/cache/walkthroughs/roots}
target=$roots/$release
[[ $(id -u) -eq 0 ]] || { echo "$0: making and entering a root takes root" >&2; exit 1; }

# The archive this machine's apt takes Debian from.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -v security | head -n 1 || true)
[[ -n $mirror ]] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' \
    /etc/apt/sources.list 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

if [[ ! -x $target/usr/bin/apt-get ]]; then
    "$root/tools/install-packages.sh" debootstrap
    echo "in-debian: making a $release root in $target from $mirror"
    rm -rf "$target.partial"
    mkdir -p "$roots"
    debootstrap --variant=minbase --include=ca-certificates "$release" "$target.partial" \
        "$mirror" >"$roots/$release.log" 2>&1 || {
        tail -n 30 "$roots/$release.log"
        echo "in-debian: debootstrap failed; its log: $roots/$release.log" >&2
        exit 1
    }
    mv "$target.partial" "$target"
fi
cp /etc/resolv.conf "$target/etc/resolv.conf"

# A fresh copy of the working tree, git metadata included, build folders left out.
rm -rf "$target/src/walkthroughs"
mkdir -p "$target/src/walkthroughs"
tar -C "$root" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$target/src/walkthroughs" -xf -

echo "in-debian: $release: $*"
# In a mount namespace of its own, whose mounts end with the command.
unshare --mount --propagation private -- bash "$root/tools/in-debian.sh" --mounted "$target" "$@"
