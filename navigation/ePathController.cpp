// The path follower: fitting to the path, the lead point and the stream form.
#include "navigation/ePathController.h"

#include <cmath>

#include "core/cStream.h"
#include "core/cTimeValue.h"

namespace {

constexpr float kMinSpeed = 1e-5f;
// Lead distance for Reset and Snap, which have no speed to derive one from. CalcLead then treats
// 0.4 or more off the path as far.
constexpr float kSnapLead = 0.1f;
// Distances travel as fractions of the length in 2.18 fixed point.
constexpr int kFractionIntBits = 2;
constexpr int kFractionBits = 18;

bool HasChannel(const ePath* path, int c) { return c >= 0 && c < path->GetNumChannels(); }

}  // namespace

// Null also when either channel is missing, so callers can index both. Snap then changes nothing
// and Update reports arrival.
ePath* ePathController::GetUsablePath() const {
    ePath* p = path.Get();
    if (!p || p->GetNumPoints() == 0 || !HasChannel(p, channel) || !HasChannel(p, biasChannel)) return nullptr;
    return p;
}

// The target comes from its fraction in either case, while startFraction counts only without
// findClosest. Without that search, two different channels keep the bias already set.
void ePathController::Reset(ePath* newPath, int c, int c2, const mVec3& position, float startFraction,
                            float targetFraction, bool findClosest, bool use3D) {
    path = newPath;
    ePath* p = path.Get();
    if (!p || p->GetNumPoints() == 0) return;
    // Channels the path lacks are kept, so that Update reports arrival at once.
    channel = c;
    biasChannel = c2;
    if (!HasChannel(p, c) || !HasChannel(p, c2)) return;
    if (c == c2) bias = 0.0f;
    const float length = p->GetLength(c);
    current = length * startFraction;
    target = length * targetFraction;
    float d2 = 0.0f;
    if (findClosest) {
        // Starting at 0 with the whole length as window lets the search reach any point of the
        // channel.
        current = p->FindClosestPoint(position, c, 0.0f, use3D, length, &d2);
        if (c != c2) bias = p->GetChannelBiasAtT(p->GetPathT(current, c), c, c2, position);
    }
    CalcLead(p, kSnapLead, d2, false);
}

void ePathController::Snap(const mVec3& position, bool use3D) {
    ePath* p = GetUsablePath();
    if (!p) return;
    float d2 = 0.0f;
    current = p->FindClosestBiasedPoint(position, channel, biasChannel, bias, 0.0f, use3D, p->GetLength(channel), &d2);
    CalcLead(p, kSnapLead, d2, false);
}

bool ePathController::Update(const cTimeValue& elapsed, float speed, const mVec3& position, float leadTime,
                             bool use3D, bool loop, float tolerance) {
    ePath* p = GetUsablePath();
    if (!p) return true;
    // Returns before any state changes, so a standing follower gets false even at its target.
    if (mAbs(speed) <= kMinSpeed) return false;
    // The search reaches as far as the longer of the two times allows: speed 5, step 0.1 and lead
    // time 0.5 give 2.5.
    const float window = speed * mMax(elapsed.GetSeconds(), leadTime);
    float d2 = 0.0f;
    current = p->FindClosestBiasedPoint(position, channel, biasChannel, bias, current, use3D, window, &d2);
    const bool arrived = mAbs(current - target) <= tolerance;
    // A loop restarts from the end opposite the target, so CalcLead, which compares target with
    // current, keeps the same direction.
    if (loop && arrived) current = target == 0.0f ? p->GetLength(channel) : 0.0f;
    CalcLead(p, speed * leadTime, d2, loop);
    return arrived;
}

// A follower at least four lead distances off the path is led to its nearest point instead of
// ahead. With a lead of 0.5, that starts at a squared distance of 4.
void ePathController::CalcLead(ePath* p, float leadDistance, float distanceSquared, bool loop) {
    const float far = 4.0f * leadDistance;
    if (distanceSquared >= far * far) lead = current;
    else lead = target >= current ? current + leadDistance : current - leadDistance;
    const float length = p && HasChannel(p, channel) ? p->GetLength(channel) : 0.0f;
    if (loop) {
        // A zero length has no remainder to take.
        if (length > 0.0f) {
            // fmod keeps the sign: on a length of 10, 10.5 becomes 0.5, but -0.5 stays and needs
            // the length added to give 9.5.
            lead = std::fmod(lead, length);
            if (lead < 0.0f) lead += length;
        } else {
            lead = 0.0f;
        }
    } else {
        lead = mClamp(lead, 0.0f, mMax(length, 0.0f));
    }
}

void ePathController::Write(cOutStream& stream) const {
    path.Write(stream);
    const ePath* p = path.Get();
    if (!p) return;
    stream.Write(channel, 32, true);
    stream.Write(biasChannel, 32, true);
    stream.Write(bias, true);
    const float length = p->GetLength(channel);
    // Read stops at the same two places, no path and no length, so both must change together.
    if (length <= 0.0f) return;
    stream.Write(lead / length, kFractionIntBits, kFractionBits, true);
    stream.Write(target / length, kFractionIntBits, kFractionBits, true);
    stream.Write(current / length, kFractionIntBits, kFractionBits, true);
}

bool ePathController::Read(cInStream& stream) {
    path.Read(stream);
    const ePath* p = path.Get();
    if (!p) return !stream.IsUnderflow();
    int c = 0, c2 = 0;
    float b = 0.0f;
    stream.Read(c, 32, true);
    stream.Read(c2, 32, true);
    stream.Read(b, true);
    // Locals keep the old channels and bias if this fails, though the path has already been
    // replaced.
    if (stream.IsUnderflow() || !HasChannel(p, c) || !HasChannel(p, c2)) return false;
    channel = c;
    biasChannel = c2;
    bias = b;
    const float length = p->GetLength(channel);
    if (length <= 0.0f) {
        lead = target = current = 0.0f;
        return true;
    }
    float f[3] = {0.0f, 0.0f, 0.0f};
    stream.Read(3, f, kFractionIntBits, kFractionBits, true);
    if (stream.IsUnderflow()) return false;
    // Same order as written. The clamp holds fractions outside 0 to 1 on the channel.
    lead = mClamp(f[0] * length, 0.0f, length);
    target = mClamp(f[1] * length, 0.0f, length);
    current = mClamp(f[2] * length, 0.0f, length);
    return true;
}
