#!/usr/bin/env bash
# Builds the fuzz targets and runs each over its seed corpus.
#
#   fuzz/run.sh [SECONDS [WORKERS]]     default: 60 seconds, 1 worker
#
# Prints each target's executions; exits non-zero on the first report
# (crash, sanitizer finding, failed check), with the input that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for target in result_file loaders run; do
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/corpus"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  fuzzer="$PWD/build/fuzz/${target}_fuzzer"
  status=0
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -jobs="$workers" -workers="$workers" \
      -print_final_stats=1 -artifact_prefix="$work/" -close_fd_mask=1 corpus \
      >"$work/main.log" 2>&1) || status=$?
  if [ "$workers" -gt 1 ]; then
    cat "$work"/fuzz-*.log > "$work/all.log" 2>/dev/null || true
  else
    cp "$work/main.log" "$work/all.log"
  fi
  executions=$(grep -h 'stat::number_of_executed_units' "$work/all.log" | awk '{s += $2} END {print s + 0}')
  echo "fuzz: $target: $executions executions in ${seconds}s with $workers worker(s)"
  if [ "$status" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    grep -h -A30 -E 'ERROR|SUMMARY|deadly' "$work/all.log" | head -60 || true
    for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
      [ -e "$artifact" ] && { echo "input ($artifact):"; base64 -w0 "$artifact"; echo; }
    done
    exit 1
  fi
  rm -rf "$work"
  trap - EXIT
done
