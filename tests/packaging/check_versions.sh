#!/bin/sh
# check_versions.sh VERSION METAINFO PROGRAM...: every program and the
# metainfo carry the project version.
set -u
version=$1 metainfo=$2; shift 2
fail=0
for prog in "$@"; do
  got=$(QT_QPA_PLATFORM=offscreen "$prog" --version 2>/dev/null)
  want="$(basename "$prog") $version"
  [ "$got" = "$want" ] || { echo "$prog --version: '$got', expected '$want'"; fail=1; }
done
grep -q "<release version=\"$version\"" "$metainfo" || { echo "$metainfo has no release $version"; fail=1; }
exit $fail
