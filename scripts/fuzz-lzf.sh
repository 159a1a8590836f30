#!/usr/bin/env bash
# Fuzzes the LZF decoder (against liblzf's) and the compressed container read
# through the disc file handles.
#   scripts/fuzz-lzf.sh [seconds per target]     (default 60)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install liblzf-dev
seconds=${1:-60}
fuzz_build fuzz_lzf tests/fuzz/fuzz_lzf.cpp core/cLZF.cpp -llzf
mapfile -t units < <(fuzz_engine_units)
fuzz_build fuzz_container tests/fuzz/fuzz_container.cpp "${units[@]}"

corpus="$out/corpus_fuzz_container"
mkdir -p "$corpus"
printf 'magic="\\x2F\\xA9\\xC0\\x56\\xCD\\x33\\x2E\\x57"\nraw="\\x80\\x00\\x00\\x00"\n' > "$out/container.dict"
hdr='\x2F\xA9\xC0\x56\xCD\x33\x2E\x57'
printf "\x01${hdr}\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x14" > "$corpus/seed-empty"
printf "\x01${hdr}\x00\x00\x00\x05\x00\x00\x00\x02\x80\x00\x00\x18\x00\x00\x00\x1Dhello" > "$corpus/seed-raw"
printf "\x00${hdr}\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00\x18\x00\x00\x00\x1C\x00a\x20\x00" \
    > "$corpus/seed-packed"

status=0
fuzz_run fuzz_lzf "$seconds" 70000 || status=1
fuzz_run fuzz_container "$seconds" 140000 -dict="$out/container.dict" || status=1
exit "$status"
