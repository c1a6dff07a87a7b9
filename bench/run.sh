#!/usr/bin/env bash
# Measures what docs/performance.md reports, in one session so that the
# ratios hold on a noisy machine:
#   1. the per-record benchmarks (Google Benchmark), among them the rule's
#      chain of terms with 1 to 16 records in flight, whose best rate times
#      the large game's terms is the per-term limit;
#   2. the demo game: hyperfine alternating the floors (read_floor reads the
#      sixteen files; safe_floor also replaces a bulletin by a temporary and
#      a rename, which a crash-safe run cannot avoid; each dynamic and
#      static) and plexrank, in ROUNDS rounds of 10 x RUNS runs each (a demo
#      run is a hundred times shorter than a large one);
#   3. the large game in rounds of RUNS runs, on all cores, on two (taskset -c 0-1) and
#      on one (taskset -c 0), each against the floors under the same taskset;
#   4. the peak resident memory of all three on both games (GNU time -v);
#   5. a run into a score history of 32,767 turns that writes the page, the
#      history's lines ending in CRLF as the program writes them and in LF
#      alone as Unix tools leave them, its names of 1 to 30 characters: its
#      time, peak resident memory against the history's size, and the
#      page's size (GNU time, 3 runs each);
#   6. the demo game with every output (--json --history --html) in a
#      directory that also holds 100,000 unrelated files, against the same
#      run in a directory of its own, alternated as in 2, and the system
#      calls of one run in each (strace -c -f);
#   7. the large game on one core (taskset -c 0) from the soft build
#      (build/bench-soft, scores in soft_extended) alternated with the x87
#      bench build, in rounds as in 3;
# then prints a summary of the ratios, each the median over the rounds of
# plexrank's median run time over the floor's in the same round.
#
#   tools/install-deps --bench && bench/run.sh [RUNS]     default RUNS: 30
#
# Environment:
#   ROUNDS=N             rounds of alternation per game and core set (default 5)
#   PLEXRANK_ARGS=...    extra plexrank arguments, e.g. PLEXRANK_ARGS=--jobs=1
#   PLEXRANK_BIN=PATH    measure another plexrank build (default build/bench/plexrank)
#   SOFT=0               skip the soft build's row
#   MICRO=0              skip the Google Benchmark figures
#   ONE_CORE=N           the core of the one-core rows (default 0)
#   TWO_CORES=N-M        the cores of the two-core row (default 0-1), so that
#                        other work pinned elsewhere leaves them alone
# Each round's hyperfine JSON and its full output stay in build/bench/results/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
rounds=${ROUNDS:-5}
one_core=${ONE_CORE:-0}
two_cores=${TWO_CORES:-0-1}
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 >/dev/null
if [ "${SOFT:-1}" != 0 ]; then
  cmake --preset bench-soft >/dev/null
  cmake --build --preset bench-soft -j 6 >/dev/null
fi
bin=$PWD/build/bench
plexrank=${PLEXRANK_BIN:-$bin/plexrank}
plexrank_args=${PLEXRANK_ARGS:-}
results=$bin/results
games=$bin/games
rm -rf "$results"
mkdir -p "$results"
for size in demo large; do
  mkdir -p "$games/$size"
  [ -d "$games/$size/game" ] || "$bin/gamegen" --seed 7 --size "$size" "$games/$size" >/dev/null
done

# The floors and the program, as hyperfine runs them (-N: no shell).
commands=(-n floor "$bin/read_floor game" -n safe_floor "$bin/safe_floor game")
[ -x "$bin/read_floor_static" ] && commands+=(-n floor_static "$bin/read_floor_static game")
[ -x "$bin/safe_floor_static" ] && commands+=(-n safe_floor_static "$bin/safe_floor_static game")
commands+=(-n plexrank "$plexrank $plexrank_args game")

if [ "${MICRO:-1}" != 0 ]; then
  "$bin/plexrank_bench" --benchmark_min_time=1 --benchmark_out="$results/micro.json" \
    --benchmark_out_format=json | tee "$results/micro.txt"
else
  taskset -c "$one_core" "$bin/plexrank_bench" --benchmark_filter=term_chain --benchmark_min_time=1 \
    --benchmark_out="$results/micro.json" --benchmark_out_format=json >"$results/micro.txt"
fi

# time_rounds NAME SIZE RUNS [CPUS]: ROUNDS hyperfine rounds of RUNS runs in
# SIZE's directory, pinned to CPUS when given.
time_rounds() {
  local name=$1 size=$2 runs=$3 cpus=${4:-} pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  for round in $(seq "$rounds"); do
    echo "bench: $name: round $round of $rounds" >&2
    (cd "$games/$size" &&
      "${pin[@]}" hyperfine -N --style basic --warmup 5 --runs "$runs" \
        --export-json "$results/$name-$round.json" "${commands[@]}") \
      >>"$results/$name.log" 2>&1
  done
}
time_rounds demo demo $((10 * runs))
time_rounds large-all-cores large "$runs"
time_rounds large-two-cores large "$runs" "$two_cores"
time_rounds large-one-core large "$runs" "$one_core"

# Every output, in a game directory of its own and in one crowded by
# unrelated files, which no cost of a run should grow with.
demo=$games/demo
if [ ! -f "$demo/crowded/unrelated-099999" ]; then
  rm -rf "$demo/own" "$demo/crowded"
  cp -r "$demo/game" "$demo/own"
  cp -r "$demo/game" "$demo/crowded"
  (cd "$demo/crowded" && seq -f unrelated-%06g 0 99999 | xargs touch)
fi
every_output=(--json --history --html)
commands=(-n own "$plexrank $plexrank_args ${every_output[*]} own"
  -n crowded "$plexrank $plexrank_args ${every_output[*]} crowded")
time_rounds crowded demo $((10 * runs))
read -ra extra <<<"$plexrank_args"
for dir in own crowded; do
  (cd "$demo" && strace -c -f -o "$results/calls-$dir.txt" "$plexrank" "${extra[@]}" \
    "${every_output[@]}" "$dir" >/dev/null)
done

# The same program with its scores formed in software, against x87.
if [ "${SOFT:-1}" != 0 ]; then
  commands=(-n x87 "$plexrank $plexrank_args game"
    -n soft "$PWD/build/bench-soft/plexrank $plexrank_args game")
  time_rounds soft-one-core large "$runs" "$one_core"
fi

read -ra extra <<<"$plexrank_args"
for size in demo large; do
  for program in "$bin/read_floor" "$bin/read_floor_static" "$bin/safe_floor" \
      "$bin/safe_floor_static" "$plexrank"; do
    [ -x "$program" ] || continue
    args=(game)
    [ "$program" = "$plexrank" ] && args=("${extra[@]}" game)
    for _ in 1 2 3; do
      (cd "$games/$size" && /usr/bin/time -v "$program" "${args[@]}" 2>&1 >/dev/null) |
        awk -F': ' -v run="$size $(basename "$program")" \
          '/Maximum resident set size/ {print run, $2}'
    done
  done
done >"$results/rss.txt"

# A history of every day a turn can have, eleven players a day, as the
# program writes it (CRLF) and as a Unix tool leaves it (LF); the names
# are of 1 to 30 characters, as race names are. Its columns are those of
# the history the program writes of the turn, each row's values given by
# name: a column the values do not name is written 0.
long=$games/long
if [ ! -f "$long/league-lf.csv" ]; then
  mkdir -p "$long"
  "$bin/gamegen" --seed 7 --turns 1 "$long" >/dev/null
  (cd "$long" && rm -f columns.csv && "$plexrank" --history=columns.csv turn01 >/dev/null)
  python3 - "$long" <<'EOF'
import random, sys
with open(f"{sys.argv[1]}/columns.csv", newline="") as written:
    header = written.readline().rstrip("\r\n")
rng = random.Random(7)
letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ "
names = ["X" + "".join(rng.choice(letters) for _ in range(n - 1)) for n in
         (1, 4, 8, 11, 14, 17, 20, 23, 26, 29, 30)]
for name, end in (("league.csv", "\r\n"), ("league-lf.csv", "\n")):
    with open(f"{sys.argv[1]}/{name}", "w", newline="") as out:
        out.write(header + end)
        for day in range(1, 32768):
            for rank in range(1, 12):
                player = 12 - rank
                total = 1000 * player + day
                ships, planets = total * 3 // 5, total // 4
                values = {"game_day": day, "event_date": "01-02-2027", "rank": rank,
                          "player": player, "name": names[player - 1], "total_score": total,
                          "ship_score": ships, "planet_score": planets,
                          "starbase_score": total - ships - planets, "no_starbases": rank % 4,
                          "no_planets": 30 + rank, "no_capital_ships": 20 + player,
                          "no_freighters": player, "read": "true"}
                out.write(",".join(str(values.get(f, 0)) for f in header.split(",")) + end)
EOF
fi
for ending in crlf lf; do
  source=$long/league.csv
  [ "$ending" = lf ] && source=$long/league-lf.csv
  for _ in 1 2 3; do
    cp "$source" "$long/run.csv"
    (cd "$long" && /usr/bin/time -f "$ending $(stat -c %s "$source") %e %M" "$plexrank" \
      "${extra[@]}" --history=run.csv --html=run.html turn01 2>&1 >/dev/null | tail -1)
  done
done >"$results/long.txt"
stat -c %s "$long/run.html" >"$results/long-page.txt"

python3 - "$results" <<'EOF'
import json, pathlib, statistics, sys

results = pathlib.Path(sys.argv[1])

def medians(path):
    data = json.loads(path.read_text())["results"]
    return {r["command"]: statistics.median(r["times"]) for r in data}

# The large game's terms: every one of its 32,767 ships (23 terms),
# planets (14) and starbases (132) in each of the eleven files, and each
# record's value added to its section's total (3 a ship, planet and
# starbase), every one a product and a sum rounded to double.
LARGE_TERMS = 11 * 32767 * (23 + 14 + 132 + 3)

# The per-term limit: the best rate of the rule's chain, any number of
# records in flight, for each extended type the bench measured.
limits = {}
for b in json.loads((results / "micro.json").read_text())["benchmarks"]:
    name = b["name"]
    if name.startswith("BM_term_chain<") and "items_per_second" in b:
        kind = name[len("BM_term_chain<"):].split(",")[0]
        ns = 1e9 / b["items_per_second"]
        limits[kind] = min(limits.get(kind, ns), ns)
for kind, ns in sorted(limits.items()):
    print(f"per-term limit, {kind}: {ns:.2f} ns a term, x {LARGE_TERMS:,} terms = "
          f"{ns * LARGE_TERMS / 1e6:.1f} ms")
limit_ms = (limits.get("long double") or limits.get("soft_extended") or 0) * LARGE_TERMS / 1e6

print("\nsummary (median over rounds; the range of the rounds in brackets)")
for name, target in [("demo", 1.0), ("large-all-cores", 1.1), ("large-two-cores", 5.0),
                     ("large-one-core", None)]:
    rounds = [medians(p) for p in sorted(results.glob(f"{name}-*.json"))]
    if not rounds:
        continue
    own = statistics.median(r["plexrank"] for r in rounds)
    line = f"{name:16} plexrank {own * 1e3:8.2f} ms"
    for floor in ("safe_floor", "safe_floor_static", "floor", "floor_static"):
        if floor not in rounds[0]:
            continue
        ratios = [r["plexrank"] / r[floor] for r in rounds]
        line += (f"  {statistics.median(ratios):5.2f} x {floor}"
                 f" [{min(ratios):.2f} to {max(ratios):.2f}]")
    if target is not None:
        line += f"  (target {target} x safe_floor)"
    elif limit_ms:
        line += f"  {own * 1e3 / limit_ms:5.2f} x the per-term limit (target 1.3)"
    print(line)

rounds = [medians(p) for p in sorted(results.glob("crowded-*.json"))]
if rounds:
    ratios = [r["crowded"] / r["own"] for r in rounds]
    own = statistics.median(r["own"] for r in rounds)
    print(f"{'crowded':16} plexrank {statistics.median(r['crowded'] for r in rounds) * 1e3:8.2f} ms"
          f"  {statistics.median(ratios):5.2f} x own directory [{min(ratios):.2f} to "
          f"{max(ratios):.2f}], own {own * 1e3:.2f} ms  (target 1.1 x own)")
    # The history's flushes wait on the disk, which other users of a shared
    # one make slow at times; the processor time (user and system, means)
    # does not wait.
    cpu = []
    for p in sorted(results.glob("crowded-*.json")):
        r = {x["command"]: x["user"] + x["system"] for x in json.loads(p.read_text())["results"]}
        cpu.append(r["crowded"] / r["own"])
    print(f"{'':16} processor time {statistics.median(cpu):5.2f} x own directory "
          f"[{min(cpu):.2f} to {max(cpu):.2f}]")
rounds = [medians(p) for p in sorted(results.glob("soft-one-core-*.json"))]
if rounds:
    ratios = [r["soft"] / r["x87"] for r in rounds]
    print(f"{'soft-one-core':16} soft {statistics.median(r['soft'] for r in rounds) * 1e3:8.2f} ms"
          f"  {statistics.median(ratios):5.2f} x the x87 build [{min(ratios):.2f} to "
          f"{max(ratios):.2f}], x87 {statistics.median(r['x87'] for r in rounds) * 1e3:.2f} ms"
          f"  (target 2 x x87)")
for where in ("own", "crowded"):
    path = results / f"calls-{where}.txt"
    if path.exists():
        rows = [line.split() for line in path.read_text().split("\n")]
        calls = {row[-1]: int(row[3]) for row in rows if len(row) >= 5 and row[3].isdigit()}
        print(f"  {where:8} directory: {calls.get('total', 0)} system calls, "
              f"{calls.get('getdents64', 0)} getdents64")

rss = {}
for line in (results / "rss.txt").read_text().split("\n"):
    if line:
        size, program, kib = line.split()
        program = {"read_floor": "floor", "read_floor_static": "floor_static",
                   "safe_floor": "safe_floor", "safe_floor_static": "safe_floor_static"}.get(
            program, "plexrank")
        rss.setdefault((size, program), []).append(int(kib))
print("\npeak RSS (KiB, lowest to highest of 3 runs)")
for (size, program), kib in sorted(rss.items()):
    print(f"{size:6} {program:18} {min(kib)} to {max(kib)}")
growth = max(rss[("large", "plexrank")]) - min(rss[("demo", "plexrank")])
print(f"large over demo: at most {growth} KiB (target 512)")

page = int((results / "long-page.txt").read_text())
runs = {}
for line in (results / "long.txt").read_text().split("\n"):
    if line:
        ending, size, seconds, kib = line.split()
        runs.setdefault(ending, []).append((int(size), float(seconds), int(kib)))
for ending, measured in runs.items():
    history = measured[0][0]
    seconds = [s for _, s, _ in measured]
    kib = [k for _, _, k in measured]
    print(f"\n32,767-turn history, {ending} line ends, {history} bytes: {min(seconds):.2f} to "
          f"{max(seconds):.2f} s (target 0.5), peak RSS {min(kib)} to {max(kib)} KiB = at most "
          f"{max(kib) * 1024 / history:.2f} x the history (target 2)")
print(f"page {page} bytes (target {2 << 20})")
EOF
