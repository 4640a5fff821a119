#!/usr/bin/env bash
# Writes the BMP fixtures of the info-header sizes (tests/picture/data/bmp_headers/)
# with ImageMagick: 40-byte headers (BMP3:), 124-byte ones (its default) and 108-byte
# ones (the 124-byte file with its header cut to the V4 fields), at 4, 8 and 24 bits.
# Needs ImageMagick (convert) and python3; the tests need only the files.
# Run: tests/picture/make_bmp_header_fixtures.sh
set -euo pipefail
data=$(cd "$(dirname "$0")" && pwd)/data/bmp_headers
mkdir -p "$data"
for depth in 4 8 24; do
  case $depth in
    4) options=(-colors 12 -type palette) ;;
    8) options=(-colors 200 -type palette) ;;
    24) options=(-type truecolor) ;;
  esac
  convert rose: -resize '13x7!' "${options[@]}" -compress none "BMP3:$data/bmp_v3_$depth.bmp"
  convert rose: -resize '13x7!' "${options[@]}" -compress none "BMP:$data/bmp_v5_$depth.bmp"
  python3 - "$data/bmp_v5_$depth.bmp" "$data/bmp_v4_$depth.bmp" <<'PY'
import struct, sys
v5 = bytearray(open(sys.argv[1], "rb").read())
assert struct.unpack_from("<I", v5, 14)[0] == 124
v4 = v5[:14 + 108] + v5[14 + 124:]
struct.pack_into("<I", v4, 2, len(v4))
struct.pack_into("<I", v4, 10, struct.unpack_from("<I", v5, 10)[0] - 16)
struct.pack_into("<I", v4, 14, 108)
open(sys.argv[2], "wb").write(bytes(v4))
PY
done
