#!/usr/bin/env bash
# review_data.sh BUILD_DIR [DISPLAY_NUMBER] [OUT_DIR]: draws the game's data in a real
# window under its own Xvfb, through the engine (the table mock-up, the labelled sheet of
# every sprite, a sheet of each font with every character, the button captions) and leaves
# the screenshots as PNG in OUT_DIR (default BUILD_DIR/review) to be looked at.
set -euo pipefail
build=$(cd "$1" && pwd)
number=${2:-97}
out=${3:-$build/review}
mkdir -p "$out"
Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
DISPLAY=":$number" FENZO_REVIEW_DIR="$out" "$build/tests/tools/tools_test_game_table_view"
for f in "$out"/*.ppm; do
  convert "$f" "${f%.ppm}.png" && rm "$f"
done
echo "review_data: screenshots in $out"
