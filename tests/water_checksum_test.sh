#!/usr/bin/env bash
# water_checksum_test.sh EXPECTED COMMAND...: runs COMMAND with the idle-call
# counts of EXPECTED (lines "N checksum") and fails unless it prints exactly
# those lines. COMMAND's own status 77 (no such form of the step here) is
# passed on, for CTest to count the test as skipped.
set -uo pipefail
expected=$1
shift
mapfile -t counts < <(cut -d' ' -f1 "$expected")
actual=$("$@" "${counts[@]}")
status=$?
[[ $status -eq 77 ]] && exit 77
if [[ $status -ne 0 ]]; then
  echo "FAIL: $* exited with status $status" >&2
  exit 1
fi
if [[ $actual != "$(cat "$expected")" ]]; then
  echo "FAIL: the water differs from $expected" >&2
  diff <(cat "$expected") <(echo "$actual") >&2
  exit 1
fi
echo "$actual"
