#!/bin/sh
# check_deb.sh BUILD_DIR APP_ID: builds the .deb from the build tree and checks that it
# holds the programs, the rule, the desktop entry, the icon, the metainfo, the man pages
# and the completion, and names its libraries as dependencies.
set -eu
build=$1 id=$2
out="$build/deb-check"
rm -rf "$out"
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
fail=0
for path in ./usr/bin/kelvo ./usr/bin/kelvoctl ./usr/bin/kelvo-sim ./usr/bin/kelvo-serve \
            ./usr/share/man/man1/kelvo-serve.1 \
            "./usr/share/applications/$id.desktop" "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
            "./usr/share/metainfo/$id.metainfo.xml" \
            ./usr/share/man/man1/kelvo.1 ./usr/share/man/man1/kelvoctl.1 ./usr/share/man/man1/kelvo-sim.1 \
            ./usr/share/bash-completion/completions/kelvoctl; do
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
exit $fail
