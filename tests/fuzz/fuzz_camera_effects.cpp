// libFuzzer target for the camera's effect slots in a bit stream: byte 0 chooses
// full precision (bit 0) and markers (bit 1), the rest is the stream the eight slots
// are read from. Whatever was read must give weights of 0 to 1 that Update keeps
// there, and what was read must write and read back the same.
//
// Not part of the CMake build. scripts/fuzz-camera-effects.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_camera_effects.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed streams are written there first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/cStream.h"
#include "render/eCameraEffectMgr.h"
#include "tests/fuzz/fuzz_seed.h"

namespace {

void Check(const eCameraEffectMgr& slots) {
    for (int i = 0; i < eCameraEffectMgr::kNumSlots; ++i) {
        const eCameraEffectMgrEntry& e = slots.GetEntry(i);
        if (!std::isfinite(e.weight) || e.weight < 0.0f || e.weight > 1.0f) abort();
        if (!std::isfinite(e.direction)) abort();
    }
}

std::vector<uint8_t> Stream(uint8_t flags, const eCameraEffectMgr& slots) {
    std::vector<uint8_t> bytes(512);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    out.SetFullPrecision(flags & 1);
    out.SetMarkers(flags & 2);
    slots.Write(out);
    bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
    bytes.insert(bytes.begin(), flags);
    return bytes;
}

void WriteSeeds(const char* dir) {
    eCameraEffectMgr slots;
    slots.EnableEffect(0, true, 600, cHandleT<eCameraEffect>());
    slots.EnableEffect(3, true, 0, cHandleT<eCameraEffect>());
    slots.EnableEffect(5, false, 300, cHandleT<eCameraEffect>());
    slots.Update(150);
    for (uint8_t flags = 0; flags < 4; ++flags)
        fuzzseed::Write(dir, "seed-slots-" + std::to_string(flags), Stream(flags, slots));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    eCameraEffectMgr slots;
    cInStream in(data + 1, static_cast<int>(size - 1));
    in.SetFullPrecision(flags & 1);
    in.SetMarkers(flags & 2);
    slots.Read(in);
    Check(slots);

    // What was read travels unchanged.
    const std::vector<uint8_t> again = Stream(flags, slots);
    eCameraEffectMgr copy;
    cInStream back(again.data() + 1, static_cast<int>(again.size() - 1));
    back.SetFullPrecision(flags & 1);
    back.SetMarkers(flags & 2);
    copy.Read(back);
    if (back.IsUnderflow()) abort();
    for (int i = 0; i < eCameraEffectMgr::kNumSlots; ++i) {
        const eCameraEffectMgrEntry& a = slots.GetEntry(i);
        const eCameraEffectMgrEntry& b = copy.GetEntry(i);
        if (a.active != b.active || a.weight != b.weight || a.direction != b.direction ||
            static_cast<int>(a.fadeTime) != static_cast<int>(b.fadeTime))
            abort();
    }

    for (int step = 0; step < 4; ++step) {
        slots.Update(150);
        Check(slots);
    }
    return 0;
}
