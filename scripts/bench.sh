#!/usr/bin/env bash
# bench.sh [NAME...]: builds and runs every benchmark program of bench/ (or only
# bench_NAME...) once and prints one table: the work, the engine's figure, the
# peer library's figure on the same work, and their ratio (above 1: the engine is
# faster). Raw results stay in build/bench-results/. The table ends with each
# program that failed, and the script then exits 1.
#
# A benchmark takes part in a comparison by its name, "work/who[/arguments]":
# who is "engine" or "engine <variant>" for the engine's code, and "peer <library>"
# for the library it is measured against; the engine row pairs with the peer row
# of the same work and arguments. Any other name is an engine figure of its own.
# First the machine's load average (1, 5 and 15 minutes) and its cores: other work
# slows both sides of a pair alike, so the ratios stay readable where times do not.
# It does so in bursts, though, so each benchmark runs BENCH_REPEATS times (3; 1
# runs each once), the runs of a program shuffled among each other so that an
# engine row and its peer meet the same bursts, and a row is the median of its runs.
# A benchmark that fixes its own run time shares it among its runs (bench/BenchRepeats.h).
read -r load1 load5 load15 _ </proc/loadavg
echo "load average $load1 $load5 $load15 on $(nproc) cores"
source "$(dirname "$0")/prelude.sh"

scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The default build leaves the benchmarks out; the target benchmarks builds them all.
names=()
if (($#)); then
  for n in "$@"; do names+=("bench_${n#bench_}"); done
  ninja -C build "${names[@]}" >/dev/null
else
  for f in bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
  ninja -C build benchmarks >/dev/null
fi

repeats=${BENCH_REPEATS:-3}
flags=()
if ((repeats > 1)); then
  # Shorter runs, so a program takes about as long as with one run each.
  flags=(--benchmark_repetitions="$repeats" --benchmark_enable_random_interleaving=true
    --benchmark_report_aggregates_only=true
    --benchmark_min_time="$(awk -v r="$repeats" 'BEGIN { print 0.5 / r }')")
fi

out=build/bench-results
mkdir -p "$out"
: >"$out/status.txt.new"
for n in "${names[@]}"; do
  start=$SECONDS
  status=0
  BENCH_REPEATS=$repeats build/"$n" "${flags[@]}" --benchmark_format=json >"$out/$n.json" 2>"$out/$n.log" || status=$?
  ((status == 0)) || echo "bench: $n failed, see $out/$n.log" >&2
  echo "$n $((SECONDS - start)) $status" >>"$out/status.txt.new"
done
mv "$out/status.txt.new" "$out/status.txt"

scripts/bench-table.sh "$out"
