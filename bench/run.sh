#!/usr/bin/env bash
# Measures what docs/performance.md reports, in one session so that the
# ratios hold on a noisy machine:
#   - the per-record benchmarks (Google Benchmark),
#   - plexrank against the read floor on the demo and the large game,
#     alternated by hyperfine,
#   - peak resident memory of both on both games (GNU time -v).
#
#   bench/run.sh [RUNS]        default: 30 timed runs of each command
#
# Needs Google Benchmark, hyperfine and GNU time: tools/install-deps --bench.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/build/bench
games=$bin/games
for size in demo large; do
  mkdir -p "$games/$size"
  [ -d "$games/$size/game" ] || "$bin/gamegen" --seed 7 --size "$size" "$games/$size" >/dev/null
done

"$bin/plexrank_bench" --benchmark_min_time=1

for size in demo large; do
  cd "$games/$size"
  hyperfine --warmup 5 --runs "$runs" -N \
      --export-markdown "$bin/hyperfine-$size.md" \
      "$bin/read_floor game" "$bin/plexrank game"
  for program in read_floor plexrank; do
    rss=$( { /usr/bin/time -v "$bin/$program" game >/dev/null; } 2>&1 |
          awk -F': ' '/Maximum resident set size/ {print $2}')
    echo "peak RSS: $size: $program: $rss KiB"
  done
  cd - >/dev/null
done
