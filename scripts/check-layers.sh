#!/usr/bin/env bash
# check-layers.sh [-j N] [--write-allow] [--objects LIST]... [--sources DIR] [--allow FILE] [BUILD_DIR]
#
# Keeps the engine's floors. Every engine file (a unit or a header) sits on a floor,
# scripts/layers/floors.txt. Two checks, both of which must pass:
#
# Includes. A unit or header includes no header of a higher floor (a hook table's
# header lies on the floor that owns it, so including it is downward). This sees what
# the linker cannot: an inline function or variable, a template or a virtual call of
# a higher floor compiled into a lower unit. Every "#include" in quotes is read, in
# any branch of an #if; a bare name or a path that starts with ./ or ../ is taken
# from beside the includer, any other path from the checkout's root (the build's -I.).
#
# Links. The check reads the symbols of each unit, in each flavour (BUILD_DIR,
# default build, builds them as the target layer_objects and lists the development
# flavour's in layer-objects.txt, the release flavour's in layer-objects-rel.txt):
# with nm from an object of the unit's own, or with scripts/layers/asm-symbols.awk
# from a batch of units compiled together to assembly, which tells the batch's units
# apart as if each had been compiled alone. It takes each symbol a unit leaves
# undefined to the unit that defines it in the same flavour, and calls a reference
# from a unit to a unit on a higher floor an upward link. This sees what the
# includes cannot: a call through a declaration of its own (no include at all).
# Upward links allowed for now are in scripts/layers/allow.txt, one line per caller
# and callee unit with the names; any other upward link fails the check, printed as
# caller -> callee: names.
#
# Classes. The same symbols show where each class's members are defined (its
# out-of-line functions and static data): all on one floor, or the check fails,
# naming the class and its units.
#
# Where a symbol is defined: a strong definition (T, D, B, R) in another unit; failing
# that, a weak one (W, V, u) in another unit while the caller leaves the symbol
# undefined: a class's vtable is weak in the unit of its first out-of-line virtual,
# an explicitly instantiated template weak where it is instantiated. Of several weak
# definitions, the lowest floor counts. Symbols no engine unit defines (sdk/, the
# standard library) are not followed.
#
# What neither sees: calls made through pointers installed at run time (the hooks).
# With unity batches on, the batches are compiled again for the check, at -O0, where
# every inline function a unit uses is kept; with them off, the build's own objects
# are read, whose optimiser may have dropped a few references.
#
#   --write-allow   write today's upward links to the allow-list (and pass)
#   --objects LIST  read the objects listed in LIST (one a line) instead of building;
#                   a unit's path is the object's path after its "<target>.dir/".
#                   Given again, each list is one flavour's set, read on its own
#   --sources DIR   read the includes of the files under DIR (default: the checkout)
#   --allow FILE    the allow-list to read or write
#   -j N            build jobs (default: ninja's)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
floors=$root/scripts/layers/floors.txt
allow=$root/scripts/layers/allow.txt
write=0
objects=()
sources=$root
jobs=()
build=
while (($#)); do
  case $1 in
    --write-allow) write=1 ;;
    --objects) objects+=("$2"); shift ;;
    --sources) sources=$2; shift ;;
    --allow) allow=$2; shift ;;
    -j) jobs=(-j "$2"); shift ;;
    -j*) jobs=("$1") ;;
    -*) echo "check-layers: unknown option $1" >&2; exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/new"

# --- Includes --------------------------------------------------------------------
# Each floor's files under the source root, "file TAB included path" for each quoted
# include, then every include of a higher floor's header.
(
  cd "$sources"
  shopt -s nullglob
  awk '!/^[ \t]*(#|$)/ { for (i = 3; i <= NF; i++) print $i }' "$floors" | while read -r pattern; do
    [[ $pattern == sdk/* ]] || for f in $pattern; do printf '%s\0' "$f"; done
  done | xargs -0 -r grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true
) | sed -E 's/^([^:]*):[^"]*"([^"]*)".*/\1\t\2/' >"$work/includes"
awk -F '\t' -v floors="$floors" -v sources="$sources" '
  function regex_of(glob,   r) {
    r = glob
    gsub(/\./, "\\.", r); gsub(/\*/, "[^/]*", r); gsub(/\?/, "[^/]", r)
    return "^" r "$"
  }
  function floor_of(path,   i) {
    for (i = 1; i <= np; i++) if (path ~ pat[i]) return pfloor[i]
    return ""
  }
  # "a/b/../c" is "a/c"; "./" goes.
  function normal(path,   n, p, out, k, i) {
    n = split(path, p, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (p[i] == "." || p[i] == "") continue
      if (p[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
      out[++k] = p[i]
    }
    path = ""
    for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
  }
  BEGIN {
    while ((getline line < floors) > 0) {
      if (line ~ /^[ \t]*(#|$)/) continue
      n = split(line, f, /[ \t]+/)
      for (i = 3; i <= n; i++) { np++; pat[np] = regex_of(f[i]); pfloor[np] = f[1]; rank[f[1]] = f[2] + 0 }
    }
    close(floors)
  }
  {
    file = $1; inc = $2
    dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
    # A bare name or a relative path from beside the includer, else from the root.
    if (inc !~ /\// || inc ~ /^\.\.?\//) header = normal(dir "/" inc)
    else header = normal(inc)
    ff = floor_of(file); hf = floor_of(header)
    if (hf == "") { print "check-layers: no floor for " header ", included by " file > "/dev/stderr"; bad = 1 }
    else if (rank[hf] > rank[ff]) print file "\t" ff "\t" header "\t" hf
  }
  END { if (bad) exit 2 }
' "$work/includes" | sort -u >"$work/upward-includes"
echo "check-layers: $(wc -l <"$work/includes") includes read, $(wc -l <"$work/upward-includes") upward"

# --- Links -----------------------------------------------------------------------
if [ ${#objects[@]} -eq 0 ]; then
  build=${build:-$root/build}
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  if [ ! -f "$build/build.ninja" ]; then
    "$root/scripts/setup.sh"
    "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  if ! ninja -C "$build" -t query layer_objects >/dev/null 2>&1; then
    echo "check-layers: $build has no layer_objects (a sanitizer build, or ENGINE_LAYER_CHECK=OFF)" >&2
    exit 2
  fi
  ninja -C "$build" "${jobs[@]}" layer_objects | grep -Ev '^(ninja: (no work to do|Entering directory)|\[0/.*Re-checking globbed)' || true
  objects=("$build/layer-objects.txt")
  [ ! -f "$build/layer-objects-rel.txt" ] || objects+=("$build/layer-objects-rel.txt")
fi
for list in "${objects[@]}"; do
  [ -s "$list" ] || { echo "check-layers: no object list $list" >&2; exit 2; }
done

# Each object's symbols once, in nm's portable format ("unit: name type value size"):
# nm reads the objects, scripts/layers/asm-symbols.awk the batches compiled to
# assembly. The flavours' sets share most of their objects.
mkdir "$work/sym"
cat "${objects[@]}" | awk 'NF && !seen[$0]++ { print sym "/" ++n; print }' sym="$work/sym" |
  ASM_AWK="$root/scripts/layers/asm-symbols.awk" xargs -d '\n' -r -n 2 -P "$(nproc 2>/dev/null || echo 2)" sh -c '
    if [ "$(head -c 4 "$2")" = "$(printf "\177ELF")" ]; then nm -A -P "$2"; else awk -f "$ASM_AWK" "$2"; fi >"$1"' _
cat "${objects[@]}" | awk 'NF && !seen[$0]++ { print sym "/" ++n "\t" $0 }' sym="$work/sym" >"$work/symfiles"

: >"$work/links"; : >"$work/defs"
for list in "${objects[@]}"; do
  awk -F '\t' 'NR == FNR { file[$2] = $1; next } NF { print file[$0] }' "$work/symfiles" "$list" |
    xargs -r cat >"$work/nm"
  # unit TAB name of every strong definition, for the classes below.
  awk '$3 ~ /^[TDBR]$/ { u = $1; sub(/:$/, "", u); sub(/.*\.dir\//, "", u); sub(/^(\.\/)+/, "", u); sub(/\.o$/, "", u)
                         print u "\t" $2 }' "$work/nm" >>"$work/defs"
  # caller TAB callee TAB symbol for every upward reference
awk -v floors="$floors" '
  function regex_of(glob,   r) {
    r = glob
    gsub(/\./, "\\.", r); gsub(/\*/, "[^/]*", r); gsub(/\?/, "[^/]", r)
    return "^" r "$"
  }
  function unit_of(object) {
    if (object in unit_cache) return unit_cache[object]
    u = object
    sub(/:$/, "", u); sub(/.*\.dir\//, "", u); sub(/^(\.\/)+/, "", u); sub(/\.o$/, "", u)
    unit_cache[object] = u
    return u
  }
  BEGIN {
    np = 0
    while ((getline line < floors) > 0) {
      if (line ~ /^[ \t]*(#|$)/) continue
      n = split(line, f, /[ \t]+/)
      for (i = 3; i <= n; i++) { np++; pat[np] = regex_of(f[i]); pfloor[np] = f[1]; rank[f[1]] = f[2] + 0 }
    }
    close(floors)
    if (np == 0) { print "check-layers: no floors in " floors > "/dev/stderr"; exit 2 }
  }
  {
    u = unit_of($1); name = $2; t = $3
    units[u] = 1
    if (t == "U") refs[u SUBSEP name] = 1
    else if (t == "T" || t == "D" || t == "B" || t == "R") strong[name] = u
    else if (t == "W" || t == "V" || t == "u") {
      if (!((name SUBSEP u) in weak_seen)) { weak_seen[name SUBSEP u] = 1; weak[name] = weak[name] " " u }
    }
  }
  END {
    for (u in units) {
      for (i = 1; i <= np; i++) if (u ~ pat[i]) break
      if (i > np) { print "check-layers: no floor for " u " in " floors > "/dev/stderr"; bad = 1; continue }
      floor[u] = pfloor[i]
    }
    if (bad) exit 2
    for (k in refs) {
      split(k, a, SUBSEP); u = a[1]; name = a[2]
      if (name in strong) callee = strong[name]
      else if (name in weak) {
        n = split(weak[name], w, " "); callee = w[1]
        for (i = 2; i <= n; i++) if (rank[floor[w[i]]] < rank[floor[callee]]) callee = w[i]
      } else continue
      if (rank[floor[callee]] > rank[floor[u]])
        print u "\t" floor[u] "\t" callee "\t" floor[callee] "\t" name
    }
  }
' "$work/nm" >>"$work/links"
done
sort -u "$work/links" | c++filt >"$work/links.sorted"
mv "$work/links.sorted" "$work/links"

# Classes whose members are defined on more than one floor: class TAB floor TAB unit.
# A class's name is what its members' names hold before their last "::" (outside
# template brackets and parameters); anonymous namespaces and the standard library's
# names are not classes of the engine.
sort -u "$work/defs" | c++filt | awk -F '\t' -v floors="$floors" '
  function regex_of(glob,   r) {
    r = glob
    gsub(/\./, "\\.", r); gsub(/\*/, "[^/]*", r); gsub(/\?/, "[^/]", r)
    return "^" r "$"
  }
  BEGIN {
    while ((getline line < floors) > 0) {
      if (line ~ /^[ \t]*(#|$)/) continue
      n = split(line, f, /[ \t]+/)
      for (i = 3; i <= n; i++) { np++; pat[np] = regex_of(f[i]); pfloor[np] = f[1] }
    }
  }
  {
    u = $1; name = $2
    if (name ~ /^(\(anonymous namespace\)|std::|__gnu_cxx::)/ || name ~ / for /) next
    # the qualified name: up to the parameters, outside template brackets
    depth = 0; cut = length(name) + 1; last = 0
    for (i = 1; i <= length(name); i++) {
      c = substr(name, i, 1)
      if (c == "<") depth++
      else if (c == ">") depth--
      else if (depth == 0 && c == "(") { cut = i; break }
      else if (depth == 0 && c == ":" && substr(name, i + 1, 1) == ":") last = i
    }
    if (last == 0) next
    cls = substr(name, 1, last - 1)
    if (cls ~ /[ (]/) next
    if (!(u in floor)) {
      floor[u] = ""
      for (i = 1; i <= np; i++) if (u ~ pat[i]) { floor[u] = pfloor[i]; break }
    }
    print cls "\t" floor[u] "\t" u
  }' | sort -u | awk -F '\t' '
  { key = $1 SUBSEP $2
    if (!(key in seen)) { seen[key] = 1; nf[$1]++ }
    units[$1] = units[$1] (units[$1] == "" ? "" : "; ") $3 " (" $2 ")" }
  END { for (c in nf) if (nf[c] > 1) print c ": " units[c] }' | sort >"$work/split-classes"

# Links grouped by caller and callee: "caller -> callee: name; name", names sorted.
group() {
  sort -t "$(printf '\t')" -k1,1 -k3,3 -k5,5 "$1" | awk -F '\t' '
    { key = $1 " -> " $3
      if (key != last) { if (last != "") print line; line = key ": " $5; last = key } else line = line "; " $5 }
    END { if (last != "") print line }'
}

if ((write)); then
  {
    echo "# Upward links of the tree (caller unit -> callee unit: names), each to go when a hook"
    echo "# or a move replaces it. Written by scripts/check-layers.sh --write-allow; the check"
    echo "# fails on any upward link, or any name, that is not here."
    group "$work/links"
  } >"$allow"
fi

# Allowed names, then the links that are not among them.
awk -F '\t' -v allow="$allow" -v new="$work/new" '
  BEGIN {
    while ((getline line < allow) > 0) {
      if (line ~ /^[ \t]*(#|$)/) continue
      i = index(line, " -> "); j = index(line, ": ")
      if (i == 0 || j < i) { print "check-layers: bad line in " allow ": " line > "/dev/stderr"; bad = 1; exit 2 }
      caller = substr(line, 1, i - 1); callee = substr(line, i + 4, j - i - 4)
      n = split(substr(line, j + 2), names, "; ")
      for (k = 1; k <= n; k++) allowed[caller SUBSEP callee SUBSEP names[k]] = 1
    }
    close(allow)
  }
  {
    links++; units[$1 SUBSEP $3] = 1
    if (($1 SUBSEP $3 SUBSEP $5) in allowed) seen[$1 SUBSEP $3 SUBSEP $5] = 1
    else print > new
  }
  END {
    if (bad) exit 2
    npairs = 0; for (k in units) npairs++
    nseen = 0; for (k in seen) nseen++
    nallowed = 0; for (k in allowed) nallowed++
    printf "check-layers: %d upward references (%d unit pairs)", links, npairs
    if (links == nseen) printf ", all allowed"
    if (nallowed > nseen) printf "; %d allowed names no longer seen (--write-allow drops them)", nallowed - nseen
    printf "\n"
  }
' "$work/links"

if ((write)); then
  echo "check-layers: wrote $allow; upward unit pairs by floors:"
  cut -f1-4 "$work/links" | sort -u | awk -F '\t' '{ n[$2 " -> " $4]++ } END { for (k in n) printf "  %-28s %d\n", k, n[k] }' | sort
fi
status=0
if [ -s "$work/upward-includes" ]; then
  echo "check-layers: includes of a higher floor's header:"
  awk -F '\t' '{ print "  " $1 " (" $2 ") includes " $3 " (" $4 ")" }' "$work/upward-includes"
  echo "check-layers: include only headers of your floor or lower ones; a higher floor is reached through a hook"
  echo "  table whose header lies on yours"
  status=1
fi
if [ -s "$work/split-classes" ]; then
  echo "check-layers: classes whose members lie on more than one floor:"
  sed 's/^/  /' "$work/split-classes"
  echo "check-layers: keep a class whole on one floor: move its members to its header's folder, or make the"
  echo "  upper part a hook or a class of the upper floor"
  status=1
fi
if [ -s "$work/new" ]; then
  echo "check-layers: upward links not on ${allow#"$root"/}:"
  sort -t "$(printf '\t')" -k1,1 -k3,3 -k5,5 "$work/new" |
    awk -F '\t' '{ key = $1 " (" $2 ") -> " $3 " (" $4 ")"
                   if (key != last) { if (last != "") print "  " line; line = key ": " $5; last = key } else line = line "; " $5 }
                 END { if (last != "") print "  " line }'
  echo "check-layers: call up only through a hook the lower floor owns and the higher one installs, or"
  echo "  move the unit to its class's floor (after a move, --write-allow rewrites the list)"
  status=1
fi
exit $status
