#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds into DIR (FENZO_JOBS compile jobs, default all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"${FENZO_JOBS:-$(nproc)}"
