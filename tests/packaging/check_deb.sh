#!/bin/sh
# check_deb.sh BUILD_DIR APP_ID [lintian|no-lintian]: builds the .deb from the build tree and checks that it
# holds the programs, the rule, the desktop entry, the icon, the metainfo, the compressed
# man pages, the completion, the copyright file and the changelog, names its libraries as
# dependencies, and that lintian has nothing to say about it, down to pedantic remarks.
set -eu
build=$1 id=$2 lintian=${3:-lintian}
out="$build/deb-check"
rm -rf "$out"
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
fail=0
for path in ./usr/bin/kelvo ./usr/bin/kelvoctl ./usr/bin/kelvo-sim ./usr/bin/kelvo-serve \
            "./usr/share/applications/$id.desktop" "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
            "./usr/share/metainfo/$id.metainfo.xml" \
            ./usr/share/man/man1/kelvo.1.gz ./usr/share/man/man1/kelvoctl.1.gz ./usr/share/man/man1/kelvo-sim.1.gz ./usr/share/man/man1/kelvo-serve.1.gz \
            ./usr/share/bash-completion/completions/kelvoctl \
            ./usr/share/doc/kelvo/copyright ./usr/share/doc/kelvo/changelog.gz; do
  echo "$contents" | grep -qx "$path" || { echo "missing in $(basename "$deb"): $path"; fail=1; }
done
echo "$contents" | grep -q '^\./usr/lib/udev/rules\.d/.*\.rules$' || { echo "missing: the udev rule"; fail=1; }
echo "$contents" | grep -q '^\./usr/lib/systemd/system/kelvo-serve@\.service$' || { echo "missing: the service unit"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6serialport6 libhidapi-hidraw0 qt6-qpa-plugins; do
  echo "$depends" | grep -q "$lib" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
# The programs are stripped: no symbol table, no debug sections.
dpkg-deb -x "$deb" "$out/root"
for prog in kelvo kelvoctl kelvo-sim kelvo-serve; do
  if readelf -S "$out/root/usr/bin/$prog" | grep -Eq '\.symtab|\.debug_'; then
    echo "not stripped: usr/bin/$prog"; fail=1
  fi
done
# What a Debian archive would say about it.
if [ "$lintian" = no-lintian ]; then
  : # a sanitizer or debug build: not what ships
elif command -v lintian >/dev/null; then
  # (On stderr lintian only says that it runs as root, which the suite does.)
  if ! report=$(lintian --fail-on error,warning --display-level '>=pedantic' "$deb" 2>"$out/lintian.err") ||
     [ -n "$report" ]; then
    echo "lintian on $(basename "$deb"):"; echo "$report"; cat "$out/lintian.err"; fail=1
  fi
else
  echo "lintian is not installed (Debian package lintian)"; fail=1
fi
exit $fail
