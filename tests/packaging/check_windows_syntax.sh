#!/bin/sh
# check_windows_syntax.sh SOURCE_DIR BUILD_DIR: the Windows syntax stage stops at a POSIX
# header outside a seam (even one mingw-w64 has) and lets a guarded one through.
set -u
src=$1 build=$2 fixtures=$1/tests/packaging/windows_syntax
if out=$("$src/scripts/windows-syntax" "$build" "$fixtures/posix_header.cpp" 2>&1); then
  echo "an unguarded <unistd.h> passed the Windows syntax stage:"; echo "$out"; exit 1
fi
echo "$out" | grep -q 'POSIX header <unistd.h> outside a platform seam' || { echo "$out"; exit 1; }
"$src/scripts/windows-syntax" "$build" "$fixtures/guarded_header.cpp"
