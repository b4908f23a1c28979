#!/usr/bin/env bash
# doc_examples_test.sh SOURCE BUILD: every tidewell-capture command that the
# README and docs/capture.md show, run as a reader would paste it (in a
# folder of its own, where build/ is the build): each must succeed and
# write what its --out names, or for a pipeline from --out - into an
# encoder, the file the pipeline's last word names. The links they show
# are the page's tests' (tests/web/links.test.mjs).
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

ln -s "$build" "$work/build"
count=0
for doc in README.md docs/capture.md; do
  # A command in a code block: indented four spaces, starting with the
  # tool's path; a trailing "# ..." is the doc's comment.
  while IFS= read -r line; do
    command=${line#    }
    out=$(sed -n 's/.*--out \([^ ]*\).*/\1/p' <<<"$command")
    [[ -n $out ]] || fail "$doc: no --out in: $command"
    if [[ $out == - ]]; then
      [[ $command == *" | "* ]] || fail "$doc: --out - into no pipe in: $command"
      out=${command##* }
    fi
    rm -rf "${work:?}/$out"
    # pipefail: a capture that fails is a failure, whatever the encoder made.
    (cd "$work" && bash -o pipefail -c "$command" </dev/null) >"$work/log" 2>&1 ||
      fail "$doc: $command: $(tail -5 "$work/log")"
    [[ -s $work/$out || -d $work/$out ]] || fail "$doc: $command wrote no $out"
    count=$((count + 1))
  done < <(grep -E '^    build/tidewell-capture ' "$source/$doc")
done
[[ $count -ge 11 ]] || fail "only $count commands found in the docs"
echo "ok: $count commands"
