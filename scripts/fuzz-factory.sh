#!/usr/bin/env bash
# Builds the factory fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) from the engine's core units and the stand-in, then
# runs it: random bytes as a factory's file and one object's file, loaded with their
# references, cleaned and deleted.
#   scripts/fuzz-factory.sh [seconds]     (default 120)
# The corpus lives in build-fuzz/corpus_factory, is seeded with well-formed inputs
# and merged down after each run so it stays small; crashes are written to build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
out=build-fuzz
mkdir -p "$out/corpus_factory"

if ! command -v clang++ >/dev/null; then
    apt-get install -y clang
fi

# Loading reaches files, pools, the handle table and the type registry: take all of
# the core except the programs' own global new/delete.
mapfile -t core < <(ls core/*.cpp | grep -v '^core/cNewDelete_wii.cpp$')
sources=(
    tests/fuzz/fuzz_factory.cpp
    tests/support/DataFileWriter.cpp tests/support/ContainerWriter.cpp
    "${core[@]}"
    sdk/*.cpp
)
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra -fno-rtti \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DENGINE_DEV=1 -DENGINE_HOST_ALLOC=1 -I. "${sources[@]}" -lpthread -o "$out/fuzz_factory"

# The heap log of the development build is noise here.
FUZZ_SEED_DIR="$out/corpus_factory" \
    "$out/fuzz_factory" "$out/corpus_factory" -max_total_time="$seconds" -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$out/" 2>&1 | grep -v "^Alloc \[\|^Freed \[" || true
status=${PIPESTATUS[0]}

mkdir -p "$out/corpus_factory_merged"
"$out/fuzz_factory" -merge=1 "$out/corpus_factory_merged" "$out/corpus_factory" >/dev/null 2>&1 || true
rm -rf "$out/corpus_factory" && mv "$out/corpus_factory_merged" "$out/corpus_factory"
echo "corpus: $(ls "$out/corpus_factory" | wc -l) inputs"
exit "$status"
