# Shared by scripts/run and scripts/test: installs what is missing, then
# configures and builds. Sourced, not run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# Packages to configure and build the project and run the program.
RUN_PACKAGES=(cmake ninja-build g++ nlohmann-json3-dev libeigen3-dev libfast-float-dev qt6-base-dev qt6-base-dev-tools
  qt6-svg-dev libqcustomplot-dev fonts-ipafont-gothic fonts-ipafont-mincho libgtest-dev libbenchmark-dev
  libmpfr-dev libgmp-dev qt6-l10n-tools qt6-translations-l10n)
# Packages the tests need on top.
TEST_PACKAGES=(xvfb xauth openbox xdotool x11-utils imagemagick locales clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream lintian python3-numpy python3-dev pybind11-dev
  python3-pytest python3-distributed clang-format poppler-utils)

# Installs those of the named packages that are not installed yet.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  # apt's and debconf's chatter goes to a log, shown only when it fails.
  mkdir -p "$ROOT/logs"
  local log="$ROOT/logs/apt.log"
  echo "Installing: ${missing[*]} (log: logs/apt.log)"
  if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } \
    >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "Installing failed; the whole log is in $log" >&2
    exit 1
  fi
}

# Configures (once) in Release and builds the named targets, or everything.
build() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}

# Configures (once) the sanitized build in $1: clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, so that one build serves
# both the tests and the fuzzers. -O1 with line tables only: the sanitizers
# find the same faults and name the same lines, in half gcc's -O2 -g time.
# File by file, not in batches: every file must include what it uses.
configure_sanitized() {
  # A folder configured by an earlier layout (gcc, no fuzzers) cannot change compiler.
  if [ -f "$1/CMakeCache.txt" ] && ! grep -q "^CVPLOT_BUILD_FUZZERS:BOOL=ON" "$1/CMakeCache.txt"; then
    rm -rf "$1"
  fi
  if [ ! -f "$1/build.ninja" ]; then
    cmake -S "$ROOT" -B "$1" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
      -DCVPLOT_SANITIZE=ON -DCVPLOT_BUILD_FUZZERS=ON -DCVPLOT_BUILD_BENCH=OFF -DCVPLOT_UNITY_BUILD=OFF >/dev/null
  fi
}
