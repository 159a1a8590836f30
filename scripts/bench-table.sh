#!/usr/bin/env bash
# bench-table.sh DIR: prints the table of one run of scripts/bench.sh from its raw
# results in DIR: status.txt ("program seconds exit-status" a line, in the order
# they ran) and each program's Google Benchmark JSON (program.json) and standard
# error (program.log). Ends with one line per program that failed and exits 1 if
# any did. The naming rule of the rows is at the top of scripts/bench.sh.
set -euo pipefail
dir=$1
# Rows that jq cannot read are skipped below, so a missing jq must not pass as that.
command -v jq >/dev/null || { echo "bench-table: jq is missing (scripts/setup.sh installs it)" >&2; exit 2; }

# One row a line: program, name, time, unit, bytes/s, items/s, label, error. The
# time is the main thread's processor time, or the wall time for rows measured in
# real time (their names end "/real_time"), whose work runs on other threads too.
# JSON takes rows whose counters differ, and read as a stream it gives up the rows
# a program finished before it stopped. Of repeated runs a row is their median;
# interleaved, they finish in any order, so each program's rows are put back in
# the order its benchmarks were declared. A benchmark that failed has no median
# and shows its first run.
rows() {
  local prog seconds status
  while read -r prog seconds status; do
    [ -f "$dir/$prog.json" ] || continue
    { jq -rn --stream --arg prog "$prog" '
      fromstream(2 | truncate_stream(inputs | select(.[0][0] == "benchmarks")))
      | select(.run_type != "aggregate" or .aggregate_name == "median")
      | (if .run_type == "aggregate" then .run_name else .name end) as $name
      | [.family_index // 0, .per_family_instance_index // 0,
         $prog, $name, (if ($name | test("/real_time$")) then .real_time else .cpu_time end), .time_unit, .bytes_per_second // "", .items_per_second // "",
         .label // "", .error_message // .skip_message // ""]
      | @tsv' "$dir/$prog.json" 2>/dev/null || true; } |
      sort -t $'\t' -s -k1,1n -k2,2n | cut -f 3- | awk -F '\t' '!seen[$2]++'
  done <"$dir/status.txt"
}

# What a failed program said last, for the line that reports it.
reasons() {
  local prog seconds status last
  while read -r prog seconds status; do
    ((status != 0)) || continue
    last=$(grep -v '^\s*$' "$dir/$prog.log" 2>/dev/null | tail -n 1 | tr '\t' ' ') || true
    printf '%s\t%s\t%s\n' "$prog" "$status" "$last"
  done <"$dir/status.txt"
}

rows | awk -F '\t' -v status="$dir/status.txt" -v reasons=<(reasons) -v logs="$dir" '
function rate(v, unit,    p) {
  v += 0
  p = v >= 1e9 ? sprintf("%.2f G", v / 1e9) : v >= 1e6 ? sprintf("%.2f M", v / 1e6) : v >= 1e3 ? sprintf("%.2f k", v / 1e3) : sprintf("%.2f ", v)
  return p unit "/s"
}
function figure(k) {
  if (bytes[k] != "") return rate(bytes[k], "B")
  if (items[k] != "") return rate(items[k], "items")
  return sprintf("%.4g %s", cpu[k], unit[k])
}
# Work per second, so that a larger number is always better.
function speed(k,    s) {
  if (bytes[k] != "") return bytes[k] + 0
  if (items[k] != "") return items[k] + 0
  s = cpu[k] * (unit[k] == "ns" ? 1e-9 : unit[k] == "us" ? 1e-6 : unit[k] == "ms" ? 1e-3 : 1)
  return s > 0 ? 1 / s : 0
}
# The work, the variant (a peer row names its library in the peer column instead),
# the arguments and the label.
function title(k, named) {
  return work[k] (wall[k] ? " (wall)" : "") (variant[k] != "" && named ? ", " variant[k] : "") (arg[k] != "" ? " " arg[k] : "") (label[k] != "" ? " " label[k] : "")
}
{
  k = ++count
  prog = $1
  wall[k] = $2 ~ /\/real_time$/
  file[k] = prog; cpu[k] = $3; unit[k] = $4; bytes[k] = $5; items[k] = $6; label[k] = $7; error[k] = $8
  np = split($2, part, "/")
  who = np >= 2 ? part[2] : ""
  args = ""
  for (i = 3; i <= np; ++i)
    if (part[i] !~ /^(min_time|iterations|repeats):/ && part[i] != "real_time") args = args (args == "" ? "" : "/") part[i]
  if (who ~ /^engine( |$)/) {
    kind[k] = "engine"; work[k] = part[1]; variant[k] = substr(who, 8); arg[k] = args
    engines[prog SUBSEP part[1] SUBSEP args]++
  } else if (who ~ /^peer /) {
    kind[k] = "peer"; work[k] = part[1]; variant[k] = substr(who, 6); arg[k] = args
    peer[prog SUBSEP part[1] SUBSEP args] = k
  } else {
    kind[k] = "alone"; work[k] = $2; sub(/^BM_/, "", work[k]); gsub(/\/(min_time|iterations|repeats):[^\/]*/, "", work[k]); sub(/\/real_time$/, "", work[k]); arg[k] = ""
  }
}
END {
  printf "%-62s %16s %40s %8s\n", "work", "engine", "peer", "ratio"
  while ((getline line < status) > 0) {
    split(line, s, " ")
    ++n; progs[n] = s[1]; seconds[n] = s[2]; failed[n] = s[3] != 0
  }
  while ((getline line < reasons) > 0) {
    split(line, r, "\t")
    said[r[1]] = "exit status " r[2] (r[3] != "" ? ": " r[3] : "")
  }
  for (p = 1; p <= n; ++p) {
    shown = 0
    for (k = 1; k <= count; ++k) {
      if (file[k] != progs[p]) continue
      key = file[k] SUBSEP work[k] SUBSEP arg[k]
      # A peer row shows beside its engine rows; one without them, or that failed,
      # stands alone.
      if (kind[k] == "peer" && engines[key] && error[k] == "") continue
      if (!shown++) printf "%s\n", progs[p]
      w = title(k, kind[k] != "peer" || error[k] != "")
      if (error[k] != "") { printf "  %-60s %s\n", w, "error: " error[k]; continue }
      if (kind[k] == "peer") { printf "  %-60s %16s %40s %8s\n", w, "-", figure(k) " " variant[k], "-"; continue }
      q = peer[key]
      if (q == "" || error[q] != "") { printf "  %-60s %16s %40s %8s\n", w, figure(k), "-", "-"; continue }
      printf "  %-60s %16s %40s %7.2fx\n", w, figure(k), figure(q) " " variant[q], speed(k) / speed(q)
    }
    if (!shown) printf "%s\n  (no results)\n", progs[p]
  }
  printf "\nseconds per program:"
  for (p = 1; p <= n; ++p) printf " %s %s", progs[p], seconds[p]
  printf "\n"
  bad = 0
  for (p = 1; p <= n; ++p)
    if (failed[p]) {
      if (!bad++) printf "\n"
      printf "failed: %s, %s (see %s/%s.log)\n", progs[p], said[progs[p]], logs, progs[p]
    }
  exit(bad > 0)
}'
