#!/usr/bin/env bash
# water_checksum_args_test.sh COMMAND...: the step counts tidewell-water-checksum
# takes and those it refuses, each refusal with status 2 and one line that
# says what was wrong, before any step is made.
set -uo pipefail
fail=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# refused ARGUMENT... -- PATTERN: COMMAND with the arguments exits with
# status 2, prints nothing, and its one line of errors matches PATTERN.
refused() {
  local args=()
  while [[ $1 != -- ]]; do
    args+=("$1")
    shift
  done
  local pattern=$2 out status
  out=$(timeout 10 "${command[@]}" "${args[@]}" 2>"$err")
  status=$?
  if [[ $status -ne 2 || -n $out || $(wc -l <"$err") -ne 1 ]] || ! grep -qE -- "$pattern" "$err"; then
    echo "FAIL: $(printf "'%s' " "${args[@]}")gave status $status, output '$out' and: $(cat "$err")" >&2
    fail=1
  fi
}

command=("$@")
refused 99999999999999999999 -- "^tidewell-water-checksum: N 99999999999999999999 is too large \(at most 9223372036854775807\)$"
refused 9223372036854775808 -- "N 9223372036854775808 is too large"
refused ' 5' -- "^tidewell-water-checksum: N takes a positive whole number, not ' 5'$"
refused '5 ' -- "not '5 '$"
refused +5 -- "not '\+5'$"
refused -5 -- "not '-5'$"
refused -0 -- "not '-0'$"
refused 5x -- "not '5x'$"
refused '' -- "not ''$"
refused 1 5 2 -- "^tidewell-water-checksum: N 2 comes after 5: the counts go in ascending order$"
refused 1 ' 2' -- "not ' 2'$"

# Taken: 0 (the still surface), leading zeros, a count given twice.
lines=$("${command[@]}" 0 001 1 2>&1)
status=$?
flat=$("${command[@]}" 0)
if [[ $status -ne 0 || $lines != "$flat"$'\n'"1 c8c8a86f5518a16d"$'\n'"1 c8c8a86f5518a16d" ]]; then
  echo "FAIL: 0 001 1 gave status $status and: $lines" >&2
  fail=1
fi
exit "$fail"
