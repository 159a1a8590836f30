#!/usr/bin/env bash
# The layer check passes on the tree as it is and fails on a core unit planted beside
# it that calls up into game, naming caller, callee and function. It refuses what the
# symbols do not show, from includes: an inline getter, a virtual call, a template and
# an inline variable of a higher floor, each compiled whole into a lower unit; it
# reads the release flavour's objects, refusing a call only they make; and it refuses
# a class whose members lie on two floors. An allow-list that
# holds that call passes it, but not a second name between the same two units: the
# callee's vtable, which only its unit defines, and weakly. In a batch compiled as the
# tree's batches are, the call is charged to its own unit. A unit on no floor stops it.
# Usage: check-layers-test.sh path/to/check-layers.sh BUILD_DIR WORK_DIR
set -uo pipefail
script=$1 build=$2 work=$3
rm -rf "$work"; mkdir -p "$work/planted.dir/core"
fails=0
fail() { echo "FAIL: $*"; fails=1; }

# The tree as it is (this builds the check's objects if they are out of date).
if ! "$script" "$build" >"$work/out" 2>&1; then
  fail "the check fails on the tree as it is"; cat "$work/out"
fi
objects=$build/layer-objects.txt
# The tree's objects are the engine's own (no unity batches) or batches in assembly.
if timer=$(grep '/game/gcTimer\.cpp\.o$' "$objects"); then
  defines=$(nm -P "$timer" | awk '{ print "game/gcTimer.cpp.o: " $1 " " $2 }')
else
  timer=$(tr '\n' '\0' <"$objects" | xargs -0 grep -l '^.#@unit game/gcTimer\.cpp$')
  defines=$(awk -f "$(dirname "$script")/layers/asm-symbols.awk" "$timer")
fi
grep -Fxq 'game/gcTimer.cpp.o: _ZN7gcTimer6UpdateE10cTimeValue T' <<<"$defines" ||
  { echo "game/gcTimer.cpp no longer defines gcTimer::Update(cTimeValue): plant a call to another game function"; exit 1; }

# The link plantings read no tree's includes (the tree's were read above).
none=$work/no-sources
mkdir -p "$none"

# plant SOURCE: compiles core/cPlantedUpwardCall.cpp into an object set beside the timer's
# (the tree as a whole passed above).
planted=$work/planted.dir/core/cPlantedUpwardCall.cpp.o
printf '%s\n' "$timer" "$planted" >"$work/objects"
plant() { printf '%s\n' "$1" | ${CXX:-c++} -x c++ -c - -o "$planted" || exit 1; }
call='void PlantedTimerUpdate(void*, long long) __asm__("_ZN7gcTimer6UpdateE10cTimeValue");
void cPlantedUpwardCall(void* timer) { PlantedTimerUpdate(timer, 0); }'
vtable='extern const char PlantedTimerVtable[] __asm__("_ZTV7gcTimer");
const void* cPlantedVtable() { return PlantedTimerVtable; }'

# The planted call fails the check against the repository's allow-list, alone.
plant "$call"
"$script" --objects "$work/objects" --sources "$none" >"$work/out" 2>&1; rc=$?
[ $rc -eq 1 ] || fail "planted call: exit code $rc, not 1"
grep -Fxq '  core/cPlantedUpwardCall.cpp (core) -> game/gcTimer.cpp (game): gcTimer::Update(cTimeValue)' "$work/out" ||
  fail "planted call not named"
[ "$(grep -c '^  .* -> ' "$work/out")" -eq 1 ] || fail "more than the planted link reported"

# Allowed, it passes.
"$script" --objects "$work/objects" --sources "$none" --allow "$work/allow.txt" --write-allow >"$work/out" 2>&1 ||
  fail "--write-allow fails"
grep -Fxq 'core/cPlantedUpwardCall.cpp -> game/gcTimer.cpp: gcTimer::Update(cTimeValue)' "$work/allow.txt" ||
  fail "--write-allow does not list the planted call"
"$script" --objects "$work/objects" --sources "$none" --allow "$work/allow.txt" >"$work/out" 2>&1 ||
  fail "the allowed planted call fails"

# A second name to the same unit is a new link.
plant "$call
$vtable"
"$script" --objects "$work/objects" --sources "$none" --allow "$work/allow.txt" >"$work/out" 2>&1; rc=$?
[ $rc -eq 1 ] || fail "planted vtable: exit code $rc, not 1"
grep -Fxq '  core/cPlantedUpwardCall.cpp (core) -> game/gcTimer.cpp (game): vtable for gcTimer' "$work/out" ||
  fail "planted vtable not named alone"

((fails)) && cat "$work/out"

# The call in a batch compiled as the check compiles the tree's batches, made by an
# inline function of a header: charged to the unit that calls that function alone,
# not to its neighbour in the batch, which includes the same header.
b=$work/batch
mkdir -p "$b/core"
printf '%s\n' '#pragma once' 'void PlantedTimerUpdate(void*, long long) __asm__("_ZN7gcTimer6UpdateE10cTimeValue");' \
  'inline void PlantedUpdate(void* timer) { PlantedTimerUpdate(timer, 0); }' >"$b/core/cPlanted.h"
printf '#include "cPlanted.h"\nint cPlantedQuiet() { return 1; }\n' >"$b/core/cPlantedQuiet.cpp"
printf '#include "cPlanted.h"\nvoid cPlantedCaller(void* timer) { PlantedUpdate(timer); }\n' >"$b/core/cPlantedCaller.cpp"
printf 'asm("#@unit core/%s.cpp");\n#include "%s/core/%s.cpp"\n' \
  cPlantedQuiet "$b" cPlantedQuiet cPlantedCaller "$b" cPlantedCaller >"$b/batch.cpp"
${CXX:-c++} -S -O0 -g1 "$b/batch.cpp" -o "$b/batch.cpp.o" || exit 1
printf '%s\n' "$timer" "$b/batch.cpp.o" >"$work/objects-batch"
"$script" --objects "$work/objects-batch" --sources "$none" >"$work/out" 2>&1; rc=$?
[ $rc -eq 1 ] || fail "planted call in a batch: exit code $rc, not 1"
grep -Fxq '  core/cPlantedCaller.cpp (core) -> game/gcTimer.cpp (game): gcTimer::Update(cTimeValue)' "$work/out" ||
  fail "planted call in a batch not named with its unit"
[ "$(grep -c '^  .* -> ' "$work/out")" -eq 1 ] || fail "more than the planted link in a batch reported"
((fails)) && cat "$work/out"

# What the linker cannot see. Each planting is a small tree: a header of a higher
# floor and a lower unit that uses it. The unit's object alone passes the link check
# (the higher code is compiled into it); its include is refused, naming both files.
planting() {  # NAME LOWER_UNIT HIGHER_HEADER HEADER_TEXT UNIT_TEXT
  local t=$work/tree-$1 o=$work/planted-$1.dir/$2.o
  mkdir -p "$t/$(dirname "$2")" "$t/$(dirname "$3")" "$(dirname "$o")"
  printf '%s\n' "$4" >"$t/$3"
  printf '%s\n' "$5" >"$t/$2"
  ${CXX:-c++} -std=c++20 -I"$t" -c "$t/$2" -o "$o" || exit 1
  printf '%s\n' "$timer" "$o" >"$work/objects-$1"
  "$script" --objects "$work/objects-$1" --sources "$t" >"$work/out" 2>&1; rc=$?
  [ $rc -eq 1 ] || fail "$1: exit code $rc, not 1"
  grep -q "^  $2 (.*) includes $3 (" "$work/out" || fail "$1: the include of $3 by $2 not named"
  [ "$(grep -c '^  .* -> ' "$work/out")" -eq 0 ] || fail "$1: the link check saw it too: it no longer shows the gap"
  ((fails)) && cat "$work/out"
}
planting inline-getter core/cPlantedPad.cpp game/gcPlantedPlayer.h \
  '#pragma once
class gcPlantedPlayer { public: int GetController() const { return m_controller; } private: int m_controller = 0; };' \
  '#include "game/gcPlantedPlayer.h"
int cPlantedPad(const gcPlantedPlayer& p) { return p.GetController(); }'
planting virtual-call physics/ePlantedPush.cpp entity/gcPlantedActor.h \
  '#pragma once
class gcPlantedActor { public: virtual ~gcPlantedActor() = default; virtual void Push(float) = 0; };' \
  '#include "entity/gcPlantedActor.h"
void ePlantedPush(gcPlantedActor* a) { a->Push(1.0f); }'
planting template scene/ePlantedCount.cpp game/gcPlantedPool.h \
  '#pragma once
template <typename T> struct gcPlantedPool { T items[4]; int Count() const { return 4; } };' \
  '#include "../game/gcPlantedPool.h"
int ePlantedCount() { return gcPlantedPool<int>().Count(); }'
planting inline-variable core/cPlantedLimit.cpp ui/gcPlantedLimits.h \
  '#pragma once
inline int gcPlantedMaxWidgets = 8;' \
  '#include "ui/gcPlantedLimits.h"
int cPlantedLimit() { return gcPlantedMaxWidgets; }'

# Code of the release flavour alone: the development flavour's object makes no call,
# the release flavour's does. Each set of objects is read on its own.
r=$work/release
mkdir -p "$r/dev.dir/core" "$r/rel.dir/core"
src='void PlantedTimerUpdate(void*, long long) __asm__("_ZN7gcTimer6UpdateE10cTimeValue");
void cPlantedRelease(void* timer) {
#if !ENGINE_DEV
    PlantedTimerUpdate(timer, 0);
#endif
    (void)timer;
}'
printf '%s\n' "$src" | ${CXX:-c++} -DENGINE_DEV=1 -x c++ -c - -o "$r/dev.dir/core/cPlantedRelease.cpp.o" || exit 1
printf '%s\n' "$src" | ${CXX:-c++} -DENGINE_DEV=0 -x c++ -c - -o "$r/rel.dir/core/cPlantedRelease.cpp.o" || exit 1
printf '%s\n' "$timer" "$r/dev.dir/core/cPlantedRelease.cpp.o" >"$r/dev"
printf '%s\n' "$timer" "$r/rel.dir/core/cPlantedRelease.cpp.o" >"$r/rel"
"$script" --objects "$r/dev" --sources "$r" >"$work/out" 2>&1 || fail "release-only call: the development set alone fails"
"$script" --objects "$r/dev" --objects "$r/rel" --sources "$r" >"$work/out" 2>&1; rc=$?
[ $rc -eq 1 ] || fail "release-only call: exit code $rc, not 1"
grep -Fxq '  core/cPlantedRelease.cpp (core) -> game/gcTimer.cpp (game): gcTimer::Update(cTimeValue)' "$work/out" ||
  fail "release-only call not named"
((fails)) && cat "$work/out"

# A member of a game class defined in a core unit splits the class over two floors.
m=$work/member
mkdir -p "$m/planted.dir/core"
printf '%s\n' 'void PlantedTick() __asm__("_ZN7gcTimer11PlantedTickEv");' 'void PlantedTick() {}' |
  ${CXX:-c++} -x c++ -c - -o "$m/planted.dir/core/cPlantedMember.cpp.o" || exit 1
printf '%s\n' "$timer" "$m/planted.dir/core/cPlantedMember.cpp.o" >"$m/objects"
"$script" --objects "$m/objects" --sources "$m" >"$work/out" 2>&1; rc=$?
[ $rc -eq 1 ] || fail "member off its class's floor: exit code $rc, not 1"
grep -Fq '  gcTimer: core/cPlantedMember.cpp (core); game/gcTimer.cpp (game)' "$work/out" ||
  fail "member off its class's floor not named"
((fails)) && cat "$work/out"

# A unit in a folder the floor table does not name stops the check.
mkdir -p "$work/planted.dir/unfloored"
mv "$planted" "$work/planted.dir/unfloored/gcPlanted.cpp.o"
sed -i 's|core/cPlantedUpwardCall\.cpp\.o$|unfloored/gcPlanted.cpp.o|' "$work/objects"
"$script" --objects "$work/objects" --sources "$none" --allow "$work/allow.txt" >"$work/out" 2>&1; rc=$?
[ $rc -eq 2 ] || fail "unit without a floor: exit code $rc, not 2"
grep -q '^check-layers: no floor for unfloored/gcPlanted\.cpp' "$work/out" || { fail "unit without a floor not named"; cat "$work/out"; }
exit $fails
