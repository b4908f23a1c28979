#!/usr/bin/env bash
# script_test.sh SOURCE_DIR CASE: the scripts in scripts/ as a user meets them.
#   with-xvfb-forwards SIGNAL: with-xvfb, sent SIGNAL (INT or TERM), passes it
#       on to its command, waits for it, exits with its status and stops the
#       server.
#   run-reports-early-death: scripts/run, when the program dies at start,
#       says so at once with the program's status and exits with it.
#   expect-output-counts-the-status: tests/expect_output.sh passes a command
#       only when it prints what is asked and exits with 0.
#   package-lock-waits: wait-for-package-lock, while another process holds a
#       lock file, names it and waits until it lets go, or says so and
#       fails when the time runs out.
set -euo pipefail
top=$1
case_name=$2
work=$(mktemp -d)
leftover=
cleanup() {
  [[ -z $leftover ]] || kill -KILL "$leftover" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# until SECONDS COMMAND...: runs COMMAND every 0.05 s until it succeeds;
# fails once SECONDS have passed.
until_true() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

gone() { ! kill -0 "$1" 2>/dev/null; }

# child_named PARENT NAME: the pid of PARENT's child called NAME.
child_named() {
  local stat pid comm state ppid rest
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm state ppid rest <"$stat" 2>/dev/null || continue
    if [[ $ppid == "$1" && $comm == "($2)" ]]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

forwards() {
  local signal=$1
  # The command notes its pid and display, and ends with status 7 when the
  # signal reaches it. with-xvfb starts as a foreground job would: a
  # background job starts with SIGINT ignored, and could not take it.
  (
    trap - INT QUIT
    exec "$top/scripts/with-xvfb" sh -c '
      trap "echo reached >\"$1/reached\"; exit 7" INT TERM
      echo $$ >"$1/pid"
      echo "$DISPLAY" >"$1/display.new" && mv "$1/display.new" "$1/display"
      while :; do sleep 0.05; done' sh "$work"
  ) &
  local wrapper=$!
  until_true 15 test -s "$work/display" || fail "with-xvfb did not start its command"
  leftover=$(cat "$work/pid")
  local server
  server=$(child_named "$wrapper" Xvfb) || fail "with-xvfb runs no Xvfb"
  kill -"$signal" "$wrapper"
  until_true 15 gone "$wrapper" || fail "with-xvfb did not end after SIG$signal"
  local status=0
  wait "$wrapper" || status=$?
  [[ -f $work/reached ]] || fail "SIG$signal did not reach the command"
  gone "$leftover" || fail "the command still runs after SIG$signal"
  [[ $status -eq 7 ]] || fail "with-xvfb exited with $status, not the command's 7"
  gone "$server" || fail "Xvfb ($server) still runs"
}

early_death() {
  # A program that cannot start, standing in for tidewell in a build folder.
  mkdir "$work/build"
  printf '#!/bin/sh\necho "tidewell: cannot start" >&2\nexit 3\n' >"$work/build/tidewell"
  chmod +x "$work/build/tidewell"
  local start=$SECONDS status=0
  env -u DISPLAY BUILD="$work/build" timeout 60 "$top/scripts/run" >"$work/out" 2>&1 || status=$?
  local took=$((SECONDS - start))
  cat "$work/out"
  [[ $status -eq 3 ]] || fail "run exited with $status, not the program's 3"
  grep -q 'status 3' "$work/out" || fail "run did not report the program's status"
  ((took < 10)) || fail "run took $took s to report the failure"
}

counts_the_status() {
  local expect=$top/tests/expect_output.sh table='echo "| speed-up | 9.6x |"; echo "| frame | 10 |"'
  "$expect" 'speed-up \| [0-9.]+x' 'frame \|' -- sh -c "$table" || fail "a full table with status 0 failed"
  ! "$expect" 'speed-up \| [0-9.]+x' -- sh -c "$table; exit 3" || fail "status 3 passed"
  ! "$expect" 'speed-up \| [0-9.]+x' -- sh -c "$table; kill -SEGV \$\$" || fail "a crash passed"
  ! "$expect" 'speed-up \| [0-9.]+x' 'plain step \|' -- sh -c "$table" || fail "a missing row passed"
}

lock_waits() {
  local lock=$work/lock release=$work/release
  : >"$lock"
  mkfifo "$release"
  # The other package manager: holds the lock until told to let go.
  flock "$lock" sh -c 'read -r go <"$1"' sh "$release" &
  local holder=$!
  leftover=$holder
  until_true 15 grep -q " $holder " /proc/locks || fail "the holder took no lock"
  local status=0
  "$top/scripts/wait-for-package-lock" 1 "$lock" 2>"$work/out" || status=$?
  cat "$work/out"
  [[ $status -eq 1 ]] || fail "with the lock held past the time, it exited with $status"
  grep -q "^the package lock is still held, after 1 s, by PID $holder (flock " "$work/out" ||
    fail "it did not name the holder when it gave up"
  "$top/scripts/wait-for-package-lock" 60 "$lock" 2>"$work/out" &
  local waiter=$!
  until_true 15 grep -q "^Waiting up to 1 min for the package lock, held by PID $holder (flock " "$work/out" ||
    fail "it did not say what it waits for: $(cat "$work/out")"
  echo go >"$release"
  status=0
  wait "$waiter" || status=$?
  cat "$work/out"
  [[ $status -eq 0 ]] || fail "once the lock was let go, it exited with $status"
  wait "$holder" || true
  leftover=
  "$top/scripts/wait-for-package-lock" 0 "$lock" "$work/missing" || fail "a free lock and a missing one: not free"
}

case $case_name in
with-xvfb-forwards) forwards "$3" ;;
run-reports-early-death) early_death ;;
expect-output-counts-the-status) counts_the_status ;;
package-lock-waits) lock_waits ;;
*) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name ${3:-}"
