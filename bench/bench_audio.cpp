// The sound mixer and the stream readers: one 3 ms mixer period with all 64 voices
// decoding ADPCM at the ratio of 22,050 Hz data, and one 128 KB stream fill from a
// disc file. No well-known library does either job, so the figures stand alone; the
// budget of a period is its own 3 ms, of a fill the 10.4 s that one half plays.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioPlatformStreamer_wii.h"
#include "core/cFile.h"
#include "sdk/ai.h"
#include "sdk/ax.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/os.h"
#include "tools/lib/SoundWriter.h"

namespace {

std::vector<int16_t> Tone(size_t n, double step) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(8000 * std::sin(step * i) + 2000 * std::sin(step * 7.3 * i)));
    return out;
}

void BM_MixerPeriod64Voices(benchmark::State& state) {
    host::ResetAI();
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    AXInit();
    // One second of sound per voice, looping, so that no voice runs out.
    std::vector<sound::Wave> waves;
    for (int i = 0; i < 8; ++i) waves.push_back(sound::Encode(Tone(22050, 0.03 + 0.01 * i)));
    std::vector<void*> buffers;
    for (u32 v = 0; v < AX_MAX_VOICES; ++v) {
        const sound::Wave& w = waves[v % waves.size()];
        void* buffer = aligned_alloc(32, (w.frames.size() + 31) & ~size_t{31});
        memcpy(buffer, w.frames.data(), w.frames.size());
        buffers.push_back(buffer);
        const u32 start = 2 * OSCachedToPhysical(buffer);
        AXVPB* voice = AXAcquireVoice(1, nullptr, 0);
        AXPBADPCM adpcm{};
        memcpy(adpcm.coefs, w.coefs, sizeof adpcm.coefs);
        AXSetVoiceAdpcm(voice, &adpcm);
        AXPBSRC src{};
        AXSetVoiceSrc(voice, &src);
        AXSetVoiceSrcRatio(voice, 22050.0f / 32000.0f);
        AXSetVoiceSrcType(voice, AX_SRC_TYPE_LINEAR);
        AXSetVoiceLoopAddr(voice, start);
        AXSetVoiceLoop(voice, AX_PB_LOOP_ON);
        AXSetVoiceEndAddr(voice, start + sound::EndOffset(w));
        AXSetVoiceCurrentAddr(voice, start + 16 * (v % 50));
        AXPBMIX mix{};
        mix.vL = mix.vR = 0x2000;
        AXSetVoiceMix(voice, &mix);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
    }
    for (auto _ : state) host::StepAIDMA(1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * AX_MAX_VOICES * AX_SAMPLES_PER_FRAME);
    state.SetLabel("items: voice samples");
    host::ResetAI();
    for (void* b : buffers) free(b);
}
BENCHMARK(BM_MixerPeriod64Voices)->Unit(benchmark::kMicrosecond);

// A looping 1 MB mono stream: every fill reads one 128 KB half.
void BM_StreamFill128KB(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "benchsoundXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    host::SetDiscDir(dir.c_str());
    const cStr dataDir = cFile::s_dataDir;
    cFile::SetDataDirectory("");
    sound::Wave w;
    w.frames.resize(1u << 20);
    for (size_t i = 0; i < w.frames.size(); ++i) w.frames[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    const std::vector<uint8_t> file = sound::StreamFile({w});
    std::filesystem::create_directories(dir + "/Sounds");
    FILE* f = fopen((dir + "/Sounds/bench.str").c_str(), "wb");
    if (!f || fwrite(file.data(), 1, file.size(), f) != file.size()) abort();
    fclose(f);

    host::ResetAI();
    host::SetAIManualStepping(true);
    host::SetAlarmManualStepping(true);
    if (!eAudioPlatform::Initialize() || eAudioPlatform::s_nStreamers == 0) abort();
    eAudioPlatformStreamer& s = eAudioPlatform::s_streamers[0];
    s.pChannel->nVoices = 1;
    s.sName.Set("bench.str");
    s.bLoop = true;
    s.nState = 0;
    s.bStart = true;
    for (auto _ : state) s.Run();  // on this thread: the fill alone
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * eAudioPlatformStreamer::kHalfBytes);
    eAudioPlatform::Uninitialize();
    host::ResetAI();
    cFile::SetDataDirectory(dataDir);
    host::SetDiscDir(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StreamFill128KB)->Unit(benchmark::kMicrosecond);

}  // namespace
