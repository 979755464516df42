#!/usr/bin/env bash
# Set-up and build for a Debian 12 machine.
#   ./build.sh run [runner options]   install what is missing, build, run the intro in a window
#   ./build.sh test                   install what is missing, build with warnings as errors and
#                                     run every test, then again under ASan and UBSan
#   ./build.sh build                  install what is missing and build (build/bin/intro, pattern)
# Builds go to build/ (run), build-test/ and build-sanitize/ (test).
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages: to build and run, and in addition to test.
RUN_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libx11-dev libx11-xcb-dev
              libxext-dev libxrender-dev libadplug-dev libpng-dev zlib1g-dev
              libavformat-dev libavcodec-dev libswresample-dev
              console-setup-linux)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool
               imagemagick sox python3 ffmpeg)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {  # build-dir cmake-options...
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

cmd=${1:-run}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_missing "${RUN_PACKAGES[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF
    exec build/bin/intro "$@"
    ;;
  build)
    install_missing "${RUN_PACKAGES[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF
    ;;
  test)
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build build-test -DCMAKE_BUILD_TYPE=Release -DVUX_WERROR=ON
    (cd build-test && ctest --output-on-failure -j "$jobs")
    echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUX_WERROR=ON \
      -DVUX_SANITIZE=ON -DVUX_BENCH=OFF
    (cd build-sanitize && ctest --output-on-failure -j "$jobs")
    ;;
  *)
    echo "usage: ./build.sh run|build|test" >&2
    exit 2
    ;;
esac
