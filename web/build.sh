#!/bin/sh
# Builds the web page into build-web/site (index.html, page.js, font.js,
# gyrator.js, gyrator.wasm): static files that any web server can serve.
set -eu
cd "$(dirname "$0")/.."
# Debian's emscripten finds its JavaScript modules there with the Node.js of Debian.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S web -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"${GYRATOR_JOBS:-8}"
