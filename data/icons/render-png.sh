#!/usr/bin/env bash
# Renders the application icon's PNG sizes from redumiro.svg (needs rsvg-convert from librsvg2-bin).
# The PNGs are committed; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" redumiro.svg --output "redumiro-$size.png"
done
