#!/bin/sh
# Installs what building, testing and benchmarking need: the Debian packages
# of scripts/packages.txt where they are missing, and the browser tests' npm
# packages. Says what it installs as it goes.
set -eu
cd "$(dirname "$0")/.."
packages=$(sed -e 's/#.*//' scripts/packages.txt)
missing=""
count=0
for p in $packages; do
  count=$((count + 1))
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing Debian packages:$missing"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq $missing >/dev/null
else
  echo "Debian packages: all $count of scripts/packages.txt are installed"
fi
# The browser tests' npm packages, exactly as web/package-lock.json pins them.
echo "Installing the page tests' npm packages (npm ci in web/, as web/package-lock.json pins them)"
(cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
