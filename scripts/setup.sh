# Shared by scripts/run and scripts/test: install what the build needs, then configure and build.
set -euo pipefail
KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KELVO_BUILD=${KELVO_BUILD:-$KELVO_ROOT/build}

# What the console needs to build and run (scripts/run): the compiler, Qt, hidapi, fonts.
KELVO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libhidapi-dev
  fonts-wqy-microhei
  fonts-liberation
)

# What the test suite adds (scripts/test): test and benchmark libraries, the fuzzing and
# Windows tool chains, the packaging checks and the programs the tests talk to.
KELVO_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  mold
  clang libclang-rt-14-dev
  poppler-utils
  mingw-w64 wine wine64 googletest
  help2man appstream desktop-file-utils lintian nsis unzip
  ser2net
  git
  libmosquitto-dev mosquitto mosquitto-clients
  xvfb libx11-dev libxtst-dev libxdamage-dev
  qt6-httpserver-dev qt6-websockets-dev python3-websockets netcat-openbsd openssl
  xdotool iproute2 python3 python3-pyatspi at-spi2-core dbus-x11 dbus-daemon dbus-bin
  nodejs chromium
)

# kelvo_install_packages [test]: the console's packages, with "test" the suite's as well.
kelvo_install_packages() {
  local missing=() wanted=("${KELVO_PACKAGES[@]}")
  [ "${1:-}" = test ] && wanted+=("${KELVO_TEST_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # npm is Debian's own package, or comes inside another vendor's nodejs (which conflicts
  # with Debian's npm): the browser tests need the command, not the package.
  if [ "${1:-}" = test ] && ! command -v npm >/dev/null; then missing+=(npm); fi
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    # The console alone without what its packages merely recommend: a light first run.
    local light=()
    [ "${1:-}" = test ] || light=(--no-install-recommends)
    apt-get install -y -qq "${light[@]}" "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

kelvo_configure() {
  local dir=$1; shift
  cmake -S "$KELVO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${KELVO_BUILD_TYPE:-RelWithDebInfo}" "$@"
}

kelvo_build() {
  kelvo_configure "$@"
  cmake --build "$1" --parallel "$(nproc)"
}

# The fuzz targets in their own instrumented build: only those, the window and the tools
# gain nothing from it. Clang has no shared precompiled headers here: the layers compile
# as unity builds, each batch parsing Qt's headers once.
kelvo_build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$KELVO_ROOT" -B "$KELVO_BUILD-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVO_FUZZ=ON -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
  cmake --build "$KELVO_BUILD-fuzz" --parallel "$(nproc)" --target fuzz_targets
}

# Runs every fuzz target at the same time for $1 seconds, each from its seeds in
# fuzz/corpus/<target> and what earlier runs found. A target that fails leaves its input
# in artifacts-<target>/ and its log's end is shown. Non-zero when any failed.
kelvo_run_fuzz() {
  local seconds=$1 dir="$KELVO_BUILD-fuzz" failed=0 f name seeds i runs secs
  local pids=() names=()
  for f in "$dir"/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    mkdir -p "$dir/corpus-$name" "$dir/artifacts-$name"
    seeds="$KELVO_ROOT/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=60000 -artifact_prefix="$dir/artifacts-$name/" \
      "$dir/corpus-$name" $seeds >"$dir/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    name=${names[$i]}
    if wait "${pids[$i]}"; then
      # libFuzzer ends with "Done N runs in S second(s)": the executions and their rate.
      read -r runs secs < <(sed -nE 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1 \2/p' "$dir/$name.log" | tail -n 1)
      if [ -n "$runs" ]; then
        echo "== $name: $runs executions in $secs s ($(( runs / (secs > 0 ? secs : 1) )) per second)"
      else
        echo "== $name: $(tail -n 1 "$dir/$name.log")"
      fi
    else
      echo "== $name FAILED; its input is in $dir/artifacts-$name/" >&2
      tail -n 40 "$dir/$name.log" >&2
      failed=1
    fi
  done
  return $failed
}
