#!/usr/bin/env bash
# The Debian package, made from this build as it is (no second build):
# packs it with CPack, unpacks it into a scratch root with dpkg-deb -x, and
# runs the unpacked program, which must find its library, fonts and icons
# inside that root: --version, a usage error, and an offscreen start that
# loads every QML file (--check-qml). Exit 77 (skipped) without the Debian
# tools. Arguments: BUILD_DIR VERSION APP_ID.
set -euo pipefail
build="$1" version="$2" app_id="$3"

for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
[ -x "$build/bin/corvane" ] || { echo "FAIL: $build/bin/corvane is not built"; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf --one-file-system "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

start=$SECONDS
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/corvane_"$version"_*.deb)
[ -f "${debs[0]}" ] || { cat "$scratch/cpack.log"; fail "no corvane_${version}_*.deb made"; }
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, $((SECONDS - start)) s"

# The control data: Depends computed from the binaries plus the phone tools.
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libimobiledevice-utils usbmuxd libqt6quick6 libmpv2; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -qw ifuse <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "ifuse is not recommended"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/corvane usr/lib/corvane/libApp.so usr/share/corvane/fonts/Vazirmatn-Regular.ttf \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" "usr/share/icons/hicolor/256x256/apps/$app_id.png" \
    usr/share/doc/corvane/copyright; do
  [ -e "$root/$file" ] || fail "$file missing from the package"
done
# The library comes from the package through the run path, never from the build.
libapp="$(ldd "$root/usr/bin/corvane" | awk '/libApp.so/ {print $3}')"
[ "$(readlink -f "$libapp")" = "$(readlink -f "$root/usr/lib/corvane/libApp.so")" ] \
  || fail "the unpacked program loads libApp.so from '$libapp'"

program="$root/usr/bin/corvane"
out="$("$program" --version)" || fail "--version failed"
[ "$out" = "corvane $version" ] || fail "--version printed '$out'"
set +e
"$program" --no-such-option >/dev/null 2>"$scratch/err"
code=$?
set -e
[ "$code" = 2 ] || fail "an unknown option ended with $code, not 2"
grep -q -- "--no-such-option" "$scratch/err" || fail "the usage error does not name the option"

# Metadata checks when their tools are present (scripts/setup installs them).
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "AppStream metadata invalid"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry invalid"
fi

# An offscreen start that loads every QML file, with its own home.
home="$scratch/home"
mkdir -p "$home"
mkdir -m 700 "$scratch/run"
start=$SECONDS
if ! env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$program" --check-qml >"$scratch/check.log" 2>&1; then
  cat "$scratch/check.log"
  fail "the unpacked program's QML check failed"
fi
grep "check-qml" "$scratch/check.log"
echo "check-qml: $((SECONDS - start)) s"
echo "PASS"
