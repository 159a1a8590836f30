#!/usr/bin/env bash
# Builds the LZF and container fuzz targets with clang's libFuzzer (AddressSanitizer
# and UndefinedBehaviorSanitizer on) and runs each for a while. Crashes land in
# build-fuzz/; the corpora stay there between runs.
#   scripts/fuzz-lzf.sh [seconds per target]     (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}

need=()
command -v clang++ >/dev/null || need+=(clang)
dpkg-query -W -f='${Status}' liblzf-dev 2>/dev/null | grep -q "install ok installed" || need+=(liblzf-dev)
if ((${#need[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

out=build-fuzz
obj=$out/obj-lzf
mkdir -p "$obj" "$out/corpus_lzf" "$out/corpus_container"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -fno-exceptions -fno-rtti -I"$root" -DENGINE_DEV=1 -DENGINE_HOST_ALLOC=1)

# The codec alone, checked against liblzf.
clang++ "${flags[@]}" tests/fuzz/fuzz_lzf.cpp core/cLZF.cpp -llzf -o "$out/fuzz_lzf"

# The disc handles stand on most of the core (pools, threads, the application
# flags, the static start-up): take all of it but the program's global new/delete.
units=()
for f in core/*.cpp sdk/*.cpp; do
  [ "$f" = core/cNewDelete_wii.cpp ] || units+=("$f")
done
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  'clang++ "$@" -c "{}" -o "'"$obj"'/$(echo {} | tr / _).o"' _ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}"
clang++ "${flags[@]}" tests/fuzz/fuzz_container.cpp "$obj"/*.o -lpthread -o "$out/fuzz_container"

# A dictionary with the container's words, and seeds after the mode byte: an empty
# container, one raw chunk "hello", one packed chunk that unpacks to "aaaa".
printf 'magic="\\x2F\\xA9\\xC0\\x56\\xCD\\x33\\x2E\\x57"\nraw="\\x80\\x00\\x00\\x00"\n' > "$out/container.dict"
hdr='\x2F\xA9\xC0\x56\xCD\x33\x2E\x57'
printf "\x01${hdr}\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x14" > "$out/corpus_container/seed-empty"
printf "\x01${hdr}\x00\x00\x00\x05\x00\x00\x00\x02\x80\x00\x00\x18\x00\x00\x00\x1Dhello" \
  > "$out/corpus_container/seed-raw"
printf "\x00${hdr}\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00\x18\x00\x00\x00\x1C\x00a\x20\x00" \
  > "$out/corpus_container/seed-packed"

status=0
echo "== fuzz_lzf for ${seconds}s"
"$out/fuzz_lzf" -max_total_time="$seconds" -max_len=70000 -print_final_stats=1 -artifact_prefix="$out/" \
  "$out/corpus_lzf" || status=1
echo "== fuzz_container for ${seconds}s"
# The heap log of the development build is noise here.
set +e
"$out/fuzz_container" -max_total_time="$seconds" -max_len=140000 -dict="$out/container.dict" \
  -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus_container" 2>&1 | grep -v "^Alloc \[\|^Freed \["
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
set -e
exit "$status"
