#!/usr/bin/env bash
# The benchmark table's parser on the raw results of two programs, one of which
# stopped half-way: pairs print their ratio, rows with differing counters and the
# rows a stopped program finished still show, and the failure ends the table.
# Usage: bench-table.sh path/to/bench-table.sh
set -uo pipefail
table=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0

expect() { # expect PATTERN: a line of the last output matches the extended regex
  if ! grep -Eq -- "$1" "$dir/out"; then
    echo "missing line: $1"
    fails=1
  fi
}
refuse() {
  if grep -Eq -- "$1" "$dir/out"; then
    echo "unexpected line: $1"
    fails=1
  fi
}

# bench_good finished. Its rows carry different counters, as JSON allows.
cat >"$dir/bench_good.json" <<'JSON'
{
  "context": {"date": "today", "caches": [{"type": "Data", "size": 32768}]},
  "benchmarks": [
    {"name": "sort/engine", "run_type": "iteration", "iterations": 10, "real_time": 1.0,
     "cpu_time": 5.0e+02, "time_unit": "ns", "items_per_second": 2.0e+06, "rows": 40},
    {"name": "sort/peer std::sort", "run_type": "iteration", "iterations": 10, "real_time": 1.0,
     "cpu_time": 1.0e+03, "time_unit": "ns", "items_per_second": 1.0e+06},
    {"name": "step/engine/iterations:300", "run_type": "iteration", "iterations": 300, "real_time": 2.0,
     "cpu_time": 2.0, "time_unit": "ms", "bodies_per_ms": 5.0},
    {"name": "step/peer Bullet/iterations:300", "run_type": "iteration", "iterations": 300, "real_time": 0.5,
     "cpu_time": 5.0e+02, "time_unit": "us", "bodies_per_ms": 20.0},
    {"name": "BM_Alone/3", "run_type": "iteration", "iterations": 1, "real_time": 7.0,
     "cpu_time": 7.0, "time_unit": "us", "label": "a label"},
    {"name": "mpr/peer libccd", "run_type": "iteration", "iterations": 1, "real_time": 4.0,
     "cpu_time": 4.0, "time_unit": "us"},
    {"name": "frame/engine/4/real_time", "run_type": "iteration", "iterations": 10, "real_time": 9.0,
     "cpu_time": 2.0, "time_unit": "ms"},
    {"name": "frame/peer other/4/real_time", "run_type": "iteration", "iterations": 10, "real_time": 3.0,
     "cpu_time": 3.0, "time_unit": "ms"},
    {"name": "BM_Threads/real_time", "run_type": "iteration", "iterations": 10, "real_time": 8.0,
     "cpu_time": 1.0, "time_unit": "ms"},
    {"name": "BM_Broken", "run_type": "iteration", "iterations": 0, "real_time": 0,
     "cpu_time": 0, "time_unit": "ns", "error_occurred": true, "error_message": "no room in the pool"}
  ]
}
JSON
printf '\n' >"$dir/bench_good.log"

# bench_bad stopped in its second row.
cat >"$dir/bench_bad.json" <<'JSON'
{
  "context": {"date": "today"},
  "benchmarks": [
    {
      "name": "crc/engine/bytes:64",
      "run_type": "iteration",
      "cpu_time": 1.0e+01,
      "time_unit": "ns",
      "bytes_per_second": 6.4e+09
    },
    {
      "name": "crc/peer zlib/bytes:64",
      "run_t
JSON
printf 'Running bench_bad\nOSPanic: cAssert_wii(42): veHalt\n\n' >"$dir/bench_bad.log"

printf 'bench_good 3 0\nbench_bad 1 134\n' >"$dir/status.txt"
"$table" "$dir" >"$dir/out"
status=$?
cat "$dir/out"
[ "$status" -eq 1 ] || { echo "exit status $status, not 1, with a failed program"; fails=1; }
expect '^bench_good$'
# 2e6 against 1e6 items per second.
expect '^  sort +2\.00 Mitems/s +1\.00 Mitems/s std::sort +2\.00x$'
# 2 ms against 500 us a run: the engine at a quarter of the speed.
expect '^  step +2 ms +500 us Bullet +0\.25x$'
expect '^  Alone/3 a label +7 us +- +-$'
# Rows measured in real time show their wall time, not the main thread's.
expect '^  frame \(wall\) 4 +9 ms +3 ms other +0\.33x$'
expect '^  Threads \(wall\) +8 ms +- +-$'
expect '^  mpr +- +4 us libccd +-$'
expect '^  Broken +error: no room in the pool$'
expect '^bench_bad$'
expect '^  crc bytes:64 +6\.40 GB/s +- +-$'
expect '^seconds per program: bench_good 3 bench_bad 1$'
expect "^failed: bench_bad, exit status 134: OSPanic: cAssert_wii\(42\): veHalt \(see $dir/bench_bad.log\)$"
refuse '^failed: bench_good'
# The programs in the order they ran, each failure after the table.
order=$(grep -Eo '^(bench_good|bench_bad|seconds per program|failed: bench_bad)' "$dir/out" | tr '\n' ',')
[ "$order" = "bench_good,bench_bad,seconds per program,failed: bench_bad," ] || { echo "order: $order"; fails=1; }

# Without a failure it exits 0 and names none.
printf 'bench_good 3 0\n' >"$dir/status.txt"
"$table" "$dir" >"$dir/out"
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status, not 0, with every program finished"; fails=1; }
refuse '^failed:'
refuse '^bench_bad$'

# Repeated runs, shuffled: each row is its median, in the order the benchmarks
# were declared, and a benchmark that failed in every run shows once.
cat >"$dir/bench_reps.json" <<'JSON'
{
  "context": {"date": "today"},
  "benchmarks": [
    {"name": "pack/peer zlib_mean", "run_name": "pack/peer zlib", "run_type": "aggregate", "aggregate_name": "mean",
     "family_index": 1, "per_family_instance_index": 0, "cpu_time": 9.0, "time_unit": "us", "bytes_per_second": 9.0e+08},
    {"name": "pack/peer zlib_median", "run_name": "pack/peer zlib", "run_type": "aggregate", "aggregate_name": "median",
     "family_index": 1, "per_family_instance_index": 0, "cpu_time": 2.0, "time_unit": "us", "bytes_per_second": 1.0e+08},
    {"name": "pack/peer zlib_cv", "run_name": "pack/peer zlib", "run_type": "aggregate", "aggregate_name": "cv", "aggregate_unit": "percentage",
     "family_index": 1, "per_family_instance_index": 0, "cpu_time": 0.2, "time_unit": "us"},
    {"name": "BM_Full", "run_type": "iteration", "family_index": 2, "per_family_instance_index": 0, "repetition_index": 0,
     "cpu_time": 0, "time_unit": "ns", "error_occurred": true, "error_message": "pool full"},
    {"name": "pack/engine_median", "run_name": "pack/engine", "run_type": "aggregate", "aggregate_name": "median",
     "family_index": 0, "per_family_instance_index": 0, "cpu_time": 1.0, "time_unit": "us", "bytes_per_second": 3.0e+08},
    {"name": "pack/engine_stddev", "run_name": "pack/engine", "run_type": "aggregate", "aggregate_name": "stddev",
     "family_index": 0, "per_family_instance_index": 0, "cpu_time": 0.5, "time_unit": "us", "bytes_per_second": 1.0e+08},
    {"name": "BM_Full", "run_type": "iteration", "family_index": 2, "per_family_instance_index": 0, "repetition_index": 1,
     "cpu_time": 0, "time_unit": "ns", "error_occurred": true, "error_message": "pool full"}
  ]
}
JSON
printf 'bench_reps 2 0\n' >"$dir/status.txt"
"$table" "$dir" >"$dir/out"
cat "$dir/out"
expect '^  pack +300\.00 MB/s +100\.00 MB/s zlib +3\.00x$'
expect '^  Full +error: pool full$'
refuse '900|stddev|mean|_cv'
[ "$(grep -c 'pool full' "$dir/out")" -eq 1 ] || { echo "a failed benchmark shows once per run"; fails=1; }
order=$(grep -Eo '^  (pack|Full)' "$dir/out" | tr -d ' ' | tr '\n' ',')
[ "$order" = "pack,Full," ] || { echo "order of repeated rows: $order"; fails=1; }

if ((fails)); then
  echo "bench table: FAILED"
  exit 1
fi
echo "bench table: ok"
