// libFuzzer target for movie files: the input is a movie file on the disc, opened
// with the movie player, preloaded (once looping, once not) and decoded for a few
// frames with its sound mixed into the audio output. Whatever the bytes, the player
// must refuse or play them without reading or writing outside its buffers, and
// must end.
//
// Not part of the CMake build. scripts/fuzz-movie.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_movie.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few small well-formed movies are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/THPSimple.h"
#include "sdk/ai.h"
#include "sdk/ax.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ThpWriter.h"

namespace {

const char kPath[] = "Movies/f.thp";
constexpr int kDecodes = 12;

fixture::DiscFolder* s_disc = nullptr;

// Every wait of the player runs one audio period, so that a decode waiting for an
// audio buffer to drain makes progress without the timer thread.
void StepAudio(long) { host::StepAIDMA(1); }

thp::Movie Movie(uint32_t width, uint32_t height, int frames, uint32_t channels, int tracks) {
    thp::Movie m;
    m.width = width;
    m.height = height;
    m.jpegQuality = 50;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> rgb(size_t{width} * height * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + f * 40);
        m.pictures.push_back(rgb);
    }
    if (channels) {
        m.audioChannels = channels;
        m.audioFrequency = 32000;
        size_t samples = size_t(frames) * 32000 / 30 * channels;
        for (int t = 0; t < tracks; ++t) {
            std::vector<int16_t> pcm(samples);
            for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>((i * (t + 3) * 97) % 8000 - 4000);
            m.tracks.push_back(pcm);
        }
    }
    return m;
}

void WriteSeeds(const char* dir) {
    const thp::Movie movies[] = {
        Movie(16, 16, 2, 0, 0),
        Movie(16, 8, 3, 2, 1),
        Movie(8, 8, 2, 1, 2),
    };
    int n = 0;
    for (const thp::Movie& m : movies) {
        std::string path = std::string(dir) + "/seed-movie" + std::to_string(n++);
        if (!thp::WriteFile(m, path)) abort();
    }
}

// Decodes up to kDecodes frames, alternating the last track with the first.
void Decode(long tracks) {
    for (int i = 0; i < kDecodes; ++i) {
        long track = (i & 1) && tracks > 1 ? tracks - 1 : 0;
        long r = THPSimpleDecode(track);
        if (r != kTHPDecodeOk && r != kTHPDecodeVideoFailed) break;
        host::StepAIDMA(2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    s_disc = new fixture::DiscFolder();
    atexit([] { delete s_disc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_disc->Write(kPath, data, size);
    host::ResetDVD();
    host::ResetAI();
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    AXInit();

    if (!THPSimpleInit(kTHPAudioMixEngine, StepAudio)) abort();
    u8* buffer = nullptr;
    if (THPSimpleOpen(kPath)) {
        THPAudioInfo audio = {};
        THPVideoInfo video = {};
        if (!THPSimpleGetVideoInfo(&video)) abort();
        const bool hasAudio = THPSimpleGetAudioInfo(&audio) && THPSimpleSetVolume(100, 5);
        const u32 need = THPSimpleCalcNeedMemory();
        buffer = static_cast<u8*>(aligned_alloc(32, (need + 31) / 32 * 32));
        if (!buffer || !THPSimpleSetBuffer(buffer)) abort();
        for (long loop = 1; loop >= 0; --loop) {
            if (THPSimplePreLoad(loop)) {
                THPSimpleAudioStart();
                Decode(hasAudio ? static_cast<long>(audio.tracks) : 1);
                THPSimpleAudioStop();
            }
            if (!THPSimpleLoadStop()) abort();
        }
        if (!THPSimpleClose()) abort();
    }
    THPSimpleQuit();
    free(buffer);
    if (host::WaitForDVDIdle() != 0 || host::OpenDVDFileCount() != 0) abort();
    host::ResetAI();
    return 0;
}
