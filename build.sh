#!/usr/bin/env bash
# Set-up and build for a Debian 12 machine.
#   ./build.sh run [runner options]   install what is missing, build, run the intro in a window
#   ./build.sh test                   install what is missing, build with warnings as errors and
#                                     run every test, then again under ASan and UBSan
#   ./build.sh build                  install what is missing and build (build/bin/intro, pattern)
#   ./build.sh dos [PROGRAM]          install what is missing, build the DOS executables
#                                     (build-dos/bin-dos/INTRO.EXE, PATTERN.EXE) and, with DOSBox
#                                     and a display, run PROGRAM (INTRO by default) in DOSBox
#   ./build.sh fuzz [SECONDS]         fuzz the script and option parsers with libFuzzer, each
#                                     for SECONDS (default 600); the test run fuzzes them briefly
#   ./build.sh web                    build the web page (WebAssembly) into build-web/site/, with
#                                     the whole page in one file, build-web/site/vux-offline.html
#   ./build.sh serve [PORT]           build the web page and serve it on http://127.0.0.1:PORT/
# Builds go to build/ (run), build-test/, build-sanitize/, build-fuzz/ and build-web-test/
# (test, fuzz), build-dos/ (dos), build-web/ (web); Debian source packages for the web build to
# build/cache/.
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages: to build and run, and in addition to test.
RUN_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libx11-dev libx11-xcb-dev
              libxext-dev libxrender-dev libadplug-dev libpng-dev zlib1g-dev
              libavformat-dev libavcodec-dev libswresample-dev
              console-setup-linux)
# The DOS executables: g++'s 16-bit support, and DOSBox to run them.
DOS_PACKAGES=(g++-multilib dosbox)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool
               imagemagick sox python3 g++-multilib clang-14 libclang-rt-14-dev ffmpeg
               bochs bochsbios vgabios bochs-sdl)
# The web build: Debian's emscripten (with node, which also makes the site), the tools that
# fetch source packages, and for its tests Debian's Chromium and Firefox ESR, PulseAudio for the
# null sink they play into, and node (npm comes with node from some sources, so it is asked for
# apart).
WEB_PACKAGES=(emscripten nodejs dpkg-dev python3)
WEB_TEST_PACKAGES=(nodejs chromium firefox-esr pulseaudio)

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

install_npm() {
  command -v npm >/dev/null || install_missing npm
}

jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {  # build-dir cmake-options...
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The web build (build-dir native-build cmake-options...): AdPlug, zlib and libpng from Debian's
# source packages at the installed versions, the generators from the native build, no host
# libraries (pkg-config finds none of them).
configure_and_build_web() {
  local dir=$1 native=$2
  shift 2
  web/fetch-sources.sh build/cache libadplug-dev libbinio-dev zlib1g-dev libpng-dev
  # Debian's emscripten runs its JavaScript tools with node, which must find Debian's modules.
  export NODE_PATH=/usr/share/nodejs
  PKG_CONFIG_LIBDIR= emcmake cmake -S . -B "$dir" -DVUX_HOST_GENERATORS="$PWD/$native/generators" \
    -DVUX_DEBIAN_SOURCES="$PWD/build/cache/src" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The fuzz targets, each run as a test for the given seconds.
configure_fuzz() {
  configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVUX_FUZZ=ON -DVUX_FUZZ_SECONDS="$1"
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
  dos)
    install_missing "${RUN_PACKAGES[@]}" "${DOS_PACKAGES[@]}"
    cmake -S . -B build-dos -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF >/dev/null
    cmake --build build-dos -j "$jobs" --target dos_INTRO dos_PATTERN
    echo "DOS executables: build-dos/bin-dos/INTRO.EXE, build-dos/bin-dos/PATTERN.EXE"
    program=$(echo "${1:-INTRO}" | tr '[:lower:]' '[:upper:]')
    program=${program%.EXE}
    if [ "$program" != INTRO ] && [ "$program" != PATTERN ]; then
      echo "usage: ./build.sh dos [INTRO|PATTERN]" >&2
      exit 2
    fi
    if ! command -v dosbox >/dev/null || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "No DOSBox or no display: not started"
      exit 0
    fi
    # DOSBox's drive C: is a folder of its own, with both programs on it.
    mkdir -p build-dos/drive-c
    cp build-dos/bin-dos/INTRO.EXE build-dos/bin-dos/PATTERN.EXE build-dos/drive-c/
    exec dos/dosbox.sh --stay build-dos/drive-c "$program.EXE"
    ;;
  test)
    install_missing "${RUN_PACKAGES[@]}" "${DOS_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build build-test -DCMAKE_BUILD_TYPE=Release -DVUX_WERROR=ON
    (cd build-test && ctest --output-on-failure -j "$jobs")
    echo "== The parsers under libFuzzer, 15 s each =="
    configure_fuzz 15
    (cd build-fuzz && ctest --output-on-failure -j "$jobs")
    echo "== The browser build: its unit tests in node, against the native build, in Chromium and Firefox =="
    install_missing "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
    install_npm
    # The test tools pinned in web/package-lock.json, installed again when the lock changes.
    if [ ! -f web/node_modules/.package-lock.json ] ||
       [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
      (cd web && npm ci --no-audit --no-fund)
    fi
    configure_and_build_web build-web-test build-test -DCMAKE_BUILD_TYPE=Release \
      -DVUX_WERROR=ON -DVUX_NATIVE_BUILD="$PWD/build-test"
    (cd build-web-test && ctest --output-on-failure -j "$jobs")
    echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUX_WERROR=ON \
      -DVUX_SANITIZE=ON -DVUX_BENCH=OFF
    (cd build-sanitize && ctest --output-on-failure -j "$jobs")
    ;;
  fuzz)
    seconds=${1:-600}
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_fuzz "$seconds"
    cd build-fuzz
    status=0
    ctest -V -j "$jobs" >fuzz.log 2>&1 || status=$?
    grep -E "stat::(number_of_executed_units|new_units_added)|Test +#|fuzz check|ERROR" fuzz.log
    echo "All the output: build-fuzz/fuzz.log; a finding is saved as build-fuzz/fuzz/NAME-crash-*"
    exit $status
    ;;
  web | serve)
    install_missing "${RUN_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF
    configure_and_build_web build-web build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF
    echo "The page is in build-web/site/: copy that folder to any static web host."
    echo "The whole page in one file, to open from disk: build-web/site/vux-offline.html"
    if [ "$cmd" = serve ]; then
      port=${1:-8000}
      echo "Serving it on http://127.0.0.1:$port/ (Ctrl+C to stop)"
      exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
    fi
    ;;
  *)
    echo "usage: ./build.sh run|build|test|dos|fuzz [SECONDS]|web|serve [PORT]" >&2
    exit 2
    ;;
esac
