#!/usr/bin/env bash
# Builds the fuzz targets and runs each over its seed corpus.
#
#   fuzz/run.sh [SECONDS [WORKERS [TARGET...]]]
#   EXECUTIONS=N fuzz/run.sh [SECONDS [WORKERS [TARGET...]]]
#
# Defaults: 60 seconds, 1 worker, every target (result_file loaders run
# jobs soft_extended history posix_faults); TARGETS="run loaders" in the environment
# chooses them too. Each target runs for SECONDS on WORKERS processes
# (-jobs=N -workers=N) and prints its executions, summed over the workers,
# and its executions per second per worker. With EXECUTIONS, a campaign:
# each target runs N executions in all, N / WORKERS on each worker, for as
# long as that takes (SECONDS then defaults to 0, no limit). Exits non-zero
# on the first report (crash, sanitizer finding, failed check, timeout,
# memory limit), with the input that caused it.
#
# FUZZ_PARALLEL=N runs N targets side by side (1 by default: one after
# another), each on its own WORKERS; .ci/run gives every core a target.
#
# FUZZ_BUILD chooses the build that fuzzes: `fuzz` (the default: AddressSanitizer
# and UBSan) or `fuzz-fast` (coverage alone, several times the executions).
# After a fuzz-fast run the sanitizer build replays the whole corpus, the
# seeds and every input the run kept, once each, so that nothing it reached
# escapes the sanitizers.
#
# Inputs are limited per target (-max_len): long enough for every table to
# be full and for every section of a result file to be cut, negative, past
# the end or whole, short enough that an execution stays quick.
#
# Every input must finish within TIMEOUT seconds (-timeout, 10 by
# default): the slowest inputs the harnesses allow (a game grown to its
# 2 MiB, or a history to its 256 KiB, run twice by `jobs`) take about a
# second under the sanitizers on a machine loaded four times over, so only
# a hang (a pass waiting for a file to close that never does, a lock never
# granted) or a runaway loop reaches it.
# A worker's memory must stay below RSS_LIMIT_MB (-rss_limit_mb, 1024 by
# default; no single allocation may exceed it either): the sanitizer build
# settles at 150 to 400 MB (the allocator's quarantine, the corpus, the
# capture buffers), so a run that grows by several times its input (a
# history split into millions of fields) is reported where the default,
# 2048, would let it hide.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
executions=${EXECUTIONS:-}
seconds=${1:-$([ -n "$executions" ] && echo 0 || echo 60)}
workers=${2:-1}
shift $(($# < 2 ? $# : 2))
targets=${*:-${TARGETS:-result_file loaders run jobs soft_extended history posix_faults}}
build=${FUZZ_BUILD:-fuzz}
timeout=${TIMEOUT:-10}
rss_limit=${RSS_LIMIT_MB:-1024}
parallel=${FUZZ_PARALLEL:-1}
runs=()
[ -n "$executions" ] && runs=(-runs=$(((executions + workers - 1) / workers)))

max_len() {
  case $1 in
    result_file) echo 4096 ;;  # a result file with a few records of each kind
    loaders) echo 16384 ;;     # the largest component table (200 hulls) in full
    run | jobs) echo 20480 ;;  # eighteen files, a few records each, grown ones, a history
    soft_extended) echo 1024 ;;  # a record's terms: a hundred steps and more
    history) echo 8192 ;;      # a turn and a hundred rows, or a row of thousands of fields
    posix_faults) echo 14 ;;   # the game, its layout and four faults
    *) echo "fuzz: unknown target $1" >&2; exit 2 ;;
  esac
}

case $build in
  fuzz) builds=(fuzz) ;;
  fuzz-fast) builds=(fuzz-fast fuzz) ;;
  *) echo "fuzz: unknown FUZZ_BUILD $build" >&2; exit 2 ;;
esac
for preset in "${builds[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 6
done

# Whether a report left its input behind.
artifacts() {
  compgen -G "$work/crash-*" || compgen -G "$work/leak-*" || compgen -G "$work/timeout-*" ||
    compgen -G "$work/oom-*"
}

# Prints the log's reports and the inputs behind them, and fails.
report() {
  grep -h -A30 -E 'ERROR|SUMMARY|deadly' "$1" | head -60 || true
  for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$artifact" ] && { echo "input ($artifact):"; base64 -w0 "$artifact"; echo; }
  done
  exit 1
}

# Fuzzes one target in its own directory under $scratch, and after a
# fuzz-fast run replays its corpus in the sanitizer build.
fuzz_target() {
  local target=$1 limit work status started elapsed count rate inputs
  limit=$(max_len "$target")
  work=$scratch/$target
  mkdir -p "$work/corpus"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  status=0
  started=$(date +%s)
  (cd "$work" && "$root/build/$build/${target}_fuzzer" -max_total_time="$seconds" "${runs[@]}" \
      -jobs="$workers" -workers="$workers" -max_len="$limit" -timeout="$timeout" \
      -rss_limit_mb="$rss_limit" -print_final_stats=1 -artifact_prefix="$work/" -close_fd_mask=1 \
      corpus >"$work/main.log" 2>&1) || status=$?
  elapsed=$(($(date +%s) - started))
  # With -jobs each worker logs to fuzz-N.log and ends with its own stats.
  if [ "$workers" -gt 1 ]; then
    cat "$work"/fuzz-*.log > "$work/all.log" 2>/dev/null || true
  else
    cp "$work/main.log" "$work/all.log"
  fi
  count=$(grep -h 'stat::number_of_executed_units' "$work/all.log" | awk '{s += $2} END {print s + 0}')
  rate=$((count / ((elapsed > 0 ? elapsed : 1) * workers)))
  echo "fuzz: $target ($build): $count executions in ${elapsed}s with $workers worker(s)," \
       "$rate exec/s per worker (max_len $limit)"
  if [ "$status" -ne 0 ] || artifacts >/dev/null; then
    report "$work/all.log"
  fi
  if [ "$build" = fuzz-fast ]; then
    inputs=$(find "$work/corpus" -type f | wc -l)
    status=0
    (cd "$work" && "$root/build/fuzz/${target}_fuzzer" -runs=0 -max_len="$limit" \
        -timeout="$timeout" -rss_limit_mb="$rss_limit" -artifact_prefix="$work/" \
        -close_fd_mask=1 corpus >"$work/replay.log" 2>&1) || status=$?
    if [ "$status" -ne 0 ] || artifacts >/dev/null; then
      echo "fuzz: $target: the sanitizer build failed replaying the corpus"
      report "$work/replay.log"
    fi
    echo "fuzz: $target: the sanitizer build replayed all $inputs inputs of the corpus"
  fi
  rm -rf "$work"
}

# Up to $parallel targets at once, each printing its lines when it is done;
# after a failure no further target starts, and the script fails once the
# running ones are over.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
running=0
failed=0
for target in $targets; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  [ "$failed" -eq 0 ] || break
  (
    trap 'cat "$scratch/$target.out"' EXIT
    fuzz_target "$target" >"$scratch/$target.out" 2>&1
  ) &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
