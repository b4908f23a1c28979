#!/usr/bin/env bash
# tests/tsan_capture.sh SOURCE BUILD: the capture tool's suites under
# ThreadSanitizer, and each report sorted by who made the accesses.
#
# BUILD is configured with -fsanitize=thread (README, on the capture). Mesa is
# not instrumented: ThreadSanitizer sees only what Mesa does through the
# calls it intercepts (pthread_mutex_*, pthread_cond_*, memcpy, free), not
# the atomics with which llvmpipe hands its fences between its threads, so
# it reports races on Mesa's own mutexes and condition variables. A report
# is Mesa's when every access it names is made in Mesa: the first frame of
# each access's stack outside the sanitizer is in Mesa's driver, LLVM or
# EGL. Any other report names Tidewell's code (or a library called from
# ours, with its frame first) and fails the run, printed whole; Mesa's are
# counted.
set -euo pipefail
source=${1:?usage: tests/tsan_capture.sh SOURCE BUILD}
build=${2:?usage: tests/tsan_capture.sh SOURCE BUILD}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The address-space tests skip themselves: the sanitizer's shadow memory
# passes any ulimit -v.
export TSAN_OPTIONS="halt_on_error=0 exitcode=0 log_path=$logs/report"
status=0
"$source/scripts/with-xvfb" ctest --test-dir "$build" -R '^(Capture|CaptureRun|RunCapture|PngOutput|Video|VideoOutput|YuvConverter|CaptureLimits|AtomicFileDeathTest)\.' \
  --output-on-failure -j "${JOBS:-4}" || status=1

shopt -s nullglob
reports=("$logs"/report.*)
mesa='\((swrast_dri\.so|libgallium[^)]*|libLLVM[^)]*|libEGL_mesa\.so[^)]*|libglapi\.so[^)]*)\+'
# Each report as one line, "MESA" and its title, or as its whole text
# followed by a line "OURS".
sorted=$(awk -v mesa="$mesa" '
  /^WARNING: ThreadSanitizer:/ { text = ""; accesses = 0; inMesa = 0; inStack = 0 }
  { text = text $0 "\n" }
  /^  (Write|Read|Atomic|Previous|Mutex M[0-9]+ acquired)/ { inStack = 1; accesses++; first = 1; next }
  /^  [^ ]/ { inStack = 0 }
  inStack && first && /^    #[0-9]+ / && !/libtsan/ { first = 0; if ($0 ~ mesa) inMesa++ }
  /^SUMMARY: ThreadSanitizer:/ {
    if (accesses > 0 && inMesa == accesses) print "MESA " $0; else printf "%sOURS\n", text
  }' /dev/null "${reports[@]}")
theirs=$(grep -c '^MESA ' <<<"$sorted" || true)
ours=$(grep -c '^OURS$' <<<"$sorted" || true)
if ((ours > 0)); then
  grep -v '^MESA ' <<<"$sorted"
  status=1
fi
echo "tsan_capture: ${#reports[@]} processes reported; $theirs reports of Mesa's own, $ours naming Tidewell's code"
grep '^MESA ' <<<"$sorted" | sort | uniq -c | sort -rn || true
exit $status
