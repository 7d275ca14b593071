#!/bin/sh
# check_source_list.sh SOURCE_DIR BUILD_DIR: the files scripts/windows-syntax lists for a
# platform are the ones CMake compiles there. Shown here for Linux, where this build's
# compile_commands.json says what was compiled (the benchmarks and generated files aside);
# the Windows workflow makes the same comparison for Windows.
set -eu
src=$1 build=$2
grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/.*"file": *"//; s/"$//' | sed "s|^$src/||" |
  grep -v -e '^/' -e '_autogen/' -e '/\.rcc/' -e '^bench/' -e '/cmake_pch\.hxx\.cxx$' | sort -u >"$build/compiled-sources.txt"
"$src/scripts/windows-syntax" --list linux | sort -u >"$build/listed-sources.txt"
diff -u "$build/listed-sources.txt" "$build/compiled-sources.txt"
