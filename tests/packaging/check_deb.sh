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
for path in ./usr/bin/kelvo ./usr/bin/kelvoctl ./usr/bin/kelvo-sim \
            "./usr/share/applications/$id.desktop" "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
            "./usr/share/metainfo/$id.metainfo.xml" \
            ./usr/share/man/man1/kelvo.1 ./usr/share/man/man1/kelvoctl.1 ./usr/share/man/man1/kelvo-sim.1 \
            ./usr/share/bash-completion/completions/kelvoctl; do
  echo "$contents" | grep -qx "$path" || { echo "missing in $(basename "$deb"): $path"; fail=1; }
done
echo "$contents" | grep -q '^\./usr/lib/udev/rules\.d/.*\.rules$' || { echo "missing: the udev rule"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6serialport6 libhidapi-hidraw0 qt6-qpa-plugins; do
  echo "$depends" | grep -q "$lib" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
# Stripped: the programs are small.
size=$(dpkg-deb --info "$deb" | sed -n 's/^ *Installed-Size: *//p')
[ "$size" -lt 20000 ] || { echo "Installed-Size $size KiB: not stripped?"; fail=1; }
exit $fail
