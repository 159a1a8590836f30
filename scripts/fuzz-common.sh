# Shared part of the fuzz scripts: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; corpora and crashes live in build-fuzz/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build-fuzz
mkdir -p "$out"
fuzz_flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra -fno-exceptions -fno-rtti
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I. -DENGINE_DEV=1 -DENGINE_HOST_ALLOC=1)

# fuzz_install PACKAGE...: installs what is missing (clang always).
fuzz_install() {
    local need=() pkg
    command -v clang++ >/dev/null || need+=(clang)
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
    done
    if ((${#need[@]})); then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
    fi
}

# The whole core but the programs' own global new/delete, and the stand-in.
fuzz_engine_units() {
    ls core/*.cpp sdk/*.cpp | grep -v '^core/cNewDelete_wii.cpp$'
}

# fuzz_build NAME SOURCE... [-lLIB...]: links build-fuzz/NAME.
fuzz_build() {
    local name=$1
    shift
    clang++ "${fuzz_flags[@]}" "$@" -lpthread -o "$out/$name"
}

# fuzz_run NAME SECONDS MAXLEN [libFuzzer options...]: runs build-fuzz/NAME on its
# corpus (seeded through FUZZ_SEED_DIR by targets that write seeds), then merges the
# corpus down so it stays small. Returns the fuzzer's status.
fuzz_run() {
    local name=$1 seconds=$2 maxlen=$3
    shift 3
    local corpus="$out/corpus_$name" merged="$out/corpus_$name.merge" status
    mkdir -p "$corpus"
    echo "== $name for ${seconds}s"
    # The heap log of the development build is noise here.
    set +e
    FUZZ_SEED_DIR="$corpus" "$out/$name" "$corpus" -max_total_time="$seconds" -max_len="$maxlen" \
        -print_final_stats=1 -artifact_prefix="$out/" "$@" 2>&1 | grep -v "^Alloc \[\|^Freed \["
    status=${PIPESTATUS[0]}
    set -e
    rm -rf "$merged" && mkdir -p "$merged"
    "$out/$name" -merge=1 "$merged" "$corpus" >/dev/null 2>&1 || true
    rm -rf "$corpus" && mv "$merged" "$corpus"
    echo "corpus: $(ls "$corpus" | wc -l) inputs"
    return "$status"
}
