#!/usr/bin/env bash
# Runs a command on this project in a minimal root of a named Debian release, as on a fresh
# machine of that release. The release's root is made once with debootstrap, from the archive
# that this machine's apt uses, and kept as a tarball in $WALKTHROUGHS_ROOTS (default
# /var/cache/walkthroughs/roots), and beside it once more with every package of
# tools/packages.txt installed, for as long as that list stays the same. Each run unpacks the
# latter into a folder of its own, so that every run starts from the same pristine root, two
# runs never share one, and a run killed at any point cannot break the next. There a fresh copy
# of the working tree, without its build folders, goes into /src/walkthroughs, what is missing
# of the project's packages is installed (tools/install-packages.sh, and whatever
# WALKTHROUGHS_ROOT_PACKAGES names besides: more packages, or --cross, what the cross builds
# need, which .ci/run adds) and the command runs.
#
# What the script does to the root, it does from inside it (through chroot), so that no link in
# it can lead a write out of it. Its mounts, debootstrap's among them, live in a mount
# namespace of their own, and the command in a PID namespace of its own: when the script ends,
# however it ends, they go, and a signal to the script ends the command; killed outright
# (SIGKILL), the script takes its unshare with it (setpriv --pdeathsig), and unshare the
# namespace (--kill-child), whose first process ending ends every other. The run's folder is
# then deleted, and a later run deletes what a killed one left. Needs root, and a machine where
# it can make namespaces (not inside a chroot); it says so in one line where it cannot.
# Usage: tools/in-debian.sh RELEASE COMMAND...   (RELEASE: bookworm, trixie, unstable, ...)
# e.g.   tools/in-debian.sh trixie bash .ci/run
set -euo pipefail

# The steps inside the namespaces: this script again, and then in the root.
case ${1:-} in
--debootstrap) # release folder mirror log: makes a root there
    shift
    exec debootstrap --variant=minbase --include=ca-certificates "$1" "$2" "$3" >"$4" 2>&1
    ;;
--mounted) # source root command...: makes the mounts a build and its tests need, copies the
    #        source tree in, and enters the root
    source=$2
    target=$3
    shift 3
    for place in proc sys dev tmp; do
        # The root was unpacked by this run from its own tarball; each of these is a folder.
        [[ -d $target/$place && ! -L $target/$place ]] ||
            { echo "in-debian: $target/$place is not a folder" >&2; exit 1; }
    done
    mount -t proc proc "$target/proc" # this PID namespace's processes
    mount --rbind /sys "$target/sys"
    mount --rbind /dev "$target/dev" # devices, terminals (/dev/pts) and a tmpfs /dev/shm
    mount -t tmpfs tmpfs "$target/tmp"
    inside() { chroot "$target" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin "$@"; }
    inside sh -c 'cat >/etc/resolv.conf' </etc/resolv.conf
    inside mkdir -p /src/walkthroughs
    tar -C "$source" --exclude=./build --exclude='./build-*' -cf - . |
        inside tar -C /src/walkthroughs -xf -
    exec chroot "$target" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" WALKTHROUGHS_IN_DEBIAN=1 \
        WALKTHROUGHS_ROOT_PACKAGES="${WALKTHROUGHS_ROOT_PACKAGES:-}" \
        DEBIAN_FRONTEND=noninteractive bash /src/walkthroughs/tools/in-debian.sh --inside "$@"
    ;;
--inside) # command...: installs the project's packages and those named besides, and runs it
    shift
    cd /src/walkthroughs
    # shellcheck disable=SC2086  # package names or --cross, checked by the script on the machine
    { tools/install-packages.sh && tools/install-packages.sh ${WALKTHROUGHS_ROOT_PACKAGES:-}; } \
        >/var/log/walkthroughs-packages.log 2>&1 ||
        { tail -n 30 /var/log/walkthroughs-packages.log; exit 1; }
    exec "$@"
    ;;
esac

[[ $# -ge 2 ]] || { echo "usage: $0 RELEASE COMMAND..." >&2; exit 2; }
release=$1
shift
[[ $release =~ ^[a-z][a-z0-9-]*$ ]] || { echo "$0: not a release's name: $release" >&2; exit 2; }
# What to install besides the packages of tools/packages.txt, kept in the cached root with them:
# package names (of another architecture too, NAME:ARCH), or --cross.
packages=${WALKTHROUGHS_ROOT_PACKAGES:-}
name='[a-z0-9][a-z0-9+.-]*(:[a-z0-9-]+)?'
[[ $packages =~ ^$name( $name)*$ || $packages == --cross || -z $packages ]] ||
    { echo "$0: not --cross or a list of package names: WALKTHROUGHS_ROOT_PACKAGES=$packages" >&2; exit 2; }
source=$(cd "$(dirname "$0")/.." && pwd)
roots=${WALKTHROUGHS_ROOTS:-/var/cache/walkthroughs/roots}
[[ $(id -u) -eq 0 ]] || { echo "$0: making and entering a root takes root" >&2; exit 1; }
# Before anything is made or mounted: the namespaces this script needs. Inside a chroot, or a
# container that forbids them, they cannot be made.
# (Where the first process's root cannot be read, the probe of unshare tells.)
if init=$(stat -c %d:%i /proc/1/root/. 2>/dev/null) && [[ $init != "$(stat -c %d:%i /)" ]]; then
    echo "$0: this shell runs inside a chroot, where the mount namespace that keeps the" \
        "root's mounts off this machine cannot be made; run it outside" >&2
    exit 1
fi
if ! why=$(unshare --mount --propagation private --pid --fork true 2>&1); then
    echo "$0: this machine (or the chroot this runs in) does not let this script make the" \
        "mount and PID namespaces that keep the root's mounts and processes to the run" \
        "(${why//$'\n'/ })" >&2
    exit 1
fi

mkdir -p "$roots/runs"
# A folder of the roots may be deleted once nothing is mounted under it, in any namespace
# this one sees, and the run that made it has ended; it is deleted without crossing into
# another file system.
unmounted() { ! awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { found = 1 }
                                 END { exit !found }' /proc/self/mountinfo; }
delete() {
    if unmounted "$1"; then
        rm -rf --one-file-system "$1"
    else
        echo "in-debian: $1 still has a mount under it; left as it stands" >&2
    fi
}
# What runs that were killed left: each folder of runs/ is named after its run's process.
for left in "$roots/runs"/*; do
    [[ -e $left ]] || continue
    owner=${left##*/}
    owner=${owner%%.*}
    if ! [[ $owner =~ ^[0-9]+$ ]] || ! kill -0 "$owner" 2>/dev/null; then
        delete "$left"
    fi
done

run=$(mktemp -d "$roots/runs/$$.XXXXXX")
child=""
# shellcheck disable=SC2317,SC2329  # run by the EXIT trap (each ShellCheck's code for it)
finish() {
    status=$?
    if [[ -n $child ]]; then
        # unshare passes no signal on, and ignores SIGTERM; its child is the first process of
        # the PID namespace, and when that ends, the kernel ends every process in it.
        pkill -KILL -P "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    delete "$run"
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# This script again, with a step of its own (--debootstrap, --mounted), in the namespaces.
inNamespaces() { # step argument...
    local status=0
    setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child -- \
        bash "$source/tools/in-debian.sh" "$@" & child=$!
    wait "$child" || status=$?
    child=""
    return "$status"
}

# The pristine root: made once, in a folder of this run, and kept only when whole.
tarball=$roots/$release.tar
if [[ ! -f $tarball ]]; then
    "$source/tools/install-packages.sh" debootstrap
    # The archive this machine's apt takes Debian from.
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v security | head -n 1 || true)
    [[ -n $mirror ]] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' \
        /etc/apt/sources.list 2>/dev/null || true)
    mirror=${mirror:-http://deb.debian.org/debian}
    echo "in-debian: making a $release root from $mirror, kept in $tarball"
    if ! inNamespaces --debootstrap "$release" "$run/made" "$mirror" "$run/debootstrap.log"; then
        tail -n 30 "$run/debootstrap.log"
        echo "in-debian: debootstrap failed; its log above" >&2
        exit 1
    fi
    tar -C "$run/made" --numeric-owner --xattrs -cf "$run/root.tar" .
    mv "$run/root.tar" "$tarball"
    delete "$run/made"
fi
# In a root of this run's, in the namespaces: the source tree copied in, the project's
# packages installed, then the command.
inRoot() { inNamespaces --mounted "$source" "$@"; } # root command...

# The pristine root with the project's packages installed: made once for each list of them
# (tools/packages.txt, and WALKTHROUGHS_ROOT_PACKAGES, with the architectures that --cross
# reads), and for each way of installing them (tools/install-packages.sh), from the pristine
# root, and kept only when whole. A run then installs only what its command adds.
key=$({ cat "$source/tools/packages.txt" "$source/tools/install-packages.sh"; echo "$packages"
    [[ $packages != --cross ]] || cat "$source/toolchains/architectures.txt"; } |
    sha256sum | cut -c1-16)
provisioned=$roots/$release-packages-$key.tar
if [[ ! -f $provisioned ]]; then
    besides=$packages
    [[ $besides != --cross ]] || besides="what the cross builds need"
    echo "in-debian: installing the packages of tools/packages.txt${besides:+ and $besides}" \
        "into a $release root, kept in $provisioned"
    mkdir "$run/provision"
    tar -C "$run/provision" --numeric-owner --xattrs -xf "$tarball"
    inRoot "$run/provision" apt-get clean
    unmounted "$run/provision" || { echo "in-debian: a mount is left in $run/provision" >&2; exit 1; }
    tar -C "$run/provision" --numeric-owner --xattrs --exclude=./src/walkthroughs \
        -cf "$run/provisioned.tar" .
    mv "$run/provisioned.tar" "$provisioned"
    delete "$run/provision"
fi
# Each use keeps a cached root; one that no run has used for a month goes.
touch "$provisioned"
find "$roots" -maxdepth 1 -name "$release-packages-*.tar" -mtime +30 -delete
mkdir "$run/root"
tar -C "$run/root" --numeric-owner --xattrs -xf "$provisioned"

echo "in-debian: $release: $*"
inRoot "$run/root" "$@"
