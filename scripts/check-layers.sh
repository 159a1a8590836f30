#!/usr/bin/env bash
# check-layers.sh [-j N] [--write-allow] [--objects LIST] [--allow FILE] [BUILD_DIR]
#
# Keeps the engine's floors as the linker sees them. Every engine unit (source file)
# sits on a floor, scripts/layers/floors.txt. The check reads the symbols of each
# unit (the development flavour; BUILD_DIR, default build, builds them as the target
# layer_objects and lists them in layer-objects.txt): with nm from an object of the
# unit's own, or with scripts/layers/asm-symbols.awk from a batch of units compiled
# together to assembly, which tells the batch's units apart as if each had been
# compiled alone. It takes each symbol a unit leaves undefined to the unit that
# defines it, and calls a reference from a unit to a unit on a higher floor an upward
# link. Today's upward links are in scripts/layers/allow.txt, one line per caller and
# callee unit with the names; any other upward link fails the check, printed as
# caller -> callee: names.
#
# Where a symbol is defined: a strong definition (T, D, B, R) in another unit; failing
# that, a weak one (W, V, u) in another unit while the caller leaves the symbol
# undefined: a class's vtable is weak in the unit of its first out-of-line virtual,
# an explicitly instantiated template weak where it is instantiated. Of several weak
# definitions, the lowest floor counts. Symbols no engine unit defines (sdk/, the
# standard library) are not followed.
#
# What it misses: code a header defines (inline functions and variables, templates)
# is compiled into each caller's own object, so a lower unit that uses such code from
# a higher floor's header leaves no undefined symbol for it; only what that code calls
# out of line shows, charged to the caller. Includes are not read at all, nor calls
# made through pointers installed at run time (the hooks), nor code only the release
# flavour compiles. With unity batches on, the batches are compiled again for the
# check, at -O0, where every inline function a unit uses is kept; with them off, the
# build's own objects are read, whose optimiser may have dropped a few references.
#
#   --write-allow   write today's upward links to the allow-list (and pass)
#   --objects LIST  read the objects listed in LIST (one a line) instead of building;
#                   a unit's path is the object's path after its "<target>.dir/"
#   --allow FILE    the allow-list to read or write
#   -j N            build jobs (default: ninja's)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
floors=$root/scripts/layers/floors.txt
allow=$root/scripts/layers/allow.txt
write=0
objects=
jobs=()
build=
while (($#)); do
  case $1 in
    --write-allow) write=1 ;;
    --objects) objects=$2; shift ;;
    --allow) allow=$2; shift ;;
    -j) jobs=(-j "$2"); shift ;;
    -j*) jobs=("$1") ;;
    -*) echo "check-layers: unknown option $1" >&2; exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done

if [ -z "$objects" ]; then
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
  objects=$build/layer-objects.txt
fi
[ -s "$objects" ] || { echo "check-layers: no object list $objects" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/new"

# Each unit's symbols in nm's portable format ("object: name type value size"): nm
# reads the objects, scripts/layers/asm-symbols.awk the batches compiled to assembly.
: >"$work/elf"; : >"$work/asm"
while IFS= read -r o; do
  [ -n "$o" ] || continue
  if [ "$(head -c 4 "$o")" = $'\x7fELF' ]; then echo "$o" >>"$work/elf"; else echo "$o" >>"$work/asm"; fi
done <"$objects"
{
  [ ! -s "$work/elf" ] || tr '\n' '\0' <"$work/elf" | xargs -0 nm -A -P
  [ ! -s "$work/asm" ] || tr '\n' '\0' <"$work/asm" | xargs -0 awk -f "$root/scripts/layers/asm-symbols.awk"
} >"$work/nm"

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
' "$work/nm" | sort -u | c++filt >"$work/links"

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
if [ -s "$work/new" ]; then
  echo "check-layers: upward links not on ${allow#"$root"/}:"
  sort -t "$(printf '\t')" -k1,1 -k3,3 -k5,5 "$work/new" |
    awk -F '\t' '{ key = $1 " (" $2 ") -> " $3 " (" $4 ")"
                   if (key != last) { if (last != "") print "  " line; line = key ": " $5; last = key } else line = line "; " $5 }
                 END { if (last != "") print "  " line }'
  echo "check-layers: call up only through a hook the lower floor owns and the higher one installs, or"
  echo "  move the unit to its class's floor (after a move, --write-allow rewrites the list)"
  exit 1
fi
