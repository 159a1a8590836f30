// The audio facade: the run-time sounds' pool, the sound channels, global pause,
// resume, stop and mute, the sound groups' script operations, the per-frame update
// and the audio part of a saved game.
#include "audio/eAudio.h"

#include <cmath>
#include <new>

#include "audio/eAudioDSPBus.h"
#include "audio/eSound.h"
#include "audio/eSoundData.h"
#include "audio/eSoundGroup.h"
#include "core/cStream.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "platform/eConfigBase.h"
#include "platform/eMovie.h"

// Holds the state shared by the audio system and passes calls on to the sounds, the group
// instances and the platform half. Initialize gives the pool its memory and cuts the channel array
// from it; until that succeeds, BeginSound answers -1. A started sound is known by its channel
// index, which UpdateSound, StopSound and the two queries take until StopSound frees the channel.
// Group-wide operations walk the instance ring under its lock.
float eAudio::s_fMasterVolume = 1.0f;
int eAudio::s_nAllPausedCount = 0;
int eAudio::s_nStopCount = 0;
eWorld* eAudio::s_pWorld = nullptr;
cDynamicMemPool eAudio::s_instancePool("SoundInstances", 0, 0, 1.0f);
eAudioChannel* eAudio::s_channels = nullptr;
int eAudio::s_nChannels = 0;
eListener eAudio::s_listeners[kNumListeners];
eAudioRoomInstance eAudio::s_audioRooms[kNumAudioRooms];

namespace {
// Movies play at the master volume too.
const bool s_movieVolumeInstalled = [] {
    eMovie::s_pMasterVolume = &eAudio::s_fMasterVolume;
    return true;
}();

// Without a configuration: the sound-pool bytes.
constexpr int kDefaultInstanceBytes = 0x10000;

// Every group instance whose group is loaded, in ring order.
template <typename F>
void ForEachGroupInstance(F f) {
    cLockRef hold(eSoundGroupInstance::s_ringLock, true);
    const eSoundGroupInstance* first = eSoundGroupInstance::s_pFirst;
    for (const eSoundGroupInstance* i = first; i;) {
        // The ring closes on itself, so coming back to first ends the walk: a ring of one is
        // visited once, an empty one not at all. The successor is read before f runs, and f runs
        // with the ring lock held.
        const eSoundGroupInstance* next = i->GetNext() == first ? nullptr : i->GetNext();
        if (i->pGroup && i->pGroup->IsLoaded()) f(*const_cast<eSoundGroupInstance*>(i));
        i = next;
    }
}
}  // namespace

eListener* eAudio::GetListener(int i) {
    return static_cast<unsigned int>(i) < static_cast<unsigned int>(kNumListeners) ? &s_listeners[i] : nullptr;
}

eAudioRoomInstance* eAudio::GetRoomInstance(int i) {
    return static_cast<unsigned int>(i) < static_cast<unsigned int>(kNumAudioRooms) ? &s_audioRooms[i] : nullptr;
}

// --- Start and end ----------------------------------------------------------------------------

bool eAudio::Initialize(cTimeValue) {
    if (s_channels) Uninitialize();
    // No channel exists until the array does: a failed start-up begins no sound.
    s_nChannels = 0;
    const eConfigBase* config = eConfigBase::s_pInstance;
    const int sounds = config ? config->nSounds2D : eSound::kDefaultSounds2D;
    const int bytes = config ? config->nAudioInstanceBytes : kDefaultInstanceBytes;
    const int channels = GetNumPlatformChannels();
    // Summed in 64 bits so that large configured values cannot wrap before the limit check below;
    // negative ones count as 0.
    const unsigned long long size = static_cast<unsigned long long>(sounds > 0 ? sounds : 0) * sizeof(eSound) +
                                    static_cast<unsigned long long>(bytes > 0 ? bytes : 0) +
                                    static_cast<unsigned long long>(channels) * sizeof(eAudioChannel);
    if (size > 0x7FFFFFFFull) return false;
    s_instancePool.GetAllocator()->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    void* memory = s_instancePool.GetAllocator()->Malloc(static_cast<unsigned int>(channels * sizeof(eAudioChannel)),
                                                         kPoolObjectAlign, __FILE__, __LINE__);
    if (!memory) return false;
    s_channels = static_cast<eAudioChannel*>(memory);
    for (int i = 0; i < channels; ++i) ::new (&s_channels[i]) eAudioChannel();
    // Set once the constructors have run, because FindAvailableChannel and Uninitialize treat
    // everything below this count as a built channel.
    s_nChannels = channels;
    if (eSound::Initialize()) return true;
    Uninitialize();
    return false;
}

// The sounds go first, since their table and track instances lie in the pool whose memory is
// released at the end. A null channel array is skipped, so a partly finished start can be undone
// too.
void eAudio::Uninitialize() {
    eSound::Uninitialize();
    if (s_channels) {
        for (int i = 0; i < s_nChannels; ++i) s_channels[i].~eAudioChannel();
        s_instancePool.GetAllocator()->Free(s_channels);
        s_channels = nullptr;
    }
    s_nChannels = 0;
    s_instancePool.GetAllocator()->FreePoolMemory();
}

// --- Channels ---------------------------------------------------------------------------------

int eAudio::BeginSound(cHandleT<eSoundData> hData, cTimeValue tStart, const eSoundControls& controls, int nSpeaker) {
    const eSoundData* data = hData.Get();
    if (!data || data->GetLength(1.0f) == 0) return -1;
    // Pitch is in semitones: +12 gives a ratio of 2, -12 one of 0.5. The length at that ratio
    // bounds tStart below.
    const float ratio = std::pow(2.0f, controls.fPitch / 12.0f);
    const int length = data->GetLength(ratio);
    // A loop wraps the start time: 2500 in a sound of length 1000 begins at 500. The remainder
    // keeps a negative sign, so -300 stays -300 and is then raised to 0. Without a loop, a start
    // beyond the end is pulled back to the end.
    if (data->bLoop) {
        // A very short sound at a high pitch has no length left: start at its beginning.
        tStart = length > 0 ? cTimeValue(static_cast<int>(tStart) % length) : cTimeValue(0);
        if (tStart < 0) tStart = 0;
    } else if (tStart > length) {
        tStart = length;
    }
    const int n = FindAvailableChannel();
    if (n < 0) return -1;
    eAudioChannel& channel = s_channels[n];
    // Must be set before PlayChannel, which starts the data named by the channel. If that answers
    // null, pPlatform is null and the channel still counts as free.
    channel.hData = hData;
    channel.pPlatform = PlayChannel(&channel, tStart, controls, nSpeaker);
    return channel.pPlatform ? n : -1;
}

void eAudio::UpdateSound(int nChannel, const eSoundControls& controls) {
    // The index is used unchecked here and in the four functions below, so a caller must filter
    // out the -1 of a failed BeginSound.
    if (s_channels[nChannel].IsPlaying()) UpdateChannel(&s_channels[nChannel], controls);
}

void eAudio::StopSound(int nChannel) {
    eAudioChannel& channel = s_channels[nChannel];
    if (!channel.IsPlaying()) return;
    // The stop still needs the platform channel, so the fields are cleared afterwards; a null
    // pPlatform makes the channel available again.
    StopChannel(&channel);
    channel.hData = cHandleT<eSoundData>();
    channel.pPlatform = nullptr;
}

// Differs from eAudioChannel::IsPlaying: a sound that ran to its end answers false here, yet its
// channel stays taken until StopSound clears pPlatform.
bool eAudio::IsSoundPlaying(int nChannel) { return IsChannelPlaying(&s_channels[nChannel]); }

bool eAudio::HasSoundStarted(int nChannel) { return HasChannelStarted(&s_channels[nChannel]); }

int eAudio::FindAvailableChannel() {
    for (int i = 0; i < s_nChannels; ++i)
        if (!s_channels[i].IsPlaying()) return i;
    return -1;
}

bool eAudio::IsChannelPlaying(const eAudioChannel* channel) {
    return channel->pPlatform && !channel->pPlatform->HasFinished();
}

bool eAudio::HasChannelStarted(const eAudioChannel* channel) {
    return channel->pPlatform && channel->pPlatform->HasPlaybackStarted();
}

// --- Global operations ------------------------------------------------------------------------

void eAudio::PauseAllSounds() {
    // The count before the increment decides: the first pause reaches the groups, nested ones only
    // raise the count.
    if (s_nAllPausedCount++ == 0) ForEachGroupInstance([](eSoundGroupInstance& g) { g.Pause(cTimeValue(0)); });
}

void eAudio::ResumeAllSounds() {
    // An unmatched resume must not leave the count negative, or the next pause
    // would not pause anything.
    if (s_nAllPausedCount <= 0) return;
    // With two pauses outstanding, the first resume goes from 2 to 1 and leaves the groups paused;
    // the second reaches 0 and resumes them.
    if (--s_nAllPausedCount == 0) ForEachGroupInstance([](eSoundGroupInstance& g) { g.Resume(cTimeValue(0)); });
}

void eAudio::Mute() {
    ForEachGroupInstance([](eSoundGroupInstance& g) { g.Mute(); });
}

void eAudio::ResetGroups(bool faders) {
    ForEachGroupInstance([faders](eSoundGroupInstance& g) { g.Reset(faders); });
}

void eAudio::ResetGroupsAudibleCount() {
    ForEachGroupInstance([](eSoundGroupInstance& g) { g.nAudible = 0; });
}

void eAudio::StopAllSounds(bool wait) {
    ++s_nStopCount;
    eSound::StopAllSounds();
    if (wait) PlatformWaitForStop();
}

void eAudio::StopAllSounds(const cMemPool* pool) { eSound::StopAllSounds(pool); }

// --- Groups -----------------------------------------------------------------------------------

void eAudio::PauseGroup(cHandleT<eSoundGroup> group, cTimeValue tFade) {
    if (eSoundGroup* g = group.Get()) g->instance.Pause(tFade);
}

void eAudio::ResumeGroup(cHandleT<eSoundGroup> group, cTimeValue tFade) {
    if (eSoundGroup* g = group.Get()) g->instance.Resume(tFade);
}

void eAudio::SetGroupVolume(cHandleT<eSoundGroup> group, float fVolume, cTimeValue tFade) {
    if (eSoundGroup* g = group.Get()) g->instance.SetVolume(eSoundGroupInstance::kVolume, fVolume, tFade, false);
}

void eAudio::SetGroupReverbLevel(cHandleT<eSoundGroup> group, float fLevel) {
    if (eSoundGroup* g = group.Get()) g->instance.fReverbLevel = fLevel;
}

int eAudio::GetGroupPlayingSounds(cHandleT<eSoundGroup> group) {
    const eSoundGroup* g = group.Get();
    return g ? g->instance.nPlaying : 0;
}

// --- Frame update -----------------------------------------------------------------------------

void eAudio::Update(cTimeValue step, int listeners, const mOCS* frames, const mVec3* velocities) {
    const mVec3 still(0.0f, 0.0f, 0.0f);
    // Without listener frames, one resting listener at the identity frame stands in. Velocities
    // passed without frames are dropped, as they would not belong to it.
    if (listeners <= 0 || !frames) {
        listeners = 1;
        frames = &mOCS::Identity();
        velocities = &still;
    }
    if (listeners > kNumListeners) listeners = kNumListeners;
    eSound::Update2D(step);
    ForEachGroupInstance([step](eSoundGroupInstance& g) { g.Update(step); });
    eSound::CullAll(listeners, frames, velocities);
    for (int i = 0; i < listeners; ++i) s_listeners[i].Update(step, &frames[i]);
    // Comes last, so that a stream request posted earlier in this call is taken up in the same
    // one.
    PlatformUpdate(step);
}

// --- Saved state ------------------------------------------------------------------------------

void eAudio::Write(cOutStream& out) {
    // The order of these blocks is the format, and Read follows it step by step. No group count is
    // written here, so the loaded groups must match in number and ring order when reading. Busses,
    // listeners and rooms are written whether in use or not.
    eSound::WriteAll2D(out);
    ForEachGroupInstance([&out](eSoundGroupInstance& g) { g.Write(out); });
    for (const eAudioDSPBus& bus : s_dspBusses) bus.Write(out);
    for (const eListener& l : s_listeners) l.Write(out);
    for (const eAudioRoomInstance& r : s_audioRooms) r.Write(out);
}

void eAudio::Read(cInStream& in) {
    // Sounds already playing are stopped before the saved ones come in; false keeps the load from
    // blocking on reader threads.
    StopAllSounds(false);
    eSound::ReadAll2D(in);
    ForEachGroupInstance([&in](eSoundGroupInstance& g) { g.Read(in); });
    for (eAudioDSPBus& bus : s_dspBusses) bus.Read(in);
    for (eListener& l : s_listeners) l.Read(in);
    for (eAudioRoomInstance& r : s_audioRooms) r.Read(in);
}
