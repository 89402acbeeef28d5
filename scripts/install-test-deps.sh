#!/bin/sh
# Installs what the tests need (Debian packages), where it is missing.
set -eu
packages="cmake g++ pkg-config googletest libgtest-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev valgrind tmux"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq $missing
