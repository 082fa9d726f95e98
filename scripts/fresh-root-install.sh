#!/usr/bin/env bash
# Installs a Brindlewick package into a fresh Debian 12 root, as a new user
# of the package would get it, and checks it there:
#
#   1. debootstrap makes a minimal Debian 12 (bookworm) root, from the
#      Debian mirror that this machine's apt sources name;
#   2. `apt-get install ./brindlewick_*.deb` installs the package and what
#      it depends on (and recommends), nothing else;
#   3. the installed program, started as the desktop entry starts it
#      (`brindlewick` from the PATH), shows the course on an X server of this
#      machine (Xvfb, whose socket the root sees), until the course's main
#      movie says it is ready (the log line READY_TEXT, by default the
#      sample course's "trace: sample course ready");
#   4. `apt-get purge brindlewick` removes the package, and none of the files
#      it installed is left.
#
# Usage, as root (needs debootstrap, Xvfb, the network to the Debian mirror
# and a few minutes; not part of ./test):
#
#   scripts/fresh-root-install.sh build/brindlewick_0.1_amd64.deb [ROOT]
#
# ROOT (default: a new folder under /var/tmp) is removed at the end unless
# KEEP_ROOT=1 is set. Exit status 0 when every step passed.
set -euo pipefail

say() { printf '==> %s\n' "$*"; }
fail() { printf 'fresh-root-install: %s\n' "$*" >&2; exit 1; }

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 PACKAGE.deb [ROOT]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
package=$(realpath "$1")
[ -f "$package" ] || fail "no package at $1"
for tool in debootstrap Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (apt-get install debootstrap xvfb)"
done

# The mirror this machine installs Debian's packages from.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | grep -v security | head -n 1 || true)
if [ -z "$mirror" ]; then
    mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$mirror" ] || fail "cannot find the Debian mirror in /etc/apt/sources.list or sources.list.d/debian.sources"

root=${2:-$(mktemp -d /var/tmp/brindlewick-root.XXXXXX)}
mkdir -p "$root"
root=$(realpath "$root")
mounts=()
xvfb=""
app=""

cleanup() {
    if [ -n "$app" ]; then kill -TERM -- "-$app" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    local index
    for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
        umount -l "${mounts[index]}" 2>/dev/null || true
    done
    if [ "${KEEP_ROOT:-0}" != 1 ]; then
        rm -rf --one-file-system "$root"
    else
        say "kept the root in $root"
    fi
}
trap cleanup EXIT

bind() {
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounts+=("$root$2")
}

say "making a Debian 12 root in $root (from $mirror)"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
    || { tail -n 20 "$root.debootstrap.log" >&2; fail "debootstrap failed (log: $root.debootstrap.log)"; }
rm -f "$root.debootstrap.log"

mount -t proc proc "$root/proc"; mounts+=("$root/proc")
mount -t sysfs sys "$root/sys"; mounts+=("$root/sys")
bind /dev /dev
bind /dev/pts /dev/pts
mount -t tmpfs shm "$root/dev/shm"; mounts+=("$root/dev/shm")
cp /etc/resolv.conf "$root/etc/resolv.conf"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

say "installing $(basename "$package") with apt-get"
cp "$package" "$root/tmp/"
in_root apt-get update -q
in_root apt-get install -y -q "./tmp/$(basename "$package")"
in_root dpkg-query -L brindlewick >"$root/tmp/brindlewick.files"
for path in /usr/bin/brindlewick /usr/share/applications/org.brindlewick.Brindlewick.desktop \
            /usr/share/icons/hicolor/48x48/apps/org.brindlewick.Brindlewick.png; do
    [ -e "$root$path" ] || fail "the package did not install $path"
done

say "starting the installed program on Xvfb"
display_file=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
display=$(tr -d '\n' <"$display_file")
rm -f "$display_file"
[ -n "$display" ] || fail "Xvfb did not report a display"
bind /tmp/.X11-unix /tmp/.X11-unix

mkdir -p "$root/tmp/runtime"
chmod 700 "$root/tmp/runtime"
log="$root/tmp/brindlewick.log"
setsid chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY=":$display" GDK_BACKEND=x11 \
    XDG_RUNTIME_DIR=/tmp/runtime NO_AT_BRIDGE=1 brindlewick >"$log" 2>&1 &
app=$!
ready_text=${READY_TEXT:-trace: sample course ready}
ready=""
for _ in $(seq 1200); do
    if grep -qF "$ready_text" "$log"; then ready=1; break; fi
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$ready" ]; then
    cat "$log" >&2
    fail "the installed program did not show the course"
fi
say "the course shows: $(grep -m 1 -F "$ready_text" "$log")"
kill -TERM -- "-$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""

say "removing the package"
in_root apt-get purge -y -q brindlewick
left=()
while IFS= read -r path; do
    [ -d "$root$path" ] && [ ! -L "$root$path" ] && continue
    if [ -e "$root$path" ] || [ -L "$root$path" ]; then left+=("$path"); fi
done <"$root/tmp/brindlewick.files"
[ -e "$root/usr/lib/brindlewick" ] && left+=(/usr/lib/brindlewick)
[ ${#left[@]} -eq 0 ] || fail "removing the package left: ${left[*]}"

say "installed, started and removed cleanly"
