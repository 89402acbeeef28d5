#!/bin/sh
# Installs what building, testing and benchmarking need: the Debian packages
# of scripts/packages.txt where they are missing, and the browser tests' npm
# packages.
set -eu
cd "$(dirname "$0")/.."
packages=$(sed -e 's/#.*//' scripts/packages.txt)
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq $missing >/dev/null
fi
# The browser tests' npm packages, exactly as web/package-lock.json pins them.
(cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
