#!/usr/bin/env bash
# bench.sh [NAME...]: builds and runs every benchmark program of bench/ (or only
# bench_NAME...) once and prints one table: the work, the engine's figure, the
# peer library's figure on the same work, and their ratio (above 1: the engine is
# faster). Raw results stay in build/bench-results/.
#
# A benchmark takes part in a comparison by its name, "work/who[/arguments]":
# who is "engine" or "engine <variant>" for the engine's code, and "peer <library>"
# for the library it is measured against; the engine row pairs with the peer row
# of the same work and arguments. Any other name is an engine figure of its own.
source "$(dirname "$0")/prelude.sh"

scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
names=()
if (($#)); then
  for n in "$@"; do names+=("bench_${n#bench_}"); done
else
  for f in bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
ninja -C build "${names[@]}" >/dev/null

out=build/bench-results
mkdir -p "$out"
for n in "${names[@]}"; do
  start=$SECONDS
  if ! build/"$n" --benchmark_format=csv >"$out/$n.csv" 2>"$out/$n.log"; then
    echo "bench: $n failed, see $out/$n.log" >&2
  fi
  echo "$n $((SECONDS - start))" >>"$out/seconds.txt.new"
done
mv "$out/seconds.txt.new" "$out/seconds.txt"

awk -v order="${names[*]}" '
function csv(line, f,    n, i, c, q, cur) {
  n = 0; cur = ""; q = 0
  for (i = 1; i <= length(line); ++i) {
    c = substr(line, i, 1)
    if (c == "\"") q = !q
    else if (c == "," && !q) { f[++n] = cur; cur = "" }
    else cur = cur c
  }
  f[++n] = cur
  return n
}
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
FNR == 1 { prog = FILENAME; sub(/.*\//, "", prog); sub(/\.csv$/, "", prog); next }
{
  csv($0, f)
  k = ++count
  file[k] = prog; cpu[k] = f[4]; unit[k] = f[5]; bytes[k] = f[6]; items[k] = f[7]; label[k] = f[8]
  error[k] = f[10]
  np = split(f[1], part, "/")
  who = np >= 2 ? part[2] : ""
  args = ""
  for (i = 3; i <= np; ++i)
    if (part[i] !~ /^(min_time|iterations|repeats):/) args = args (args == "" ? "" : "/") part[i]
  if (who ~ /^engine( |$)/) {
    kind[k] = "engine"; work[k] = part[1]; variant[k] = substr(who, 8); arg[k] = args
  } else if (who ~ /^peer /) {
    kind[k] = "peer"; work[k] = part[1]; variant[k] = substr(who, 6); arg[k] = args
    peer[prog SUBSEP part[1] SUBSEP args] = k
  } else {
    kind[k] = "alone"; work[k] = f[1]; sub(/^BM_/, "", work[k]); arg[k] = ""
  }
}
END {
  printf "%-62s %16s %30s %8s\n", "work", "engine", "peer", "ratio"
  n = split(order, progs, " ")
  for (p = 1; p <= n; ++p) {
    shown = 0
    for (k = 1; k <= count; ++k) {
      if (file[k] != progs[p] || kind[k] == "peer") continue
      if (!shown++) printf "%s\n", progs[p]
      w = work[k] (variant[k] != "" ? ", " variant[k] : "") (arg[k] != "" ? " " arg[k] : "") (label[k] != "" ? " " label[k] : "")
      if (error[k] != "") { printf "  %-60s %s\n", w, "error: " error[k]; continue }
      q = peer[file[k] SUBSEP work[k] SUBSEP arg[k]]
      if (q == "" || error[q] != "") { printf "  %-60s %16s %30s %8s\n", w, figure(k), "-", "-"; continue }
      printf "  %-60s %16s %30s %7.2fx\n", w, figure(k), figure(q) " " variant[q], speed(k) / speed(q)
    }
  }
}' $(for n in "${names[@]}"; do echo "$out/$n.csv"; done)

echo
echo "seconds per program: $(tr '\n' ' ' <"$out/seconds.txt")"
