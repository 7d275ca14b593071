#!/bin/sh
# check_source_list.sh SOURCE_DIR BUILD_DIR: the files scripts/windows-syntax lists for a
# platform are the ones CMake compiles there. Shown here for Linux, where this build's
# compile_commands.json says what was compiled (the benchmarks and generated files aside);
# the Windows workflow makes the same comparison for Windows.
set -eu
src=$1 build=$2
# A unity build compiles its batches' files through the generated unity_*.cxx.
files=$(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/.*"file": *"//; s/"$//')
{
  printf '%s\n' "$files"
  printf '%s\n' "$files" | grep '/Unity/unity_[0-9]*_cxx\.cxx$' | while read -r u; do
    sed -n 's/^#include "\(.*\)"$/\1/p' "$u"
  done
} | sed "s|^$src/||" |
  grep -v -e '^/' -e '_autogen/' -e '/\.rcc/' -e '^bench/' -e '/cmake_pch\.hxx\.cxx$' -e '/Unity/unity_[0-9]*_cxx\.cxx$' | sort -u >"$build/compiled-sources.txt"
"$src/scripts/windows-syntax" --list linux | sort -u >"$build/listed-sources.txt"
diff -u "$build/listed-sources.txt" "$build/compiled-sources.txt"
