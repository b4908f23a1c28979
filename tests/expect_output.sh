#!/usr/bin/env bash
# expect_output.sh PATTERN... -- COMMAND...: runs COMMAND and passes only if it
# exits with status 0 and every PATTERN (an extended regular expression)
# matches a line of what it wrote. A program that prints its results and then
# fails (a leak report at exit, a crash in teardown) fails here.
set -uo pipefail
patterns=()
while [[ $# -gt 0 && $1 != -- ]]; do
  patterns+=("$1")
  shift
done
[[ $# -gt 1 ]] || { echo "usage: expect_output.sh PATTERN... -- COMMAND..." >&2; exit 2; }
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
"$@" >"$out" 2>&1 || status=$?
cat "$out"
failed=0
for pattern in "${patterns[@]}"; do
  if ! grep -qE -- "$pattern" "$out"; then
    echo "expect_output: no line matches: $pattern" >&2
    failed=1
  fi
done
if [[ $status -ne 0 ]]; then
  echo "expect_output: $1 exited with status $status" >&2
  failed=1
fi
exit "$failed"
