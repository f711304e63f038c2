#!/usr/bin/env bash
# Installs the build tree BUILD into the scratch folder STAGE as a package would (prefix /usr).
set -euo pipefail
build="$1" stage="$2"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr
