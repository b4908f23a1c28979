#!/usr/bin/env bash
# make_targets_test.sh SOURCE BUILD: what the Makefile's targets ask of the
# machine and of the build folder.
#   - make build (and so make run and make package) configures a new folder
#     with neither test library to be found;
#   - make test's configure turns the tests on in that folder, and make
#     build's after it keeps them, so either order works;
#   - make install builds nothing, installs nothing without a build, and
#     takes a build folder whose path has a space in it.
set -euo pipefail
source=$1
build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# make in the source tree, free of the flags of any make that runs this test.
mk() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source" --no-print-directory "$@"; }

# The configure command a target runs, for a build folder of our own.
configure_of() {
  mk -n "$1" BUILD="$2" | grep '^cmake -S ' ||
    fail "make $1 runs no configure"
}
configure() {
  (cd "$source" && eval "$*") >"$root/configure.log" 2>&1 || { cat "$root/configure.log" >&2; return 1; }
}
tests_in() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'; }

configure "$(configure_of build "$root/bare")" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON || fail "make build's configure needs a test library"

folder=$root/fresh
configure "$(configure_of build "$folder")" || fail "make build's configure failed"
[[ $(tests_in "$folder") -eq 0 ]] || fail "make build configured tests in a new folder"
configure "$(configure_of test-build "$folder")" || fail "make test's configure failed after make build's"
tests=$(tests_in "$folder")
[[ $tests -gt 0 ]] || fail "make test configured no tests"
configure "$(configure_of build "$folder")" || fail "make build's configure failed after make test's"
[[ $(tests_in "$folder") -eq $tests ]] && grep -q '^BUILD_TESTING:BOOL=ON$' "$folder/CMakeCache.txt" ||
  fail "make build after make test dropped the tests"

plan=$(mk -n install BUILD="$build")
if grep -E 'install-deps|cmake -S|cmake --build' <<<"$plan"; then
  fail "make install would install packages, configure or build"
fi
mkdir "$root/empty"
if mk install BUILD="$root/empty" DESTDIR="$root/none" >"$root/out" 2>&1; then
  fail "make install succeeded with nothing built"
fi
grep -q 'run make build first' "$root/out" || fail "make install without a build said: $(cat "$root/out")"
[[ -z $(ls -A "$root/empty") && ! -e $root/none ]] || fail "make install without a build wrote files"

ln -s "$build" "$root/with space"
mk install BUILD="$root/with space" DESTDIR="$root/stage" PREFIX=/usr \
  >"$root/out" 2>&1 || fail "make install from a folder with a space: $(cat "$root/out")"
[[ -x $root/stage/usr/bin/tidewell && -x $root/stage/usr/bin/tidewell-capture ]] || fail "make install installed no programs"
