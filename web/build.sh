#!/bin/sh
# Builds the web page into build-web/site (index.html, page.js, font.js,
# font-licence.txt, gyrator.js, gyrator.wasm): static files that any web server can serve.
set -eu
cd "$(dirname "$0")/.."
# On a fresh machine: Debian's emscripten, and xfonts-terminus for the glyphs.
missing=""
command -v emcc >/dev/null 2>&1 || missing="$missing emscripten"
dpkg -s xfonts-terminus >/dev/null 2>&1 || missing="$missing xfonts-terminus"
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq $missing >/dev/null
fi
# Debian's emscripten finds its JavaScript modules there with the Node.js of Debian.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S web -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"${GYRATOR_JOBS:-8}"
