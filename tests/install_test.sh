#!/usr/bin/env bash
# install_test.sh BUILD tree|deb
#   tree: cmake --install into a temporary DESTDIR, check the layout, the
#         desktop entry and the manual pages, and run the installed
#         tidewell-capture from there.
#   deb:  build the Debian package, check its fields, dependencies and
#         contents, unpack it into a throw-away root and run the capture from
#         there.
set -euo pipefail
build=$1
mode=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
  usr/bin/tidewell
  usr/bin/tidewell-capture
  usr/share/applications/tidewell.desktop
  usr/share/icons/hicolor/128x128/apps/tidewell.png
  usr/share/man/man1/tidewell.1
  usr/share/man/man1/tidewell-capture.1
)

check_tree() {
  local top=$1
  for f in "${expected[@]}"; do
    [[ -f $top/$f ]] || fail "missing $f"
  done
  [[ -x $top/usr/bin/tidewell && -x $top/usr/bin/tidewell-capture ]] || fail "the programs are not executable"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$top/usr/share/applications/tidewell.desktop" || fail "desktop entry does not validate"
  fi
  for page in tidewell tidewell-capture; do
    local warnings
    warnings=$(MANWIDTH=80 man --warnings -l "$top/usr/share/man/man1/$page.1" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man $page: $warnings"
  done
  MANWIDTH=80 man -l "$top/usr/share/man/man1/tidewell.1" 2>/dev/null | grep -q 'tilt down' ||
    fail "tidewell's manual page does not list the keys"
  MANWIDTH=80 man -l "$top/usr/share/man/man1/tidewell-capture.1" 2>/dev/null | grep -q 'EXIT STATUS' ||
    fail "tidewell-capture's manual page has no exit statuses"
  env -u DISPLAY "$top/usr/bin/tidewell-capture" --frames 10 --out "$root/frame.png" || fail "the installed capture failed"
  [[ -s $root/frame.png ]] || fail "the installed capture wrote no picture"
}

case $mode in
  tree)
    DESTDIR=$root/tree cmake --install "$build" --prefix /usr >/dev/null
    check_tree "$root/tree"
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$root/pkg" >/dev/null) || fail "cpack failed"
    deb=$(ls "$root"/pkg/*.deb)
    info=$(dpkg-deb --info "$deb")
    for dep in libglut3.12 libglu1-mesa libgl1 libegl1 libpng16-16; do
      grep -E '^ Depends:' <<<"$info" | grep -q "$dep" || fail "the package does not depend on $dep"
    done
    grep -q '^ Maintainer: .' <<<"$info" || fail "no maintainer"
    grep -q '^ Description: ' <<<"$info" || fail "no description"
    contents=$(dpkg-deb --contents "$deb")
    for f in "${expected[@]}"; do
      grep -q "\./$f\$" <<<"$contents" || fail "the package lacks $f"
    done
    dpkg-deb -x "$deb" "$root/unpacked"
    check_tree "$root/unpacked"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "install test ($mode): passed"
