#!/bin/sh
# Installs what building, running and testing the door needs on Debian: lintian checks the
# package, socat and systemd (systemd-socket-activate) start the door on a TCP port,
# faketime runs the clock of a door fast for the inactivity test, chromium opens the list's
# exported web page, time gives the list benchmark's peak memory; xvfb, xterm and xdotool
# give one test a real X terminal as the caller; glusterfs-server and glusterfs-client give
# the test of nodes on two machines its volume.
set -e
pkgs="build-essential cmake ninja-build pkg-config libncurses-dev googletest libgtest-dev \
libbenchmark-dev clang libclang-rt-dev python3 python3-pyte python3-dbf dbview lrzsz tmux \
ncurses-term dpkg-dev file strace faketime groff-base inetutils-telnetd telnet socat lintian systemd git \
chromium time xvfb xterm xdotool glusterfs-server glusterfs-client"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
