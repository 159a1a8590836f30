// libFuzzer target for the game camera's save form: the bytes are the stream a camera
// is read from. A read either takes the camera whole (one to six states, every mode
// one that has an update) or refuses it and leaves a fresh camera; either way the
// camera then runs frames, and what it took writes and reads back the same.
//
// Not part of the CMake build. scripts/fuzz-game-camera.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_game_camera.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed streams are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cStream.h"
#include "game/gcCamera.h"
#include "tests/fuzz/fuzz_seed.h"

namespace {

std::vector<uint8_t> Stream(const gcCamera& camera) {
    std::vector<uint8_t> bytes(1 << 16);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    camera.Write(out);
    bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
    return bytes;
}

void Check(const gcCamera& camera) {
    if (camera.GetNumStates() < 1 || camera.GetNumStates() > gcCamera::kMaxStates) abort();
    for (int i = 0; i < camera.GetNumStates(); ++i) {
        const int mode = camera.GetState(i).m_mode;
        if (mode < gcCamera::kModeLookFromPoint || mode >= gcCamera::kNumModes) abort();
    }
}

void WriteSeeds(const char* dir) {
    gcCamera camera;
    camera.Update(400);
    for (int i = 1; i <= 5; ++i) {
        camera.LookFromPoint(6000, false, mVec3(static_cast<float>(i), 0, 0), mVec3(10.0f * static_cast<float>(i), 0, 0));
        camera.Update(300);
    }
    fuzzseed::Write(dir, "seed-camera-six", Stream(camera));
    camera.LookFromPoint(0, false, mVec3(1, 2, 3), mVec3(0, 0, 0));
    fuzzseed::Write(dir, "seed-camera-one", Stream(camera));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gcCamera camera;
    cInStream in(data, static_cast<int>(size));
    const bool taken = camera.Read(in);
    Check(camera);
    if (taken) {
        const std::vector<uint8_t> again = Stream(camera);
        gcCamera copy;
        cInStream back(again.data(), static_cast<int>(again.size()));
        if (!copy.Read(back)) abort();
        if (Stream(copy) != again) abort();
    }
    for (int step = 0; step < 3; ++step) {
        camera.Update(20);
        Check(camera);
    }
    return 0;
}
