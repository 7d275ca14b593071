#!/bin/sh
# check_versions.sh VERSION METAINFO PROGRAM...: every program and the
# metainfo carry the project version, and every program answers --version and --help
# without a display (no window toolkit is started for them).
set -u
version=$1 metainfo=$2; shift 2
fail=0
for prog in "$@"; do
  name=$(basename "$prog")
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" --version 2>&1); rc=$?
  want="$name $version"
  [ "$rc" -eq 0 ] && [ "$got" = "$want" ] || { echo "$name --version without a display: rc $rc, '$got', expected '$want'"; fail=1; }
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" --help 2>&1); rc=$?
  case "$help" in
    Usage:*) [ "$rc" -eq 0 ] || { echo "$name --help without a display: rc $rc"; fail=1; } ;;
    *) echo "$name --help without a display: rc $rc, '$(echo "$help" | head -n 3)'"; fail=1 ;;
  esac
done
grep -q "<release version=\"$version\"" "$metainfo" || { echo "$metainfo has no release $version"; fail=1; }
exit $fail
