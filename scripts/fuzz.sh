#!/usr/bin/env bash
# Builds the bit-stream fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) straight from the units it needs, then runs it.
#   scripts/fuzz.sh [seconds]     (default 120)
# The corpus lives in build-fuzz/corpus_instream and is merged down after each run so
# it stays small; crashes are written to build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
out=build-fuzz
mkdir -p "$out/corpus_instream"

if ! command -v clang++ >/dev/null; then
    apt-get install -y clang
fi

# The streams, the value types they read, and what dynamic arrays allocate through.
sources=(
    tests/fuzz/fuzz_instream.cpp
    core/cStream.cpp core/cStreamForms.cpp core/cCRC.cpp
    core/cName.cpp core/cStrW.cpp core/cString.cpp core/cStr.cpp core/cTimeValue.cpp
    core/cMemPool.cpp core/cMemAllocator.cpp core/cDynamicMemAllocator.cpp core/cMem_wii.cpp
    core/cAssert_wii.cpp core/cSaveRegion_wii.cpp core/cThread_wii.cpp
    sdk/*.cpp
)
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DENGINE_DEV=1 -DENGINE_HOST_ALLOC=1 -I. "${sources[@]}" -lpthread -o "$out/fuzz_instream"

# The heap log of the development build is noise here.
set +e
"$out/fuzz_instream" "$out/corpus_instream" -max_total_time="$seconds" -max_len=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" 2>&1 | grep -v "^Alloc \[\|^Freed \["
status=${PIPESTATUS[0]}
set -e

merged="$out/corpus_instream.merge"
rm -rf "$merged" && mkdir -p "$merged"
"$out/fuzz_instream" -merge=1 "$merged" "$out/corpus_instream" >/dev/null 2>&1 || true
rm -rf "$out/corpus_instream" && mv "$merged" "$out/corpus_instream"
echo "corpus: $(ls "$out/corpus_instream" | wc -l) inputs"
exit "$status"
