#!/usr/bin/env bash
# Sets up, builds and starts the game: ./play.sh [game arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
mkdir -p "$root/build"
# The program as players get it: full optimisation.
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DFENZO_TESTS=OFF -DFENZO_BENCH=OFF
exec "$root/build/fenzo" "$@"
