#!/usr/bin/env bash
# Builds the data-file fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) from the engine's core units and the stand-in, then
# runs it: random bytes opened as a data file (or container) and read as nested
# blocks with owned records.
#   scripts/fuzz-datafile.sh [seconds]     (default 120)
# The corpus lives in build-fuzz/corpus_datafile, is seeded with well-formed files
# and merged down after each run so it stays small; crashes are written to build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
out=build-fuzz
mkdir -p "$out/corpus_datafile"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: apt-get install -y clang" >&2
    exit 1
fi

# Files sit behind the disc handles, which reach most of the core: take all of it
# except the programs' own global new/delete.
mapfile -t core < <(ls core/*.cpp | grep -v '^core/cNewDelete_wii.cpp$')
sources=(
    tests/fuzz/fuzz_datafile.cpp
    tests/support/DataFileWriter.cpp tests/support/ContainerWriter.cpp
    "${core[@]}"
    sdk/*.cpp
)
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra -fno-rtti \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DENGINE_DEV=1 -DENGINE_HOST_ALLOC=1 -I. "${sources[@]}" -lpthread -o "$out/fuzz_datafile"

# The heap log of the development build is noise here.
FUZZ_SEED_DIR="$out/corpus_datafile" \
    "$out/fuzz_datafile" "$out/corpus_datafile" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$out/" 2>&1 | grep -v "^Alloc \[\|^Freed \[" || true
status=${PIPESTATUS[0]}

mkdir -p "$out/corpus_datafile_merged"
"$out/fuzz_datafile" -merge=1 "$out/corpus_datafile_merged" "$out/corpus_datafile" >/dev/null 2>&1 || true
rm -rf "$out/corpus_datafile" && mv "$out/corpus_datafile_merged" "$out/corpus_datafile"
echo "corpus: $(ls "$out/corpus_datafile" | wc -l) inputs"
exit "$status"
