// libFuzzer target for sound files: the first byte chooses the kind. 0: a sound data
// map file, read into a pool with an audio sub-pool and, when it gave a wave, played
// for a few mixer frames from a start time the next byte gives. Otherwise: a stream
// file, mono or stereo, looping or not (bits of the first byte), played through its
// reader's fills and a few frames. Whatever the bytes, reading and playing must stay
// inside the buffers and end.
//
// Not part of the CMake build. scripts/fuzz-sound.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_sound.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed files are written there first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioPlatformStreamer_wii.h"
#include "audio/eSoundData.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_time.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/SoundWriter.h"

namespace {

const cGUID kGuid(0x00F0220Fu, 0x1u);
const char kSound[] = "Sounds/00F0220F00000001.snd";
const char kStream[] = "Sounds/00F0220F00000001.str";

fixture::DiscFolder* s_disc = nullptr;
cDynamicMemPool* s_pool = nullptr;
cDynamicMemPool* s_audioPool = nullptr;

std::vector<int16_t> Tone(size_t n) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(9000 * std::sin(0.12 * i)));
    return out;
}

void WriteSeed(const char* dir, const std::string& name, uint8_t kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{kind, 3};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    FILE* f = fopen((std::string(dir) + "/" + name).c_str(), "wb");
    if (!f || fwrite(seed.data(), 1, seed.size(), f) != seed.size()) abort();
    fclose(f);
}

void WriteSeeds(const char* dir) {
    sound::SoundData mono;
    mono.waves = {sound::Encode(Tone(700))};
    mono.loop = true;
    WriteSeed(dir, "seed-sound-mono", 0, sound::SoundDataMapFile(mono));
    sound::SoundData old = mono;
    old.version = 4;
    old.waves.push_back(sound::Encode(Tone(700)));
    WriteSeed(dir, "seed-sound-v4-stereo", 0, sound::SoundDataMapFile(old));
    const sound::Wave w = sound::Encode(Tone(1400));
    WriteSeed(dir, "seed-stream-mono", 1, sound::StreamFile({w}));
    WriteSeed(dir, "seed-stream-stereo-loop", 7, sound::StreamFile({w, w}));
}

// A few frames of the mixer and of the stream step, each fill run to its end.
void Play(eAudioChannel& channel) {
    for (int i = 0; i < 6; ++i) {
        eAudio::PlatformUpdate(0);
        for (int r = 0; r < eAudioPlatform::s_nStreamers; ++r) eAudioPlatform::s_streamers[r].WaitForFinish();
        host::StepAIDMA(3);
        eAudio::UpdateChannel(&channel, eSoundControls(true));
    }
    eAudio::StopChannel(&channel);
    eAudio::PlatformUpdate(0);
    eAudio::PlatformWaitForStop();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    s_disc = new fixture::DiscFolder();
    cFile::SetDataDirectory("");
    s_pool = new cDynamicMemPool("FuzzSound", 1u << 20, 0, 1.0f);
    s_audioPool = new cDynamicMemPool("FuzzSoundAudio", 8u << 20, 0, 1.0f);
    s_pool->SetValue(eAudio::GetAudioPoolId(), s_audioPool);
    host::SetAIManualStepping(true);
    host::SetAlarmManualStepping(true);
    if (!eAudioPlatform::Initialize()) abort();
    atexit([] {
        eAudioPlatform::Uninitialize();
        delete s_disc;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t kind = data[0];
    const int start = data[1] * 7;
    const std::vector<uint8_t> file(data + 2, data + size);
    host::ResetDVD();
    eSoundDataMap* sound = static_cast<eSoundDataMap*>(eSoundDataMap::New(s_pool, nullptr));
    if (kind == 0) {
        s_disc->Write(kSound, file);
        cFile f;
        if (f.Open((std::string("/") + kSound).c_str())) {
            sound->Read(f, s_pool);
            f.Close(false);
        }
    } else {
        s_disc->Write(kStream, file);
        sound->bStreamed = true;
        sound->nChannels = kind & 2 ? 2 : 1;
        sound->bLoop = (kind & 4) != 0;
    }
    sound->SetGUID(kGuid);
    if (!cManager::Add(sound)) abort();
    eAudioChannel channel;
    channel.hData = sound;
    channel.pPlatform = eAudio::PlayChannel(&channel, start, eSoundControls(true), -1);
    Play(channel);
    delete sound;
    if (s_audioPool->GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
