#!/usr/bin/env bash
# Set-up and build for a Debian 12 machine.
#   ./build.sh run [runner options]   install what is missing, build, run the intro in a window
#   ./build.sh test                   install what is missing, build with warnings as errors and
#                                     run every test, then again under ASan and UBSan (that second
#                                     pass through the program VUX_SECOND_PASS names, if set, as
#                                     VUX_SECOND_PASS BUILD_DIR ctest OPTIONS...: CI's .ci/run runs
#                                     it so as another user, in another locale, from a terminal)
#   ./build.sh ci-setup               what CI needs besides: the German and Turkish locales and a
#                                     load for every core (stress-ng)
#   ./build.sh build                  install what is missing and build (build/bin/intro, pattern)
#   ./build.sh dos [PROGRAM]          install what is missing, build the DOS executables
#                                     (build-dos/bin-dos/INTRO.EXE, PATTERN.EXE) and, with DOSBox
#                                     and a display, run PROGRAM (INTRO by default) in DOSBox
#   ./build.sh fuzz [SECONDS]         fuzz the script and option parsers and the page's C API
#                                     with libFuzzer, each for SECONDS (default 600); the test
#                                     run fuzzes them briefly
#   ./build.sh web                    build the web page (WebAssembly) into build-web/site/, with
#                                     the whole page in one file, build-web/site/vux-offline.html
#   ./build.sh serve [PORT]           build the web page and serve it on http://127.0.0.1:PORT/
#   ./build.sh install [PREFIX]       build and install into PREFIX (default ~/.local): vux-intro,
#                                     vux-pattern, their module, man pages, desktop entries, icons
#   ./build.sh package                the Debian package (build-package/package/vux_*.deb)
#   ./build.sh dos-release            the DOS release archive (build-dos/vux-*-dos.zip)
#   ./build.sh dist                   the package, the DOS archive, the web site and the source,
#                                     each named with the version, into dist/
# Builds go to build/ (run, install), build-test/, build-sanitize/, build-fuzz/ and
# build-web-test/ (test, fuzz), build-dos/ (dos), build-web/ (web), build-package/ (package);
# Debian source packages for the web build to build/cache/.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")"

# Debian packages: to build and run, and in addition to test.
RUN_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libx11-dev libx11-xcb-dev
              libxext-dev libxrender-dev libadplug-dev libpng-dev zlib1g-dev
              libavformat-dev libavcodec-dev libswresample-dev
              console-setup-linux help2man)
# The DOS executables: g++'s 16-bit support, and DOSBox to run them; zip for their archive.
DOS_PACKAGES=(g++-multilib dosbox zip)
# The Debian package: dpkg-shlibdeps works out its dependencies, lintian checks it.
PACKAGE_PACKAGES=(dpkg-dev lintian)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool
               imagemagick sox python3 g++-multilib clang-14 libclang-rt-14-dev ffmpeg
               bochs bochsbios vgabios bochs-sdl x11-utils desktop-file-utils bash-completion man-db
               unzip "${PACKAGE_PACKAGES[@]}")
# The web build: Debian's emscripten (with node, which also makes the site), the tools that
# fetch source packages, and for its tests Debian's Chromium and Firefox ESR, PulseAudio for the
# null sink they play into, and node (npm comes with node from some sources, so it is asked for
# apart).
WEB_PACKAGES=(emscripten nodejs dpkg-dev python3)
WEB_TEST_PACKAGES=(nodejs chromium firefox-esr pulseaudio)
# CI's passes in other locales and on a busy machine.
CI_PACKAGES=(locales stress-ng)
CI_LOCALES=(de_DE.UTF-8 tr_TR.UTF-8)

# What the Debian packages are called elsewhere, for a system without apt.
declare -A COMMON_NAMES=(
  [cmake]="CMake 3.25" [g++]="a C++20 compiler (GCC 12 or Clang 14)" [libsdl2-dev]=SDL2
  [libx11-dev]=libX11 [libx11-xcb-dev]=libX11-xcb [libxext-dev]=libXext [libxrender-dev]=libXrender
  [libadplug-dev]=AdPlug [libpng-dev]=libpng [zlib1g-dev]=zlib [libavformat-dev]="FFmpeg's libavformat"
  [libavcodec-dev]=libavcodec [libswresample-dev]=libswresample
  [console-setup-linux]="an 8x16 PSF console font (VUX_CONSOLE_FONT)" [g++-multilib]="g++ with -m16"
  [dosbox]=DOSBox [dpkg-dev]="dpkg-dev" [googletest]=GoogleTest [libgtest-dev]= [libgmock-dev]=
  [libbenchmark-dev]="Google Benchmark" [clang-14]="clang 14" [libclang-rt-14-dev]= [xauth]=
  [x11-utils]=xprop [desktop-file-utils]=desktop-file-validate [man-db]=man [emscripten]=emscripten
  [nodejs]=node [chromium]=Chromium [firefox-esr]="Firefox ESR" [pulseaudio]=PulseAudio)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null; then
    local names=() p
    for p in "${missing[@]}"; do
      if [ -n "${COMMON_NAMES[$p]+set}" ]; then
        [ -n "${COMMON_NAMES[$p]}" ] && names+=("${COMMON_NAMES[$p]}")
      else
        names+=("$p")
      fi
    done
    local IFS=,
    echo "build.sh: no apt-get, so nothing is installed; this needs:${names[*]/#/ } (README.md: \"Other systems\")" >&2
    return 0
  fi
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

project_version() {
  sed -n 's/^project(vux VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# The Debian package, built with Debian's hardening flags for an install under /usr, and checked
# by lintian.
make_package() {
  install_missing "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  local flags cppflags ldflags
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  flags="$cppflags $(dpkg-buildflags --get CXXFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  configure_and_build build-package -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF \
    -DVUX_DOS=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
  rm -rf build-package/package
  (cd build-package && cpack >/dev/null)
  local deb
  deb=$(ls build-package/package/*.deb)
  echo "The Debian package: $deb"
  lintian --tag-display-limit 0 "$deb" || true
}

# The DOS release archive, from the DOS executables of build-dos/.
make_dos_release() {
  install_missing "${RUN_PACKAGES[@]}" "${DOS_PACKAGES[@]}"
  cmake -S . -B build-dos -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF >/dev/null
  cmake --build build-dos -j "$jobs" --target dos_release
  echo "The DOS release archive: build-dos/vux-$(project_version)-dos.zip"
}

# The web site, from the native generators of build/.
make_web() {
  install_missing "${RUN_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF
  configure_and_build_web build-web build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF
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
    program=$(echo "${1:-INTRO}" | LC_ALL=C tr '[:lower:]' '[:upper:]')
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
    echo "== The parsers and the page's C API under libFuzzer, 15 s each =="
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
    if [ -n "${VUX_SECOND_PASS:-}" ]; then
      "$VUX_SECOND_PASS" build-sanitize ctest --output-on-failure -j "$jobs"
    else
      (cd build-sanitize && ctest --output-on-failure -j "$jobs")
    fi
    ;;
  ci-setup)
    install_missing "${CI_PACKAGES[@]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # Listed in /etc/locale.gen, so that locale-gen keeps them whenever it runs again.
    generate=0
    for l in "${CI_LOCALES[@]}"; do
      grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null ||
        echo "$l UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
      locale -a | grep -qx "${l%.UTF-8}.utf8" || generate=1
    done
    [ $generate -eq 0 ] || "${sudo[@]}" locale-gen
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
    make_web
    echo "The page is in build-web/site/: copy that folder to any static web host."
    echo "The whole page in one file, to open from disk: build-web/site/vux-offline.html"
    if [ "$cmd" = serve ]; then
      port=${1:-8000}
      echo "Serving it on http://127.0.0.1:$port/ (Ctrl+C to stop)"
      exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
    fi
    ;;
  install)
    prefix=${1:-$HOME/.local}
    case $prefix in /*) ;; *) prefix=$caller/$prefix ;; esac
    install_missing "${RUN_PACKAGES[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DVUX_TESTS=OFF -DVUX_BENCH=OFF
    # A prefix the user cannot write to is installed to through sudo; the list of what was
    # installed stays the user's.
    top=$prefix
    while [ ! -e "$top" ]; do top=$(dirname "$top"); done
    if [ -w "$top" ] || [ "$(id -u)" -eq 0 ]; then
      cmake --install build --prefix "$prefix"
    else
      echo "Installing into $prefix through sudo"
      sudo cmake --install build --prefix "$prefix"
      sudo chown "$(id -u):$(id -g)" build/install_manifest.txt
    fi
    echo "Installed into $prefix: $prefix/bin/vux-intro and vux-pattern (man vux-intro, --help)"
    ;;
  package)
    make_package
    ;;
  dos-release)
    make_dos_release
    ;;
  dist)
    make_package
    make_dos_release
    make_web
    version=$(project_version)
    rm -rf dist
    mkdir -p dist
    cp "build-package/package/vux_${version}_$(dpkg --print-architecture).deb" dist/
    cp "build-dos/vux-$version-dos.zip" dist/
    # The site as a folder of its own in a ZIP, its notices and licence in it.
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    cp -r build-web/site "$stage/vux-$version-web"
    (cd "$stage" && zip -qrX "$OLDPWD/dist/vux-$version-web.zip" "vux-$version-web")
    # The source, which the site's LGPL parts are offered with.
    if git rev-parse --git-dir >/dev/null 2>&1; then
      [ -z "$(git status --porcelain --untracked-files=no)" ] ||
        echo "build.sh: the working tree has changes; the source archive holds the last commit" >&2
      git archive --format=tar.gz --prefix="vux-$version/" -o "dist/vux-$version-source.tar.gz" HEAD
    fi
    echo "The release, in dist/:"
    ls -l dist
    ;;
  *)
    echo "usage: ./build.sh run|build|test|ci-setup|dos|fuzz [SECONDS]|web|serve [PORT]|install [PREFIX]|package|dos-release|dist" >&2
    exit 2
    ;;
esac
