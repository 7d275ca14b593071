# Shared by scripts/run and scripts/test: install what the build needs, then configure and build.
set -euo pipefail
KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KELVO_BUILD=${KELVO_BUILD:-$KELVO_ROOT/build}

KELVO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libhidapi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-wqy-microhei
  fonts-liberation
  poppler-utils
  mingw-w64 wine wine64 googletest
  help2man appstream desktop-file-utils
  ser2net
  qt6-httpserver-dev qt6-websockets-dev python3-websockets netcat-openbsd openssl
  nodejs npm chromium
)

kelvo_install_packages() {
  local missing=()
  for p in "${KELVO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq "${missing[@]}"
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
# gain nothing from it.
kelvo_build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$KELVO_ROOT" -B "$KELVO_BUILD-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVO_FUZZ=ON -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCH=OFF
  cmake --build "$KELVO_BUILD-fuzz" --parallel "$(nproc)" --target fuzz_targets
}

# Runs every fuzz target at the same time for $1 seconds, each from its seeds in
# fuzz/corpus/<target> and what earlier runs found. A target that fails leaves its input
# in artifacts-<target>/ and its log's end is shown. Non-zero when any failed.
kelvo_run_fuzz() {
  local seconds=$1 dir="$KELVO_BUILD-fuzz" failed=0 f name seeds i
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
      echo "== $name: $(grep -E '^Done ' "$dir/$name.log" | tail -n 1)"
    else
      echo "== $name FAILED; its input is in $dir/artifacts-$name/" >&2
      tail -n 40 "$dir/$name.log" >&2
      failed=1
    fi
  done
  return $failed
}
