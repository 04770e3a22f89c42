#!/bin/sh
# Prints ours / SDL2 for every operation bench_soft measures on both sides,
# from the medians of CPU time over repetitions made in one run (the two
# sides of an operation run back to back, so a loaded machine weighs on both
# alike). Below 1 the software renderer is faster.
# Usage: bench/soft/ratios.sh [bench_soft binary] [repetitions, default 7]
set -e
bin=${1:-build/bin/bench_soft}
reps=${2:-7}
[ -x "$bin" ] || { echo "no $bin: build the bench_soft target first" >&2; exit 1; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 --benchmark_format=csv 2>/dev/null |
  awk -F, '
    # name,iterations,real_time,cpu_time,...; the name is "Side_Op_median".
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      side = substr(name, 1, index(name, "_") - 1); op = substr(name, index(name, "_") + 1)
      t[side, op] = $4
      if (side == "Sdl") ops[++n] = op
    }
    END {
      printf "%-16s %12s %12s %8s\n", "operation", "ours ns", "SDL2 ns", "ratio"
      for (i = 1; i <= n; i++) {
        op = ops[i]
        if (!(("Ours", op) in t)) continue
        printf "%-16s %12.0f %12.0f %8.2f\n", op, t["Ours", op], t["Sdl", op], t["Ours", op] / t["Sdl", op]
      }
    }'
