#!/usr/bin/env bash
# Runs a command on this project in a minimal root of a named Debian release, as on a fresh
# machine of that release. mmdebstrap makes the root in one call, from the archive that this
# machine's apt uses, with every package of tools/packages.txt, and whatever
# WALKTHROUGHS_ROOT_PACKAGES names besides (more packages, or --cross, what the cross builds
# need, which .ci/run adds), installed by tools/install-packages.sh inside it; the root is kept
# as a tarball in $WALKTHROUGHS_ROOTS (default /var/cache/walkthroughs/roots) for as long as
# those lists and that script stay the same. Each run unpacks it into a folder of its own, so
# that every run starts from the same pristine root and two runs never share one. There
# bubblewrap runs the command as root: a fresh copy of the working tree, without its build
# folders, goes into /src/walkthroughs, what is missing of the project's packages is installed
# and the command runs.
#
# mmdebstrap and bubblewrap work as root, without a user namespace (a chroot may make none,
# and some containers forbid them), each in mount and PID namespaces of its own whose mounts
# reach no other namespace, so no mount of theirs is left on this machine, however they end;
# no link in the root can lead a write out of it: the copy of the tree and everything else
# done to the root is done from inside it. bubblewrap enters the root from a bind of this
# machine's root that chroot has made the root, as it needs a root that is a mount point, which
# a chroot's is not: one way, in a chroot and out of one. Every process the script starts dies
# with it, SIGKILL included (their parent-death signal), and with them everything in their
# namespaces. Each run holds a lock on its folder for as long as any of its processes lives; a
# later run deletes a folder that no process holds, without crossing into another file system
# and only where nothing is mounted under it. SIGINT, SIGTERM and SIGHUP end the run, with a
# line that says so, however the script was started. Needs root, with the capability to mount
# and, in a chroot, a root whose mounts this one shares with no other namespace; it says how
# it makes and enters the root in one line, and in one line why where it cannot.
# Usage: tools/in-debian.sh RELEASE COMMAND...   (RELEASE: bookworm, trixie, unstable, ...)
# e.g.   tools/in-debian.sh trixie bash .ci/run
set -euo pipefail

# A shell started in the background of a script inherits SIGINT ignored, and bash keeps a
# signal ignored on entry ignored, its trap unset: the script starts again with the signals at
# their defaults, once.
if [[ -z ${WALKTHROUGHS_SIGNALS_RESET:-} ]]; then
    WALKTHROUGHS_SIGNALS_RESET=1 exec env --default-signal=INT,TERM,HUP bash "$0" "$@"
fi
unset WALKTHROUGHS_SIGNALS_RESET

# The step inside the root, in bubblewrap: the tree copied in from where it is bound, the
# project's packages installed, then the command.
if [[ ${1:-} == --inside ]]; then
    shift
    [[ ! -f /run/walkthroughs/resolv.conf ]] || cat /run/walkthroughs/resolv.conf >/etc/resolv.conf
    mkdir -p /src/walkthroughs
    tar -C /run/walkthroughs/source --exclude=./build --exclude='./build-*' -cf - . |
        tar -C /src/walkthroughs -xf -
    cd /src/walkthroughs
    # shellcheck disable=SC2086  # package names or --cross, checked by the script on the machine
    { tools/install-packages.sh && tools/install-packages.sh ${WALKTHROUGHS_ROOT_PACKAGES:-}; } \
        >/var/log/walkthroughs-packages.log 2>&1 ||
        { tail -n 30 /var/log/walkthroughs-packages.log; exit 1; }
    exec "$@"
fi

say() { echo "in-debian: $*" >&2; }
[[ $# -ge 2 ]] || { echo "usage: $0 RELEASE COMMAND..." >&2; exit 2; }
release=$1
shift
[[ $release =~ ^[a-z][a-z0-9-]*$ ]] || { say "not a release's name: $release"; exit 2; }
# What to install besides the packages of tools/packages.txt, kept in the cached root with them:
# package names (of another architecture too, NAME:ARCH), or --cross.
packages=${WALKTHROUGHS_ROOT_PACKAGES:-}
name='[a-z0-9][a-z0-9+.-]*(:[a-z0-9-]+)?'
[[ $packages =~ ^$name( $name)*$ || $packages == --cross || -z $packages ]] ||
    { say "not --cross or a list of package names: WALKTHROUGHS_ROOT_PACKAGES=$packages"; exit 2; }
source=$(cd "$(dirname "$0")/.." && pwd)
roots=${WALKTHROUGHS_ROOTS:-/var/cache/walkthroughs/roots}
[[ $(id -u) -eq 0 ]] || { say "making and entering a root takes root"; exit 1; }
"$source/tools/install-packages.sh" --group roots
# Before a root is made: the namespaces this script needs. A mount namespace takes the
# capability to mount, which a container may withhold.
if ! why=$(unshare --mount --propagation unchanged true 2>&1); then
    say "this machine does not let root make a mount namespace (${why//$'\n'/ }), in which" \
        "alone the root's mounts would go with the run; a container needs CAP_SYS_ADMIN for it"
    exit 1
fi
# Each namespace of the script's has every mount a slave of this machine's, so that none of
# its own reaches this machine's, where this shell's root is a mount point, whose propagation
# a namespace may change. A chroot's root is none (no mount of /proc/self/mountinfo is at /):
# there the namespaces keep the chroot's, which must be private, tried below.
chrooted=""
propagation=slave
if ! awk '$5 == "/" { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    chrooted=yes
    propagation=unchanged
fi

mkdir -p "$roots/runs"
# A folder of the roots may be deleted once nothing is mounted under it, in the namespace this
# script sees, read as the kernel writes the paths (a space as \040), and no process of the run
# that made it holds its lock; it is deleted without crossing into another file system.
unmounted() {
    ! awk -v dir="$1" '{ path = $5; gsub(/\\040/, " ", path); gsub(/\\011/, "\t", path)
                         gsub(/\\012/, "\n", path); gsub(/\\134/, "\\", path)
                         if (path == dir || index(path, dir "/") == 1) found = 1 }
                       END { exit !found }' /proc/self/mountinfo
}
unheld() { flock --nonblock "$1" true 2>/dev/null; } # folder: no process of its run holds it
delete() {
    if unmounted "$1"; then
        rm -rf --one-file-system "$1"
    else
        say "$1 still has a mount under it; left as it stands"
    fi
}
# What runs that were killed left; a folder still held is a run's that goes on.
for left in "$roots/runs"/*; do
    [[ -e $left ]] && unheld "$left" && delete "$left"
done

run=$(mktemp -d "$roots/runs/run.XXXXXX")
# The run's lock: held by this script and every process it starts, which inherit it.
exec {lock}<"$run"
flock --nonblock "$lock"
children=()
# shellcheck disable=SC2317,SC2329  # run by the traps (each ShellCheck's code for it)
finish() {
    local status=$?
    [[ -z ${stopped:-} ]] || say "stopped by SIG$stopped: the command in the $release root is" \
        "ended, and its folder deleted"
    for child in "${children[@]}"; do kill -KILL "$child" 2>/dev/null || true; done
    for child in "${children[@]}"; do wait "$child" 2>/dev/null || true; done
    exec {lock}<&-
    # The processes of bubblewrap's PID namespace end a moment after its first one.
    if flock --wait 10 "$run" true 2>/dev/null; then
        delete "$run"
    else
        say "$run is still held by a process of this run; a later run deletes it"
    fi
    exit "$status"
}
trap finish EXIT
for signal in INT TERM HUP; do
    # shellcheck disable=SC2064  # the signal's name, now
    trap "stopped=$signal; exit $((128 + $(kill -l "$signal")))" "$signal"
done
# A step of the run, started so that it dies with this script, and awaited so that the traps
# can run meanwhile.
dying() { # command...
    local status=0
    setpriv --pdeathsig KILL "$@" &
    children+=($!)
    wait "$!" || status=$?
    return "$status"
}
# A command in a mount namespace of its own, in which this machine's root is bound again at
# the run's host/ and made the root by chroot: the same paths, and a root that is a mount
# point, which bubblewrap needs, and mmdebstrap for its chrooted hooks (pivot_root). The bind
# goes with the namespace.
mkdir "$run/host"
# shellcheck disable=SC2016  # the shell's own arguments, expanded where it runs
entered=(unshare --mount --propagation "$propagation"
    bash -c 'mount --rbind / "$1/host" && exec chroot "$1/host" "${@:2}"' entering "$run")
if [[ -n $chrooted ]]; then
    # Whether a mount made in a namespace of the script's reaches this one, and so the
    # chroot's other namespaces: a bind tried in one that ends at once.
    mkdir "$run/probe"
    unshare --mount --propagation unchanged mount --bind "$run/probe" "$run/probe"
    if ! unmounted "$run/probe"; then
        umount "$run/probe"
        say "this shell runs in a chroot whose mounts are shared with other namespaces, where" \
            "the root's would reach them; enter the chroot in a mount namespace of its own" \
            "(unshare --mount), or run this script outside"
        exit 1
    fi
    rmdir "$run/probe"
fi
if ! why=$(dying "${entered[@]}" bwrap --ro-bind / / --unshare-pid --proc /proc true 2>&1); then
    say "this machine does not let bubblewrap make the mount and PID namespaces that keep" \
        "the root's mounts and processes to the run (${why//$'\n'/ })"
    exit 1
fi
if [[ -n $chrooted ]]; then
    say "this shell runs in a chroot, where no user namespace can be made: the $release root" \
        "is made by mmdebstrap and entered by bubblewrap as root, in mount and PID namespaces" \
        "of their own, whose mounts reach no other"
else
    say "the $release root is made by mmdebstrap and entered by bubblewrap as root, in mount" \
        "and PID namespaces of their own, whose mounts reach no other"
fi

# The root with the project's packages installed: made once for each list of them
# (tools/packages.txt, and WALKTHROUGHS_ROOT_PACKAGES, with the architectures that --cross
# reads), and for each way of installing them (tools/install-packages.sh), and kept only when
# whole.
key=$({ cat "$source/tools/packages.txt" "$source/tools/install-packages.sh"; echo "$packages"
    [[ $packages != --cross ]] || cat "$source/toolchains/architectures.txt"; } |
    sha256sum | cut -c1-16)
provisioned=$roots/$release-packages-$key.tar
if [[ ! -f $provisioned ]]; then
    # The archive this machine's apt takes Debian from.
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v security | head -n 1 || true)
    [[ -n $mirror ]] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' \
        /etc/apt/sources.list 2>/dev/null || true)
    mirror=${mirror:-http://deb.debian.org/debian}
    # And its checks of the Release file's dates, as this machine's apt has them set, which
    # the root's apt keeps: a mirror that serves an archive as it was on a day lets them off.
    dates=()
    while IFS= read -r option; do
        [[ -z $option ]] || dates+=(--aptopt="${option%%=*} \"${option#*=}\"")
    done < <(apt-config dump --format '%f=%v%n' Acquire::Check-Valid-Until Acquire::Check-Date)
    besides=$packages
    [[ $besides != --cross ]] || besides="what the cross builds need"
    say "making a $release root from $mirror with the packages of" \
        "tools/packages.txt${besides:+ and $besides}, kept in $provisioned"
    # What installs the packages named besides, copied in and removed after.
    mkdir -p "$run/provision/tools" "$run/provision/toolchains"
    cp "$source/tools/install-packages.sh" "$source/tools/packages.txt" "$run/provision/tools/"
    cp "$source/toolchains/architectures.txt" "$run/provision/toolchains/"
    chmod -R a+rX "$run/provision"
    mapfile -t included < <(awk '!/^#/ { for (i = 2; i <= NF; i++) if (!seen[$i]++) print $i }' \
        "$source/tools/packages.txt")
    hooks=()
    if [[ -n $packages ]]; then
        # mmdebstrap runs as root of this machine: the folder goes in by its copy-in, which
        # resolves the path inside the root, as a link there would lead (the folder quoted, as
        # its hooks split their words as a shell does), and is removed from inside the root.
        hooks=(--customize-hook="copy-in $(printf %q "$run/provision") /opt"
            --chrooted-customize-hook="/opt/provision/tools/install-packages.sh $packages"
            --chrooted-customize-hook='rm -rf /opt/provision')
    fi
    # mmdebstrap's helpers live in namespaces of their own, beyond the parent-death signal: in
    # a PID namespace of ours, they end with its first process, which ends with the script.
    # dpkg without fsync, through eatmydata's hooks, which mmdebstrap ships, and which take
    # it out of the root again at the end: nothing of a root half made is kept, so nothing
    # needs to reach the disk before the tarball is written. The tarball is unpacked for this
    # run as it is written, each process of the pipe dying with the one that runs it.
    mkdir "$run/root"
    # shellcheck disable=SC2016  # the pipe's own arguments, expanded where it runs
    if ! dying bash -c 'set -o pipefail
        setpriv --pdeathsig KILL unshare --pid --fork --kill-child "${@:3}" 2>"$1/mmdebstrap.log" |
            setpriv --pdeathsig KILL tee "$1/root.tar" |
            setpriv --pdeathsig KILL tar -C "$1/root" --numeric-owner --xattrs -x' unpacking "$run" - \
        "${entered[@]}" mmdebstrap --mode=unshare --variant=minbase \
        --format=tar --include="ca-certificates,$(IFS=,; echo "${included[*]}")" "${dates[@]}" "${hooks[@]}" \
        --hook-dir=/usr/share/mmdebstrap/hooks/eatmydata "$release" - "$mirror"; then
        tail -n 30 "$run/mmdebstrap.log"
        say "mmdebstrap, or the unpacking of what it made, failed; its log above"
        exit 1
    fi
    mv "$run/root.tar" "$provisioned"
else
    mkdir "$run/root"
    dying tar -C "$run/root" --numeric-owner --xattrs -xf "$provisioned"
fi
# Each use keeps a cached root; one that no run has used for a month goes.
touch "$provisioned"
find "$roots" -maxdepth 1 -name "$release-packages-*.tar" -mtime +30 -delete

say "$release: $*"
# As root, with every capability, in the root, with the machine's devices that the tests use
# (a fresh /dev of its own, its terminals and /dev/full among them, and a /dev/shm that every
# user may write, as faketime's semaphores need), this PID namespace's
# processes in /proc, and the tree and the machine's resolver bound read-only where the step
# inside reads them. It ends when this script does.
dying "${entered[@]}" bwrap --bind "$run/root" / --dev /dev --perms 1777 --tmpfs /dev/shm --proc /proc \
    --ro-bind /sys /sys --perms 1777 --tmpfs /tmp \
    --ro-bind "$source" /run/walkthroughs/source \
    --ro-bind-try /etc/resolv.conf /run/walkthroughs/resolv.conf \
    --unshare-pid --unshare-ipc --unshare-uts --die-with-parent --new-session --cap-add ALL \
    --clearenv --setenv PATH /usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin --setenv HOME /root \
    --setenv LANG C.UTF-8 --setenv TERM "${TERM:-dumb}" --setenv CI "${CI:-}" \
    --setenv WALKTHROUGHS_IN_DEBIAN 1 --setenv WALKTHROUGHS_ROOT_PACKAGES "$packages" \
    --setenv DEBIAN_FRONTEND noninteractive \
    bash /run/walkthroughs/source/tools/in-debian.sh --inside "$@"
