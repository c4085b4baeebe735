#!/usr/bin/env bash
# Builds the archive fuzzer with clang's libFuzzer and runs it for a short
# time (FUZZ_SECONDS, default 20) from a seed corpus of valid archives.
# Skips with a message when clang is not installed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
SECONDS_TO_RUN=${FUZZ_SECONDS:-20}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ not found, archive fuzzer skipped"
  exit 0
fi

mkdir -p "$OUT/corpus" "$OUT/artifacts"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DTIXML_USE_STL -I"$ROOT" \
  "$ROOT/fuzz/ArchiveFuzz.cpp" \
  "$ROOT/engine/ArchiveFile.cpp" "$ROOT/engine/ArchiveCodec.cpp" "$ROOT/engine/ArchiveKeyTable.cpp" \
  "$ROOT/platform/win32/Files.cpp" "$ROOT/platform/win32/Resources.cpp" \
  -ltinyxml -lz -o "$OUT/fuzz_archive"

# Seeds: archives of the program's format packed from small inputs.
clang++ -std=c++17 -O1 -I"$ROOT" \
  "$ROOT/tools/packarchive/Main.cpp" "$ROOT/tools/packarchive/ArchiveWriter.cpp" \
  "$ROOT/engine/ArchiveCodec.cpp" "$ROOT/engine/ArchiveKeyTable.cpp" -lz -o "$OUT/packarchive"
SEEDS=$(mktemp -d)
trap 'rm -rf "$SEEDS"' EXIT
printf '<GUI><TPaths/></GUI>' > "$SEEDS/gui.xml"
printf 'hello' > "$SEEDS/a.txt"
: > "$SEEDS/empty.dat"
"$OUT/packarchive" pack "$OUT/corpus/seed-two.bin" "$SEEDS/gui.xml" "$SEEDS/a.txt" 2>/dev/null
"$OUT/packarchive" pack "$OUT/corpus/seed-empty-entry.bin" "$SEEDS/empty.dat" 2>/dev/null
"$OUT/packarchive" pack "$OUT/corpus/seed-none.bin" 2>/dev/null

# The fuzzer runs in a scratch directory so that catalog names never meet real files.
cd "$SEEDS"
"$OUT/fuzz_archive" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -rss_limit_mb=2048 \
  -artifact_prefix="$OUT/artifacts/" "$OUT/corpus" 2>&1 | tail -n 5
echo "run-fuzz: archive fuzzer ran ${SECONDS_TO_RUN}s without a failure"
