#!/usr/bin/env bash
# install_test.sh BUILD tree|deb VERSION SOURCE
#   tree: cmake --install into a temporary DESTDIR, check the layout, the
#         desktop entry, the AppStream metadata, the icons, the manual pages,
#         the licence and changelog, and run the installed tidewell-capture.
#   deb:  build the Debian package, run lintian on it (any error or warning
#         fails), check its fields and that its dependencies provide every
#         library the programs load, unpack it into a throw-away root and
#         check that as above.
# VERSION is project()'s; SOURCE is the source tree (for LICENSE).
set -euo pipefail
build=$1
mode=$2
version=$3
source=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Each step that starts a program gets its own deadline, well inside the
# test's own, so a hung one names itself.
limited() { timeout --kill-after=10 "$@"; }

expected=(
  usr/bin/tidewell
  usr/bin/tidewell-capture
  usr/share/applications/tidewell.desktop
  usr/share/metainfo/org.example.tidewell.metainfo.xml
  usr/share/icons/hicolor/64x64/apps/tidewell.png
  usr/share/icons/hicolor/128x128/apps/tidewell.png
  usr/share/icons/hicolor/256x256/apps/tidewell.png
  usr/share/man/man1/tidewell.1.gz
  usr/share/man/man1/tidewell-capture.1.gz
  usr/share/doc/tidewell/copyright
  usr/share/doc/tidewell/changelog.gz
)

# Width and height from a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'
}

# gzip -n: no file name (flag 8) and no time in the header, as Debian wants.
bare_gzip() {
  [[ $(od -An -tu1 -j3 -N5 "$1" | tr -s ' ') == " 0 0 0 0 0" ]]
}

check_tree() {
  local top=$1 out
  for f in "${expected[@]}"; do
    [[ -f $top/$f ]] || fail "missing $f"
  done
  [[ -x $top/usr/bin/tidewell && -x $top/usr/bin/tidewell-capture ]] || fail "the programs are not executable"

  # Hints count too: desktop-file-validate prints nothing for a good entry.
  out=$(desktop-file-validate "$top/usr/share/applications/tidewell.desktop" 2>&1) ||
    fail "desktop entry does not validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate: $out"
  # The metainfo file, and its desktop entry and icons as installed.
  out=$(limited 60 appstreamcli validate-tree --no-net --no-color "$top" 2>&1) || fail "appstreamcli validate-tree: $out"
  ! grep -qE '^[EW]:' <<<"$out" || fail "appstreamcli validate-tree: $out"
  grep -q "<release version=\"$version\"" "$top/usr/share/metainfo/org.example.tidewell.metainfo.xml" ||
    fail "the AppStream metadata does not name release $version"
  for size in 64 128 256; do
    [[ $(png_size "$top/usr/share/icons/hicolor/${size}x${size}/apps/tidewell.png") == "${size}x${size}" ]] ||
      fail "the ${size}x${size} icon is not ${size} by ${size} pixels"
  done

  for f in usr/share/man/man1/tidewell.1.gz usr/share/man/man1/tidewell-capture.1.gz usr/share/doc/tidewell/changelog.gz; do
    bare_gzip "$top/$f" || fail "$f was not compressed with gzip -n"
  done
  for page in tidewell tidewell-capture; do
    local file=$top/usr/share/man/man1/$page.1.gz warnings
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man $page: $warnings"
    zcat "$file" | grep -q "^\.TH .* \"Tidewell $version\"" || fail "man $page does not give version $version"
  done
  MANWIDTH=80 man -l "$top/usr/share/man/man1/tidewell.1.gz" 2>/dev/null | grep -q 'tilt down' ||
    fail "tidewell's manual page does not list the keys"
  MANWIDTH=80 man -l "$top/usr/share/man/man1/tidewell-capture.1.gz" 2>/dev/null | grep -q 'EXIT STATUS' ||
    fail "tidewell-capture's manual page has no exit statuses"

  # The copyright file holds LICENSE's text, line for line.
  local doc=$top/usr/share/doc/tidewell
  grep -q '^License: Expat$' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
  diff <(sed -n '/^Copyright (c) /{s/^Copyright (c) /Copyright: /;p}' "$source/LICENSE") \
    <(grep '^Copyright: ' "$doc/copyright") >/dev/null || fail "copyright's holder is not LICENSE's"
  diff <(sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '/./,$!d') \
    <(sed '1,/^License: /d; s/^ \.$//; s/^ //' "$doc/copyright") >/dev/null ||
    fail "copyright's licence text is not LICENSE's"
  zcat "$doc/changelog.gz" | head -1 | grep -q "^tidewell ($version) " ||
    fail "the changelog does not start with release $version"

  out=$(limited 30 "$top/usr/bin/tidewell-capture" --version) || fail "tidewell-capture --version failed"
  [[ $out == "tidewell-capture $version" ]] || fail "tidewell-capture --version printed '$out'"
  limited 60 env -u DISPLAY "$top/usr/bin/tidewell-capture" --frames 10 --out "$root/frame.png" || fail "the installed capture failed"
  [[ -s $root/frame.png ]] || fail "the installed capture wrote no picture"
}

# The package that installed a shared library, whichever of /lib and /usr/lib
# (the same folder on merged-/usr systems) dpkg recorded it under.
owner_of() {
  local path=$1 candidates=("$1") p
  candidates+=("$(readlink -f "$path")")
  case $path in
    /usr/*) candidates+=("${path#/usr}") ;;
    *) candidates+=("/usr$path") ;;
  esac
  for p in "${candidates[@]}"; do
    if owner=$(dpkg-query -S "$p" 2>/dev/null); then
      owner=${owner%%: *}
      echo "${owner%%:*}"
      return 0
    fi
  done
  return 1
}

# Every library a program names as NEEDED comes from a package that Depends
# lists, so a library added to the build cannot go missing from the package.
check_dependencies() {
  local top=$1 depends=$2 program soname path package
  local names
  names=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | sort -u)
  for program in "$top"/usr/bin/*; do
    while read -r soname; do
      path=$(ldd "$program" | awk -v lib="$soname" '$1 == lib && $2 == "=>" { print $3 }')
      [[ -n $path ]] || fail "$(basename "$program") needs $soname, which this machine cannot find"
      package=$(owner_of "$path") || fail "no package owns $path ($soname)"
      grep -qx "$package" <<<"$names" ||
        fail "$(basename "$program") needs $soname from $package, which Depends does not list: $depends"
    done < <(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
  done
}

case $mode in
  tree)
    DESTDIR=$root/tree cmake --install "$build" --prefix /usr >/dev/null
    check_tree "$root/tree"
    ;;
  deb)
    (cd "$build" && limited 120 cpack -G DEB -B "$root/pkg" >/dev/null) || fail "cpack failed"
    deb=$(ls "$root"/pkg/*.deb)
    [[ $(basename "$deb") == tidewell_${version}_*.deb ]] || fail "the package is $(basename "$deb"), not version $version"
    [[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
    [[ $(dpkg-deb --field "$deb" Section) == science ]] || fail "the package is not in section science"
    [[ -n $(dpkg-deb --field "$deb" Maintainer) ]] || fail "no maintainer"
    [[ -n $(dpkg-deb --field "$deb" Description) ]] || fail "no description"

    # Informational and pedantic tags are printed but do not fail the test.
    # lintian warns about being run as root on its standard error.
    echo "lintian:"
    lintian_out=$(limited 180 lintian --fail-on error,warning --info --pedantic --display-experimental "$deb" 2>/dev/null) ||
      fail "lintian: $lintian_out"
    echo "${lintian_out:-  (no tags)}"
    ! grep -qE '^[EW]: ' <<<"$lintian_out" || fail "lintian reports errors or warnings"

    contents=$(dpkg-deb --contents "$deb")
    for f in "${expected[@]}"; do
      grep -q "\./$f\$" <<<"$contents" || fail "the package lacks $f"
    done
    dpkg-deb -x "$deb" "$root/unpacked"
    check_dependencies "$root/unpacked" "$(dpkg-deb --field "$deb" Depends)"
    check_tree "$root/unpacked"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "install test ($mode): passed"
