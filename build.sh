#!/usr/bin/env bash
# ./build.sh run [game arguments]   install what is missing, build, start the
#                                   launcher (or the game with the arguments)
# ./build.sh test                   install what is missing, build, run every test
#                                   headless, normally and under ASan + UBSan
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES=(
  cmake make g++ pkg-config clang
  libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri libsndfile1-dev libsoxr-dev libstb-dev
  libpng-dev libjpeg-dev
  libgtk-3-dev libtinyxml-dev zlib1g-dev
  libgtest-dev libgmock-dev
  fonts-dejavu-core
  xvfb xdotool x11-apps
  sox pulseaudio pulseaudio-utils
)

# The sanitizers' runtime (and the leak checker) of the clang that is
# installed: its package carries clang's major version in its name.
clang_runtime_package() {
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  if [ -n "$major" ]; then
    echo "libclang-rt-${major}-dev"
  fi
}

install_missing() {
  install_packages "${PACKAGES[@]}"
  local runtime
  runtime=$(clang_runtime_package)
  if [ -n "$runtime" ]; then
    install_packages "$runtime"
  fi
}

install_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

JOBS=$(nproc 2>/dev/null || echo 2)

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" "$@"
  cmake --build "$dir" -j "$JOBS"
}

run_tests() {
  local dir=$1
  (cd "$dir" && ctest --output-on-failure -j "$JOBS")
}

cmd=${1:-run}
shift || true
case "$cmd" in
  run)
    install_missing
    configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINDOR_TESTS=OFF
    # The launcher starts ./Plindor from the current directory.
    cd "$ROOT/build/release/bin"
    if [ $# -eq 0 ]; then
      exec ./LaunchPlindor
    fi
    exec ./Plindor "$@"
    ;;
  test)
    install_missing
    configure_and_build "$ROOT/build/debug" -DCMAKE_BUILD_TYPE=Debug
    run_tests "$ROOT/build/debug"
    # The sanitizer build is clang's, so that it also carries the fuzz
    # targets (cmake/Fuzz.cmake), which tools/run-fuzz.sh runs briefly.
    configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DPLINDOR_SANITIZE=ON -DPLINDOR_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    run_tests "$ROOT/build/asan"
    FUZZ_BUILD_DIR="$ROOT/build/asan" BUILD_JOBS="$JOBS" "$ROOT/tools/run-fuzz.sh"
    echo "All tests passed."
    ;;
  *)
    echo "usage: $0 run [arguments] | test" >&2
    exit 2
    ;;
esac
