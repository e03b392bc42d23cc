#!/usr/bin/env bash
# Makes the Debian package from the build tree, checks it with lintian and
# installs it with apt into a fresh Debian 12 that has no compiler and no Qt
# development packages (a debootstrap --variant=minbase chroot). There both
# programs run as a user runs them: their images must equal the build
# tree's bit for bit, the manual pages and the shell completion must be
# found, and the window must open. Then apt-get remove must take every file
# of the package away.
#
# Usage: e2e_package.sh BUILD_DIR
# Exits 77 (skipped) where no such system can be made: not root, no
# debootstrap or dpkg-dev, or no network to Debian's mirror. The minimal
# system and the packages downloaded for it are kept in
# BUILD_DIR/package-test-cache, so that a second run downloads little.
set -euo pipefail

build=$(cd "$1" && pwd)
suite=bookworm
cache=$build/package-test-cache
work=$build/package-test
root=$work/root
cli=$build/src/cli/morvex-cli
app=$build/src/app/morvex

SECONDS=0
step() { echo "[${SECONDS}s] $*"; }
skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "making and entering a Debian system (debootstrap, chroot) needs root"
for tool in debootstrap:debootstrap wget:wget cpack:cmake dpkg-shlibdeps:dpkg-dev lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null ||
        skip "${tool%%:*} is missing: install ${tool#*:} (scripts/setup.sh lists the package test's packages)"
done

# The Debian suites that apt on this machine reads, as "URI SUITE" lines,
# from sources.list and from the deb822 .sources files.
apt_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" { print $2, $3 }'
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'function flush() {
                 if (types ~ /(^| )deb( |$)/)
                     for (u = 1; u <= nu; ++u) for (s = 1; s <= ns; ++s) print uri[u], suite[s]
                 types = ""; nu = ns = 0
             }
             /^[ \t]*#/ { next }
             /^[ \t]*$/ { flush(); next }
             tolower($1) == "types:" { $1 = ""; types = $0 }
             tolower($1) == "uris:" { for (i = 2; i <= NF; ++i) uri[++nu] = $i }
             tolower($1) == "suites:" { for (i = 2; i <= NF; ++i) suite[++ns] = $i }
             END { flush() }' "$file"
    done
}
sources=$(apt_sources | awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | sort -u)
mirror=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$sources")
if [ -z "$mirror" ]; then
    mirror=http://deb.debian.org/debian
    sources="$mirror $suite"
fi
# A mirror over https needs the certificates, which a minimal system lacks.
include=()
tarball=$cache/$suite-minbase.tgz
if grep -q '^https:' <<<"$sources"; then
    include=(--include=ca-certificates)
    tarball=$cache/$suite-minbase-https.tgz
fi
wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/$suite/InRelease" ||
    skip "no network to Debian's mirror $mirror"

# The system lives on a tmpfs of its own: dpkg syncs every file it writes,
# which costs minutes on a disk and nothing in memory. debootstrap mounts
# /proc and /sys in it while it installs, and may leave them if killed.
mounts_in_root() {
    awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts
}
unmount_all() {
    local mount
    while read -r mount; do
        umount -l "$mount" || true
    done < <(mounts_in_root | sort -r)
    [ -z "$(mounts_in_root)" ]
}

# Whatever happens: stop the window and its X server, unmount what is
# mounted in the system, and remove it, never across a mount that is left.
window_pid=
xvfb_pid=
cleanup() {
    local status=$?
    set +e
    local pid
    for pid in "$window_pid" "$xvfb_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    if [ -d "$root" ]; then
        if unmount_all; then
            rm -rf --one-file-system "$root"
        else
            echo "Left $root in place: something is still mounted in it" >&2
        fi
    fi
    exit "$status"
}
trap cleanup EXIT
# ctest ends a test that runs too long with a signal: clean up then too.
trap 'exit 143' TERM INT HUP

# An X display number that no server uses, here or in the system: the
# chroot shares this machine's abstract sockets, where X servers listen.
free_display() {
    local number
    for ((number = 170; number < 230; ++number)); do
        if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "$root/tmp/.X$number-lock" ] &&
            ! grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix; then
            echo "$number"
            return
        fi
    done
    fail "no free X display number from 170 to 229"
}

[ ! -d "$root" ] || unmount_all || fail "$root holds mounts left from an earlier run"
rm -rf --one-file-system "$work"
mkdir -p "$work/deb" "$work/host" "$cache/archives"

step "Making the package"
cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not make the package"; }
debs=("$work"/deb/morvex_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single morvex_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

step "Checking the package with lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian finds errors in the package"

# A minimal Debian: essential packages and apt, no compiler, no Qt. The
# downloaded packages are kept as debootstrap's tarball.
if [ ! -s "$tarball" ]; then
    step "Downloading a minimal $suite from $mirror"
    rm -rf --one-file-system "$work/tarball"
    debootstrap --variant=minbase "${include[@]}" --make-tarball="$tarball.part" "$suite" "$work/tarball" "$mirror" \
        >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log"; fail "debootstrap could not download $suite"; }
    mv "$tarball.part" "$tarball"
fi
step "Installing the minimal $suite"
mkdir "$root"
mount -t tmpfs -o size=3G,mode=755 morvex-package-test "$root" ||
    echo "No tmpfs could be mounted: the system goes on the disk, which takes longer"
debootstrap --variant=minbase "${include[@]}" --unpack-tarball="$tarball" "$suite" "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log"; fail "debootstrap could not install $suite"; }
awk '{ print "deb", $1, $2, "main" }' <<<"$sources" >"$root/etc/apt/sources.list"

# Commands in the system see none of this machine's environment but a proxy.
in_root_command=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
                 LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
[ -z "${http_proxy:-}" ] || in_root_command+=("http_proxy=$http_proxy")
[ -z "${https_proxy:-}" ] || in_root_command+=("https_proxy=$https_proxy")
in_root() { "${in_root_command[@]}" "$@"; }

# Morvex alone first, without Recommends, so that the checks up to the
# window show its own Depends to be enough; then the tools of the other
# checks. The packages apt downloads are kept for the next run.
in_root apt-get update -qq || fail "apt-get update failed in the $suite system"
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
step "Installing $(basename "$deb") with apt-get"
mkdir -m 755 "$root/tmp/package"
install -m 644 "$deb" "$root/tmp/package/"
in_root sh -c "cd /tmp/package && apt-get install -y -qq --no-install-recommends ./$(basename "$deb")" \
    >"$work/apt-morvex.log" 2>&1 || { tail -n 30 "$work/apt-morvex.log"; fail "apt-get could not install the package"; }
development=$(in_root dpkg-query -W -f '${Package}\n' |
    grep -E '^(gcc|g\+\+|cpp|clang)(-[0-9]+)?$|-dev$' || true)
[ -z "$development" ] || fail "the $suite system has development packages: $development"
in_root dpkg -L morvex >"$work/files" || fail "dpkg does not list the package's files"

step "Running the programs"
expect_same() { # WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: expected \"$2\", got \"$3\""
}
expect_same "morvex-cli --version" "$("$cli" --version)" "$(in_root morvex-cli --version)"
expect_same "morvex --version" "$("$app" --version)" "$(in_root morvex --version)"

# The same images from the installed programs as from the build tree.
synth=(synth --seed 7 --size 320x240 --points 300 --radius 40 --distortion scratches
       --count-x 4 --count-y 4 --quiet)
mkdir -m 777 "$root/tmp/run"
"$cli" "${synth[@]}" --output "$work/host/output.png" --final "$work/host/final.png" ||
    fail "morvex-cli synth failed in the build tree"
in_root morvex-cli "${synth[@]}" --output /tmp/run/output.png --final /tmp/run/final.png ||
    fail "morvex-cli synth failed in the $suite system"
repair=(repair --distortion grid --count-x 6 --count-y 3 --seed 11 --quiet)
"$cli" "${repair[@]}" "$work/host/output.png" --final "$work/host/repaired.png" ||
    fail "morvex-cli repair failed in the build tree"
in_root morvex-cli "${repair[@]}" /tmp/run/output.png --final /tmp/run/repaired.png ||
    fail "morvex-cli repair failed in the $suite system"
for image in output final repaired; do
    cmp "$work/host/$image.png" "$root/tmp/run/$image.png" ||
        fail "$image.png of the installed morvex-cli differs from the build tree's"
done

# The window opens on the system's own Qt and X libraries, on an X server of
# this machine: the chroot shares its abstract sockets, where X servers
# listen. Xvfb names its display once it takes connections.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    step "Opening the window"
    mkfifo "$work/display"
    Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    read -r -t 60 display <"$work/display" || { cat "$work/xvfb.log"; fail "Xvfb named no display"; }
    # chroot and env replace themselves with morvex: $! is the window's.
    # Its settings go to /tmp: they are the user's, not the package's.
    "${in_root_command[@]}" DISPLAY=":$display" XDG_CONFIG_HOME=/tmp/run/config morvex \
        >"$work/window.log" 2>&1 &
    window_pid=$!
    window=$(DISPLAY=:$display timeout 120 xdotool search --sync --onlyvisible --name 'Morvex v' | head -n 1)
    [ -n "$window" ] || { cat "$work/window.log"; fail "the installed morvex opened no window"; }
    expect_same "the window's process" "$window_pid" "$(DISPLAY=:$display xdotool getwindowpid "$window")"
    kill "$window_pid"
    wait "$window_pid" || true
    window_pid=
    kill "$xvfb_pid"
    wait "$xvfb_pid" || true
    xvfb_pid=
else
    echo "Not opening the window: Xvfb or xdotool is missing (scripts/setup.sh installs them)"
fi

# xvfb-run (xvfb, xauth), man (man-db) and bash-completion for the rest.
# man-db's index is left alone: man finds pages without it, and rebuilding
# it at every install takes long.
step "Installing the tools of the other checks"
echo "man-db man-db/auto-update boolean false" | in_root debconf-set-selections
in_root apt-get install -y -qq --no-install-recommends xvfb xauth man-db bash-completion \
    >"$work/apt-tools.log" 2>&1 || { tail -n 30 "$work/apt-tools.log"; fail "the tools could not be installed"; }
cp -u "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true

step "Asking for help, the manual pages and the completion"
expect_same "xvfb-run morvex --help" "$("$app" --help | sed "1s|$app|morvex|")" \
    "$(in_root xvfb-run -n "$(free_display)" morvex --help)"
for page in morvex morvex-cli; do
    expect_same "man -w $page" "/usr/share/man/man1/$page.1.gz" "$(in_root man -w "$page")"
done
in_root env MANPAGER=cat MAN_DISABLE_SECCOMP=1 COLUMNS=80 man morvex-cli 2>/dev/null | grep -q -- '--shape' ||
    fail "man morvex-cli shows no --shape"
# bash-completion finds the completion by the command's name, as it does
# when morvex-cli is first completed in an interactive shell.
completion=$(in_root bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion morvex-cli || exit 1
    spec=($(complete -p morvex-cli))
    COMP_WORDS=(morvex-cli --sh)
    COMP_CWORD=1
    COMP_LINE="morvex-cli --sh"
    COMP_POINT=${#COMP_LINE}
    "${spec[2]}" morvex-cli --sh morvex-cli
    printf "%s\n" "${COMPREPLY[@]}"') || fail "bash-completion did not load a completion for morvex-cli"
expect_same "the completion of morvex-cli --sh" "--shape" "$completion"

step "Removing the package"
in_root apt-get remove -y -qq morvex >"$work/apt-remove.log" 2>&1 ||
    { cat "$work/apt-remove.log"; fail "apt-get remove failed"; }
# A path dpkg listed may stay only as a folder that another package owns.
left=()
while read -r path; do
    if [ -e "$root$path" ] || [ -L "$root$path" ]; then
        if [ ! -d "$root$path" ] || ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
            left+=("$path")
        fi
    fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "apt-get remove left these behind: ${left[*]}"
stray=$(cd "$root" && find . -xdev -iname '*morvex*' -not -path './tmp/*')
[ -z "$stray" ] || fail "files named after Morvex remain: $stray"

step "Done"
