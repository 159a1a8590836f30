// Global sound state: master volume, nested pause, stop requests, the audio clock,
// the sound channels and the per-frame update.
#include "audio/eAudio.h"

#include <new>

#include "platform/eConfigBase.h"

float eAudio::s_fMasterVolume = 1.0f;
int eAudio::s_nAllPausedCount = 0;
int eAudio::s_nStopCount = 0;
cTimeValue eAudio::s_audioTime;
cDynamicMemPool eAudio::s_instancePool("SoundInstances", 0, 0, 1.0f);
eAudioChannel* eAudio::s_channels = nullptr;
int eAudio::s_nChannels = 0;

namespace {
// The sound-pool bytes without a configuration, and the configuration's default.
constexpr int kDefaultInstanceBytes = 0x10000;
}  // namespace

bool eAudio::Initialize(cTimeValue) {
    if (s_channels) Uninitialize();
    s_nChannels = GetNumPlatformChannels();
    const eConfigBase* config = eConfigBase::s_pInstance;
    const int extra = config ? config->nAudioInstanceBytes : kDefaultInstanceBytes;
    const unsigned int channelBytes = static_cast<unsigned int>(s_nChannels) * sizeof(eAudioChannel);
    s_instancePool.GetAllocator()->AllocPoolMemory((extra > 0 ? static_cast<unsigned int>(extra) : 0u) + channelBytes + 0x100,
                                                   nullptr);
    void* memory = s_instancePool.GetAllocator()->Malloc(channelBytes, kPoolObjectAlign, __FILE__, __LINE__);
    if (!memory) return false;
    s_channels = static_cast<eAudioChannel*>(memory);
    for (int i = 0; i < s_nChannels; ++i) ::new (&s_channels[i]) eAudioChannel();
    return true;
}

void eAudio::Uninitialize() {
    if (s_channels) {
        for (int i = 0; i < s_nChannels; ++i) s_channels[i].~eAudioChannel();
        s_instancePool.GetAllocator()->Free(s_channels);
        s_channels = nullptr;
    }
    s_instancePool.GetAllocator()->FreePoolMemory();
}

void eAudio::PauseAllSounds() { ++s_nAllPausedCount; }

void eAudio::ResumeAllSounds() {
    // An unmatched resume must not leave the count negative, or the next pause
    // would not pause anything.
    if (s_nAllPausedCount > 0) --s_nAllPausedCount;
}

void eAudio::StopAllSounds(bool wait) {
    ++s_nStopCount;
    if (wait) PlatformWaitForStop();
}

void eAudio::Update(cTimeValue step, int, const mOCS*, const mVec3*) {
    if (!IsPaused()) s_audioTime += step;
    PlatformUpdate(step);
}

bool eAudio::IsChannelPlaying(const eAudioChannel* channel) {
    return channel->pPlatform && !channel->pPlatform->HasFinished();
}

bool eAudio::HasChannelStarted(const eAudioChannel* channel) {
    return channel->pPlatform && channel->pPlatform->HasPlaybackStarted();
}
