#!/usr/bin/env bash
# Runs the libFuzzer targets over the loaders of data files (fuzz/, built by
# cmake/Fuzz.cmake into the clang sanitizer build), each from a seed corpus
# made from the game's own data and the test fixtures, under ASan and UBSan
# (float-cast-overflow included).
#
#   tools/run-fuzz.sh                    every target for a few seconds (./build.sh test)
#   tools/run-fuzz.sh --long             every target for ten minutes
#   tools/run-fuzz.sh --seconds N [target ...]
#
# Targets: archive level form font image sound model stateblock gui module
# registry. FUZZ_BUILD_DIR names the build (default build/asan; configured and
# built here when it holds no fuzz targets); FUZZ_JOBS how many targets run
# at once (default 2). Each target's corpus grows in <build>/fuzz-corpus, its
# output goes to <build>/fuzz-logs, and an input that fails is kept in
# <build>/fuzz-artifacts. The exit status is 1 when any target failed. To
# replay a kept input, give the target its absolute path (the targets work
# in a scratch folder of their own): build/asan/fuzz/fuzz_form "$PWD/input".
set -euo pipefail

# Read whole before it runs, so that editing the script during a long run
# cannot change what the run does.
main() {
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build/asan}
JOBS=${FUZZ_JOBS:-2}
SECONDS_EACH=${FUZZ_SECONDS:-3}
ALL_TARGETS=(archive level form font image sound model stateblock gui module registry)

TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --long) SECONDS_EACH=600 ;;
    --seconds) shift; SECONDS_EACH=$1 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) TARGETS+=("$1") ;;
  esac
  shift
done
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=("${ALL_TARGETS[@]}")
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ not found, fuzzing skipped"
  exit 0
fi

if [ ! -x "$BUILD/fuzz/fuzz_level" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DPLINDOR_SANITIZE=ON -DPLINDOR_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$BUILD" --target fuzz_all packarchive -j "${BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null

CORPUS=$BUILD/fuzz-corpus
LOGS=$BUILD/fuzz-logs
ARTIFACTS=$BUILD/fuzz-artifacts
mkdir -p "$CORPUS" "$LOGS" "$ARTIFACTS"

# Copies the seed files into the target's corpus (kept between runs).
seed() {
  local target=$1
  shift
  mkdir -p "$CORPUS/$target"
  local file
  for file in "$@"; do
    if [ -f "$file" ]; then
      cp -n "$file" "$CORPUS/$target/$(basename "$(dirname "$file")")-$(basename "$file")"
    fi
  done
  if [ -d "$ROOT/fuzz/seeds/$target" ]; then
    cp -n "$ROOT/fuzz/seeds/$target"/* "$CORPUS/$target/"
  fi
}

seed_archive() {
  local inputs
  inputs=$(mktemp -d)
  printf '<GUI><TPaths/></GUI>' > "$inputs/gui.xml"
  printf 'hello' > "$inputs/a.txt"
  : > "$inputs/empty.dat"
  mkdir -p "$CORPUS/archive"
  "$BUILD/tools/packarchive" pack "$CORPUS/archive/seed-two.bin" "$inputs/gui.xml" "$inputs/a.txt" 2>/dev/null
  "$BUILD/tools/packarchive" pack "$CORPUS/archive/seed-empty-entry.bin" "$inputs/empty.dat" 2>/dev/null
  "$BUILD/tools/packarchive" pack "$CORPUS/archive/seed-none.bin" 2>/dev/null
  rm -rf "$inputs"
}

DATA=$ROOT/data/Base
FIX=$ROOT/tests/fixtures
for target in "${TARGETS[@]}"; do
  case "$target" in
    archive) seed_archive ;;
    level) seed level "$DATA/Ninja.xml" "$DATA/Robot.xml" "$DATA/BasePak.xml" "$FIX/levels/hostile.xml" ;;
    form) seed form "$DATA"/MainMenu/menu_*.xml "$DATA"/Game/game_*.xml "$DATA/GUI/MsgBox.xml" \
      "$DATA/LoadingScreen/ls_loading.xml" "$FIX"/forms/*.xml "$FIX"/controls/*.xml ;;
    font) seed font "$DATA/GUI/GuiFont.xml" "$DATA/GUI/DisplayFont.xml" ;;
    image) seed image "$FIX/textures/flat.jpg" "$FIX/textures/bad-huffman.jpg" "$FIX/textures/huge.png" \
      "$DATA/Robot/robot_block_black.png" "$DATA/Robot/robot_fx_spark.png" "$DATA/GUI/GuiPointers.png" ;;
    sound) seed sound "$FIX"/sound/*.wav "$FIX"/sound/*.ogg "$FIX"/sound/*.flac "$FIX"/sound/rates/* ;;
    model) seed model "$FIX"/3d/*.xml ;;
    stateblock) seed stateblock ;;
    gui) seed gui "$DATA/GUI/gui.xml" ;;
    module) seed module "$DATA/MainMenu/Resource.xml" "$DATA/Game/GameResources.xml" \
      "$DATA/LoadingScreen/LSResources.xml" "$FIX/sound/module.xml" ;;
    registry) seed registry ;;
    *) echo "run-fuzz: unknown target $target" >&2; exit 2 ;;
  esac
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run_one() {
  local target=$1
  local status=0
  "$BUILD/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048 \
    -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$target-" \
    "$CORPUS/$target" >"$LOGS/$target.log" 2>&1 || status=$?
  echo "$status" >"$LOGS/$target.status"
}

running=0
for target in "${TARGETS[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
for target in "${TARGETS[@]}"; do
  status=$(cat "$LOGS/$target.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOGS/$target.log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "run-fuzz: $target: ${runs:-?} runs in ${SECONDS_EACH}s, nothing found"
  else
    echo "run-fuzz: $target FAILED (exit $status); log $LOGS/$target.log, input in $ARTIFACTS/" >&2
    tail -n 40 "$LOGS/$target.log" >&2
    failed=1
  fi
done
exit "$failed"
}

main "$@"
