#!/bin/sh
# check_installer.sh SOURCE_DIR BUILD_DIR VERSION: the Windows installer built from the
# project's settings with makensis, its script holding the Start-menu entry, the
# uninstaller and the file association, and the zip holding the programs in one folder.
set -eu
src=$1 build=$2 version=$3
out="$build/installer-check"
rm -rf "$out"
cmake -S "$src/tests/packaging/installer" -B "$out" -DKELVO_ROOT="$src" -DKELVO_VERSION="$version" >"$out.log" 2>&1 ||
  { cat "$out.log"; exit 1; }
(cd "$out" && cpack -G "NSIS;ZIP" >>"$out.log" 2>&1) || { cat "$out.log"; find "$out" -name 'NSISOutput.log' -exec tail -n 30 {} \; ; exit 1; }
fail=0
exe="$out/Kelvo-$version-win64.exe" zip="$out/Kelvo-$version-win64.zip"
[ -s "$exe" ] || { echo "no installer: $exe"; fail=1; }
nsi=$(find "$out/_CPack_Packages" -name project.nsi | head -n 1)
for want in 'CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Kelvo.lnk" "$INSTDIR\bin\kelvo.exe"' \
            'WriteUninstaller "$INSTDIR\Uninstall.exe"' \
            "!include \"$src/res/windows/associate.nsh\"" "!include \"$src/res/windows/unassociate.nsh\""; do
  grep -qF "$want" "$nsi" || { echo "the installer script lacks: $want"; fail=1; }
done
# What the script tells Windows: the double-click runs kelvo FILE.
grep -qF "'\"\$INSTDIR\\bin\\kelvo.exe\" \"%1\"'" "$src/res/windows/associate.nsh" || { echo "no open command"; fail=1; }
listing=$(unzip -Z1 "$zip")
for f in bin/kelvo.exe bin/kelvoctl.exe bin/kelvo-sim.exe; do
  echo "$listing" | grep -qx "Kelvo-$version-win64/$f" || { echo "the zip lacks $f"; fail=1; }
done
exit $fail
