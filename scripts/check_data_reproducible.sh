#!/usr/bin/env bash
# check_data_reproducible.sh [DIR]: builds the game's data twice from scratch with no
# network (unshare -n) and checks that both builds wrote the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build-data-check}
isolate=(unshare -n)
[ "$(id -u)" -ne 0 ] && isolate=(unshare -rn)
rm -rf "$work"
for n in 1 2; do
  mkdir -p "$work/$n"
  "${isolate[@]}" cmake -S "$root" -B "$work/$n" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENZO_TESTS=OFF \
    -DFENZO_BENCH=OFF > "$work/$n.configure.log" 2>&1 || { cat "$work/$n.configure.log"; exit 1; }
  "${isolate[@]}" cmake --build "$work/$n" -j"${FENZO_JOBS:-$(nproc)}" --target resource_pack embedded_pack game_art \
    > "$work/$n.build.log" 2>&1 || { tail -40 "$work/$n.build.log"; exit 1; }
done
# Everything the data rules write, without the build system's own files (the make
# rules "*.d" the data tools write name the build folder).
list() {
  (cd "$1" && find resource.dat data -type f ! -path '*/CMakeFiles/*' ! -name Makefile ! -name '*.cmake' \
    ! -name embedded_pack.cpp ! -name '*.d' | LC_ALL=C sort)
}
if ! diff <(list "$work/1") <(list "$work/2") > /dev/null; then
  echo "check_data_reproducible: the two builds wrote different files"
  diff <(list "$work/1") <(list "$work/2") || true
  exit 1
fi
count=0
while read -r f; do
  cmp -s "$work/1/$f" "$work/2/$f" || { echo "check_data_reproducible: $f differs between the builds"; exit 1; }
  count=$((count + 1))
done < <(list "$work/1")
echo "check_data_reproducible: $count data files, the same bytes in both builds"
rm -rf "$work"
