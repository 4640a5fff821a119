#!/usr/bin/env bash
# Sets up, builds and starts the game: ./play.sh [game arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -DFENZO_TESTS=OFF -DFENZO_BENCH=OFF
exec "$root/build/fenzo" "$@"
