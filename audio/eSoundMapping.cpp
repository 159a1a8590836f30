// Mapping a data track's channels onto the six speakers: per-channel offsets, the
// placement of each channel relative to every listener, panning by heading,
// attenuation by distance, the room routing of the nearest listener and the
// Doppler ratio.
#include <cmath>
#include <initializer_list>

#include "audio/eAudio.h"
#include "audio/eListener.h"
#include "audio/eSound.h"
#include "audio/eSoundControls.h"
#include "audio/eSoundData.h"
#include "audio/eSoundTrack.h"
#include "audio/eSoundTrackInstance.h"
#include "math/mOCS.h"

namespace {

// CalcMapping fills the controls of one playing data track: a matrix with a row per channel and a
// column per output, the room routing and the frequency ratio. A channel's offsets place it near
// the emitter, each listener turns that place into a distance and a heading, and CalcPanning
// raises the channel's row to the gains that follow. Settings flagged as the track's own take
// precedence over the effect's. The cull radius is worked out apart from this and cached until its
// dirty flag is set. Headings are in degrees, positive towards the left.
constexpr float kMaxDopplerRatio = 10.0f;

// The panned outputs: heading and the widths towards lower and higher headings.
// Output 3, the low-frequency one, is not panned.
struct eSpeaker {
    int output;
    float heading, widthLower, widthHigher;
};
// Each width reaches exactly to the next speaker's heading, so between two neighbours the raw
// gains add up to 1 once the sound is at the inner radius or beyond. At heading 20 the centre gets
// 0.56 and front left 0.44.
constexpr eSpeaker kSpeakers[] = {
    {0, 45.0f, 45.0f, 90.0f},     // front left
    {1, -45.0f, 90.0f, 45.0f},    // front right
    {2, 0.0f, 45.0f, 45.0f},      // centre
    {4, 135.0f, 90.0f, 90.0f},    // surround left
    {5, -135.0f, 90.0f, 90.0f},   // surround right
};
constexpr int kLfe = 3;

}  // namespace

// --- Offsets and radii --------------------------------------------------------------------------

float eSoundTrackDataInstance::GetCombinedOffset(int channel, const cArray<float>& offsets,
                                                 const eSoundTrackData* track) const {
    const eSoundData* data = track ? track->hData.Get() : nullptr;
    const int n = offsets.GetSize();
    // A list that does not match the channel count is replaced by its mean: offsets of 10 and 30
    // on a mono sound give 20. Without sound data there is no count to compare, and the list is
    // indexed directly.
    if (data && n != data->GetNumChannels()) {
        // Every channel gets the same offset; no offsets at all are none.
        if (n == 0) return 0.0f;
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += offsets[i];
        return sum / static_cast<float>(n);
    }
    return channel >= 0 && channel < n ? offsets[channel] : 0.0f;
}

float eSoundTrackDataInstance::GetOffsetPan(int channel) const {
    const eSoundTrackData* track = GetDataTrack();
    if (track && track->GetFlag(eSoundTrackData::kOwnPanOffsets))
        return GetCombinedOffset(channel, track->aPanOffsets, track);
    const eSoundEffect* effect = GetParentEffect();
    // The effect's list is limited before any averaging, so a channel past its end gets 0, whereas
    // a track's own list would give that channel the mean.
    if (!effect || channel < 0 || channel >= effect->aPanOffsets.GetSize()) return 0.0f;
    return GetCombinedOffset(channel, effect->aPanOffsets, track);
}

float eSoundTrackDataInstance::GetOffsetDist(int channel) const {
    const eSoundTrackData* track = GetDataTrack();
    if (track && track->GetFlag(eSoundTrackData::kOwnDistOffsets)) {
        float d = GetCombinedOffset(channel, track->aDistOffsets, track);
        // The track's fractions are scaled only if it also has its own inner radius; otherwise the
        // offset is used as stored.
        if (track->GetFlag(eSoundTrackData::kOwnInnerRadius) && track->nDistOffsetUnit == 1) d *= GetInnerRadius();
        return d;
    }
    const eSoundEffect* effect = GetParentEffect();
    if (!effect || channel < 0 || channel >= effect->aDistOffsets.GetSize()) return 0.0f;
    float d = GetCombinedOffset(channel, effect->aDistOffsets, track);
    // An offset of 0.5 with an inner radius of 5 becomes a distance of 2.5.
    if (effect->nDistOffsetUnit == 1) d *= GetInnerRadius();
    return d;
}

float eSoundTrackDataInstance::GetCullRadius() const {
    const eSoundTrackData* track = GetDataTrack();
    // The stored radius is returned until something marks it dirty, and also while there is no
    // track to work it out from.
    if (!GetFlag(kCullRadiusDirty) || !GetTrack()) return fCullRadius;
    const eSoundData* data = track ? track->hData.Get() : nullptr;
    const int channels = data ? data->GetNumChannels() : 0;
    float offset = 0.0f;
    for (int ch = 0; ch < channels; ++ch) {
        const float d = GetOffsetDist(ch);
        // The first channel is taken as it is, so the result is the true maximum even when all
        // offsets are negative.
        if (ch == 0 || d > offset) offset = d;
    }
    // An offset of 2 and an outer radius of 50 give 52: a listener farther than that from the
    // emitter is outside the outer radius of every channel. The Doppler scaling of the radii in
    // CalcMapping is not part of this.
    fCullRadius = offset + GetOuterRadius();
    const_cast<eSoundTrackDataInstance*>(this)->nFlags &= ~static_cast<unsigned int>(kCullRadiusDirty);
    return fCullRadius;
}

// --- Mapping ------------------------------------------------------------------------------------

void eSoundTrackDataInstance::CalcMapping(int nListeners, const mOCS* frames, eSoundControls* controls) const {
    const eSoundEffect* effect = GetParentEffect();
    const eSoundTrackData* track = GetDataTrack();
    const eSoundData* data = track ? track->hData.Get() : nullptr;
    if (!effect || !data) return;
    const bool positional = !effect->GetFlag(eSoundEffect::kNonPositional) && !(pSound->nFlags & eSound::kTwoD);
    // Without a position each listener would give the same result, so one pass is enough, and it
    // needs no frames. A positional sound without frames gets no pass, and its rows stay at zero.
    if (!positional) nListeners = 1;
    if (!frames) nListeners = positional ? 0 : nListeners;
    const float inner = GetInnerRadius() * pSound->fDopplerRadiusMult;
    const float outer = GetOuterRadius() * pSound->fDopplerRadiusMult;
    const float centreMix = track->GetFlag(eSoundTrackData::kOwnCentreMix) ? track->fCentreMix : effect->fCentreMix;
    const eSoundEffect::eAttenuationCurve curve =
        track->GetFlag(eSoundTrackData::kOwnCurve) ? track->eCurve : effect->eCurve;
    int channels = data->GetNumChannels();
    if (channels > eSoundControls::kSpeakers) channels = eSoundControls::kSpeakers;
    for (int ch = 0; ch < channels; ++ch) {
        const float dist = GetOffsetDist(ch);
        // The pan already in the controls is an input here, as are the reverb send and frequency
        // ratio further down, so they must be set before this call.
        const float pan = GetOffsetPan(ch) + controls->fPan;
        float* row = controls->fSpeakerMatrix[ch];
        // CalcPanning only ever raises a value, so last time's gains have to be cleared first.
        for (int i = 0; i < eSoundControls::kSpeakers; ++i) row[i] = 0.0f;
        for (int l = 0; l < nListeners; ++l) {
            float distance = dist, heading = pan;
            if (positional) {
                mVec3 p, q;
                // The place is worked out for each listener anew, because the pan turns around the
                // line from that listener to the emitter.
                CalcWorldOffset(frames[l].position, dist, pan, p);
                // In the listener's own frame the heading is relative to where it faces.
                q.XformInv(p, frames[l]);
                distance = q.Length();
                // A channel set away from the emitter was already turned by its pan
                // when it was placed; one that sits at the emitter takes the pan here,
                // so that a stereo pair still spreads around the line to it.
                heading = dist == 0.0f ? q.GetH() + pan : q.GetH();
            }
            CalcPanning(distance, heading, inner, outer, track->nRoutingMode, centreMix, track->fLfeLevel, curve, row);
        }
    }
    // Without a reverb send the bus and level fields keep their earlier values. The listener is
    // the one stored in the sound, not one from the loop above.
    if (controls->fReverbSend > 0.0f) {
        if (const eListener* listener = eAudio::GetListener(pSound->nListener)) {
            eListener::eLevels levels;
            listener->GetRoutingLevels(&levels);
            controls->nRoomBus[0] = levels.nBus;
            controls->nRoomBus[1] = levels.nNextBus;
            controls->fRoomLevel = levels.fLevel;
        }
    }
    if (!controls->bFrequencyRatioSet || controls->fFrequencyRatio < 0.0f) {
        const float c = kSpeedOfSound + pSound->fDopplerSpeed;
        // A positive speed lowers the pitch: at the speed of sound itself the ratio is 0.5, and at
        // minus half of it 2. The cap starts where the quotient would reach 10, so there is no
        // jump, and a sum of zero or less is never divided by.
        controls->fFrequencyRatio = c < 0.1f * kSpeedOfSound ? kMaxDopplerRatio : kSpeedOfSound / c;
    }
}

void eSoundTrackDataInstance::CalcWorldOffset(const mVec3& listener, float dist, float pan, mVec3& out) const {
    const mVec3& emitter = pSound->ocsLocalToWorld.position;
    mVec3 v;
    // Pans of 90 and -90 put a stereo pair on either side of the line from listener to emitter,
    // wherever the listener moves.
    v.SetH((emitter - listener).GetH() + pan);
    out = emitter + v * dist;
}

void eSoundTrackDataInstance::CalcPanning(float d, float heading, float inner, float outer,
                                          eSoundTrackData::eRoutingMode routing, float centreMix, float lfe,
                                          eSoundEffect::eAttenuationCurve curve, float* row) {
    // Nothing is cleared here: the row may already hold gains from a nearer listener.
    if (d > outer) return;
    float p = 1.0f;
    // The value grows from 0 at the channel's place to 1 at the inner radius: distance 2 of 5
    // gives 0.4. An inner radius of 0 leaves it at 1, which is full panning.
    if (inner > 0.0f && d / inner < 1.0f) p = d / inner;
    float g[eSoundControls::kSpeakers] = {};
    g[kLfe] = 1.0f;
    const bool lfeOnly = routing == eSoundTrackData::kRouteLfeOnly;
    if (!lfeOnly)
        for (const eSpeaker& s : kSpeakers)
            g[s.output] = CalcPanningVolume(heading, s.heading, s.widthLower, s.widthHigher, p);
    const float m = centreMix;
    if (m > 0.0f) {
        // A mix of 0.25 leaves these outputs three quarters of their gain and adds 0.25 to the
        // centre; the scaling below evens out the total.
        for (int i : {0, 1, 4, 5}) g[i] *= 1.0f - m;
        g[2] += m;
    } else if (m < 0.0f) {
        // Taken from the centre, the sound goes to the front pair as if they were
        // spread over the centre's range.
        if (d > 0.0f && heading > -45.0f && heading < 45.0f) {
            // With widths of 90 the two front speakers overlap across the whole centre range.
            // Straight ahead, at full proximity value and a mix of -1, both get 0.5 and the centre
            // 0.
            const float a = CalcPanningVolume(heading, 45.0f, 90.0f, 90.0f, p);
            const float b = CalcPanningVolume(heading, -45.0f, 90.0f, 90.0f, p);
            g[0] = g[0] * (1.0f + m) + a * -m;
            g[1] = g[1] * (1.0f + m) + b * -m;
        }
        g[2] *= 1.0f + m;
    }
    float sum = 0.0f;
    for (const eSpeaker& s : kSpeakers) sum += g[s.output] * g[s.output];
    // The squares of the panned gains are brought to a sum of 1, so loudness does not depend on
    // heading: two gains of 0.5 become 0.71 each. For low-frequency routing the factor 0 also
    // silences what the centre mix added, and with no gain at all it avoids a division by zero.
    const float k = lfeOnly || !(sum > 0.0f) ? 0.0f : 1.0f / std::sqrt(sum);
    const float a = eSound::CalcAttenuation(d, inner, outer, curve);
    for (int i = 0; i < eSoundControls::kSpeakers; ++i) {
        const float v = a * g[i] * (i == kLfe ? lfe : k);
        // Listeners are combined by the loudest gain, not the sum: 0.6 and 0.4 give 0.6, so more
        // listeners do not make a sound louder.
        if (v > row[i]) row[i] = v;
    }
}

float eSoundTrackDataInstance::CalcPanningVolume(float h, float speaker, float widthLower, float widthHigher,
                                                 float proximity) {
    // Headings with a pan added can leave the range of -180 to 180; 190 becomes -170 here.
    if (h > 180.0f)
        h = -180.0f + std::fmod(h - 180.0f, 360.0f);
    else if (h < -180.0f)
        h = 180.0f - std::fmod(-180.0f - h, 360.0f);
    float delta = h - speaker;
    // The shorter way round is taken: from 135 to -170 the difference of -305 becomes 55, which is
    // within the surround left speaker's width of 90.
    if (std::fabs(delta) > 180.0f) delta += delta >= 0.0f ? -360.0f : 360.0f;
    // Dividing a negative difference by the negated width keeps the fraction positive on both
    // sides.
    float t = delta >= 0.0f ? delta / widthHigher : delta / -widthLower;
    if (t > 1.0f) t = 1.0f;
    // At proximity 0 every speaker gets 1, so a sound at the listener comes from all around; at 1
    // the gain falls to 0 at the edge of the width.
    return 1.0f - proximity * t;
}
