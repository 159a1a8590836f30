// Mapping a data track's channels onto the speakers, and the Doppler ratio.
#include "audio/eSound.h"
#include "audio/eSoundControls.h"
#include "audio/eSoundData.h"
#include "audio/eSoundTrack.h"
#include "audio/eSoundTrackInstance.h"

namespace {
constexpr float kSpeedOfSound = 343.0f;
constexpr float kMaxDopplerRatio = 10.0f;
}  // namespace

void eSoundTrackDataInstance::CalcMapping(int, const mOCS*, eSoundControls* controls) const {
    const eSoundTrackData* track = GetDataTrack();
    const eSoundData* data = track ? track->hData.Get() : nullptr;
    if (!GetParentEffect() || !data) return;
    // Every source channel is heard at full power: a mono channel split evenly
    // between the front pair, a stereo pair each to its own side.
    const int channels = data->GetNumChannels();
    for (int ch = 0; ch < channels && ch < eSoundControls::kSpeakers; ++ch)
        for (float& g : controls->fSpeakerMatrix[ch]) g = 0.0f;
    if (channels == 1) {
        controls->fSpeakerMatrix[0][0] = 0.5f;
        controls->fSpeakerMatrix[0][1] = 0.5f;
    } else {
        for (int ch = 0; ch < channels && ch < eSoundControls::kSpeakers; ++ch)
            controls->fSpeakerMatrix[ch][ch % 2] = 1.0f;
    }
    if (!controls->bFrequencyRatioSet || controls->fFrequencyRatio < 0.0f) {
        const float c = kSpeedOfSound + pSound->fDopplerSpeed;
        controls->fFrequencyRatio = c < 0.1f * kSpeedOfSound ? kMaxDopplerRatio : kSpeedOfSound / c;
    }
}
