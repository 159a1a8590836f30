// Lights: registrations, the light block, parameters, animation, activation, the
// update and draw-state copy, shadow targets and the bit-stream form.
#include "effects/eLight.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "math/eGraphObject.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"
#include "render/eCamera.h"
#include "render/eTexture.h"

// Animates a light's colour, intensity and on/off level, hands the result to drawing, and reads or
// writes the animated state as a bit stream. SetProperties, SetColor, SetIntensity and Activate
// set the targets and mark the light dirty. Update then steps two states per channel, slot 0 the
// target and slot 1 what is being faded out, and blends them into m_color and m_fIntensity.
// CopyUpdateToDrawState passes the blend to the draw fields and carries out a pending shadow
// invalidation, so drawing sees a change only after that copy. Update requeues the light until all
// three channels have settled.
cDEFINE_TYPE(eLight, eDynamicGeom, 90, "Dynamic Light", nullptr, nullptr, 0, 0);

namespace {

// Fixed-point forms of the stream: integer and fraction bits, signed.
constexpr int kSpeedBits[2] = {5, 3};
// Four integer bits give ReadFixed a limit of 1 << 3, so an intensity beyond 8 in either direction
// is refused on reading. The same rule gives 16 for speeds and scales, and 2 for fractions and
// rates.
constexpr int kIntensityBits[2] = {4, 8};
constexpr int kFractionBits[2] = {2, 8};
constexpr int kRateBits[2] = {2, 1};

// A start somewhere along the curve, or at its beginning.
cTimeValue StartTime(bool random, const eGraphObject* graph) {
    if (!random || !graph) return cTimeValue(0);
    return cTimeValue::FromSeconds(mRand() * graph->GetGraph()->GetMaxX());
}

// How far a fade moves in dt: all the way without a fade time.
float FadeStep(cTimeValue dt, cTimeValue fade) {
    // The test also keeps a zero fade time out of the division. With a fade of 0.5 s, a dt of 0.1
    // s moves 0.2 of the way; without a fade the step is 1 even when dt is 0, which lets
    // SetProperties settle its values with a zero-length update.
    return static_cast<int>(fade) <= 0 ? 1.0f : dt.GetSeconds() / fade.GetSeconds();
}

// A fade time from a caller: at or below 0 it is none.
cTimeValue FadeTime(cTimeValue t) { return static_cast<int>(t) > 0 ? t : cTimeValue(0); }

void WriteTime(cOutStream& out, cTimeValue t) { out.Write(static_cast<int>(t), 32, false); }

cTimeValue ReadTime(cInStream& in) {
    int ticks = 0;
    in.Read(ticks, 32, false);
    return cTimeValue(ticks);
}

void WriteFixed(cOutStream& out, float v, const int (&bits)[2]) { out.Write(v, bits[0], bits[1], false); }

// A full-precision stream carries whole floats: one that the fixed-point form could
// not hold (or no number at all) marks the record as damaged.
float ReadFixed(cInStream& in, const int (&bits)[2], bool* bad) {
    float v = 0.0f;
    in.Read(v, bits[0], bits[1], false);
    // The finite test has to stand on its own: a NaN compares false with everything and would pass
    // the range test.
    if (!cIsFinite(v) || std::fabs(v) > static_cast<float>(1 << (bits[0] - 1))) {
        *bad = true;
        return 0.0f;
    }
    return v;
}

// A time written with the running CRC paused.
void WriteTimeOutsideCRC(cOutStream& out, cTimeValue t) {
    // The earlier CRC state is kept and put back, so a caller that had already paused the CRC does
    // not find it running again afterwards.
    const bool crc = out.PauseCRC();
    WriteTime(out, t);
    out.EnableCRC(crc);
}

}  // namespace

// --- States --------------------------------------------------------------------------------------

eColor eLight::eUpdateColorState::Update(cTimeValue dt, bool* finished) {
    // Time moves on even without a curve; the constant colour then ignores it and counts as
    // finished at once.
    time += dt;
    const eColorGraphObject* graph = curve.Get();
    if (!graph) {
        *finished = true;
        return color;
    }
    // The curve is read at elapsed seconds times speed: 0.5 s at speed 2 reads it at x = 1.
    const float x = time.GetSeconds() * speed;
    *finished = graph->GetColorGraph().IsFinished(x);
    return graph->GetColorGraph().Evaluate(x);
}

float eLight::eUpdateIntensityState::Update(cTimeValue dt, bool* finished) {
    time += dt;
    const eDataGraphObject* graph = curve.Get();
    if (!graph) {
        *finished = true;
        return intensity;
    }
    const float x = time.GetSeconds() * speed;
    *finished = graph->GetDataGraph().IsFinished(x);
    // Scale applies to the curve's value only; the constant returned without a curve is not
    // scaled.
    return graph->GetDataGraph().Evaluate(x) * scale;
}

// --- eLight --------------------------------------------------------------------------------------

eLight::eLight(cBase* owner) : eDynamicGeom(owner) {}

// The cache links to the handles inside this object, so they must be let go while the object still
// exists.
eLight::~eLight() { InvalidateShadowCache(); }

eLight& eLight::operator=(const eLight& s) {
    // Without this test, assigning a light to itself would run on to the invalidation below and
    // throw away its own shadow maps.
    if (&s == this) return *this;
    eDynamicGeom::operator=(s);
    m_fRadius = s.m_fRadius;
    m_fInnerRadiusFraction = s.m_fInnerRadiusFraction;
    m_bNoSpecular = s.m_bNoSpecular;
    m_blendMode = s.m_blendMode;
    m_texture = s.m_texture;
    m_lightType = s.m_lightType;
    for (int i = 0; i < 2; ++i) {
        m_colorState[i] = s.m_colorState[i];
        m_intensityState[i] = s.m_intensityState[i];
    }
    m_colorFadeTime = s.m_colorFadeTime;
    m_intensityFadeTime = s.m_intensityFadeTime;
    m_fColorFadeProgress = s.m_fColorFadeProgress;
    m_fIntensityFadeProgress = s.m_fIntensityFadeProgress;
    m_fIntensity = s.m_fIntensity;
    m_color = s.m_color;
    m_fActivationLevel = s.m_fActivationLevel;
    m_fActivationRate = s.m_fActivationRate;
    m_activationFadeTime = s.m_activationFadeTime;
    m_bInvalidateShadows = s.m_bInvalidateShadows;
    m_bShadowsSubCulled = s.m_bShadowsSubCulled;
    m_nChangeCounter = s.m_nChangeCounter;
    m_fDrawIntensity = s.m_fDrawIntensity;
    m_drawColor = s.m_drawColor;
    // A cached target has one holder: the cache's ring links it through the handle.
    // Sharing it would free it twice, so the copy drops its own and renders its maps
    // afresh.
    InvalidateShadowCache();
    return *this;
}

bool eLight::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so an unknown layout never reaches the base class reader.
    if (version < 1 || version > 2 || !eDynamicGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 2) {
        mOCS frame = mOCS::Identity();
        block.Read(frame);
        // Checked before the frame is applied, so a block cut short inside it leaves the light's
        // transform alone.
        if (block.IsDamaged()) return false;
        SetLocalToWorld(frame);
    }
    return !block.IsDamaged();
}

bool eLight::ReadKind(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The eLight:: qualifier is essential. A kind's own Read override calls ReadKind, so a virtual
    // call here would recurse without end.
    if (block.GetVersion() != 1 || !eLight::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eLight::Reset(cMemPool*, bool reset) {
    if (reset) DirtyUpdateFlag(kUpdateAll);
    SetCullFlags(kLightCullFlags);
    // A light made straight from a light template is of type 1, whatever it stores.
    if (const eLightTemplate* t = dcast<const eLightTemplate*>(eGeom::GetTemplate()))
        SetProperties(t->MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
}

void eLight::GetCullFrustum(eDrawContext&, const eCamera& camera, int, mFrustum* frustum, mOCS* frame) const {
    *frustum = camera.GetFrustum();
    *frame = camera.GetCameraToWorld();
}

const eLightTypeTemplate* eLight::GetTemplate() const {
    const eGeomTemplate* t = eGeom::GetTemplate();
    // An exact type match: a class derived from eLightTemplate does not take this branch and falls
    // through to the cast below.
    if (t && t->IsExactlyA(eLightTemplate::Type())) return static_cast<const eLightTemplate*>(t)->GetTypeTemplate();
    return dcast<const eLightTypeTemplate*>(t);
}

void eLight::SetProperties(const eLightProperties& p) {
    m_lightType = p.type;
    m_fRadius = p.radius;
    m_bNoSpecular = p.noSpecular;
    m_blendMode = p.blendMode;
    m_texture = p.texture;
    m_fInnerRadiusFraction = p.innerRadiusFraction;
    // Full progress with no fade time gives slot 0 the whole blend, so whatever slot 1 still holds
    // does not show.
    m_colorFadeTime = m_intensityFadeTime = cTimeValue(0);
    m_fColorFadeProgress = m_fIntensityFadeProgress = 1.0f;

    // The two random starts are drawn apart, intensity first.
    eUpdateIntensityState& i = m_intensityState[0];
    i.time = StartTime(p.randomGraphStart, p.intensityGraph.Get());
    i.speed = 1.0f;
    i.scale = 1.0f;
    i.intensity = p.intensity;
    i.curve = p.intensityGraph;

    eUpdateColorState& c = m_colorState[0];
    c.time = StartTime(p.randomGraphStart, p.colorGraph.Get());
    c.speed = 1.0f;
    c.color = p.color;
    c.curve = p.colorGraph;

    ++m_nChangeCounter;
    DirtyUpdateFlag(kUpdateLight);
    // A zero-length update evaluates the new curves at their start times, so m_color and
    // m_fIntensity are current on return. The draw fields still wait for the next copy.
    Update(cTimeValue(0), cTimeValue(0));
}

void eLight::SetColor(eColor color, const eColorGraphObject* graph, float speed, bool randomStart,
                      cTimeValue fadeTime) {
    eUpdateColorState& c = m_colorState[0];
    // Turns slot 0 into a constant of the colour now shown, even if that is itself a blend halfway
    // through a fade, so a new fade starts without a jump.
    c.curve = cHandleT<eColorGraphObject>();
    c.color = m_color;
    m_colorFadeTime = FadeTime(fadeTime);
    if (static_cast<int>(m_colorFadeTime) > 0) {
        m_fColorFadeProgress = 0.0f;
        // Must come before slot 0 takes the new values, since c refers to slot 0. With red showing
        // and a 2 s fade to blue, slot 1 holds red, progress starts at 0, and an update of 0.5 s
        // shows a quarter of the way to blue.
        m_colorState[1] = c;
    }
    c.speed = speed;
    c.color = color;
    c.curve = graph;
    c.time = StartTime(randomStart, graph);
    ++m_nChangeCounter;
    KeepUpdating();
}

void eLight::SetIntensity(float intensity, const eDataGraphObject* graph, float speed, float scale, bool randomStart,
                          cTimeValue fadeTime) {
    eUpdateIntensityState& i = m_intensityState[0];
    // Same freeze as in SetColor: the intensity now shown, with scale and activation level left
    // out of it, becomes the constant to fade from.
    i.curve = cHandleT<eDataGraphObject>();
    i.intensity = m_fIntensity;
    m_intensityFadeTime = FadeTime(fadeTime);
    if (static_cast<int>(m_intensityFadeTime) > 0) {
        m_fIntensityFadeProgress = 0.0f;
        m_intensityState[1] = i;
    }
    i.speed = speed;
    i.scale = scale;
    i.intensity = intensity;
    i.curve = graph;
    i.time = StartTime(randomStart, graph);
    ++m_nChangeCounter;
    KeepUpdating();
}

void eLight::Activate(bool on, cTimeValue fadeTime) {
    // The rate is only a direction; Update multiplies it by the fade step. The level is not
    // restarted, so a light at 0.4 switched on over 2 s needs 1.2 s to reach 1.
    m_fActivationRate = on ? 1.0f : -1.0f;
    const cTimeValue fade = FadeTime(fadeTime);
    if (static_cast<int>(fade) == 0)
        m_fActivationLevel = on ? 1.0f : 0.0f;
    else
        m_activationFadeTime = fade;
    KeepUpdating();
}

void eLight::KeepUpdating() {
    // A settled light is updated only when dirty: without this a change made by a
    // script would wait for something else to move the light.
    DirtyUpdateFlag(kUpdateLight);
    // Dirtying alone covers the update; this call puts the light in line for the copy to draw
    // state as well.
    AddToStateChangedList();
}

void eLight::Update(cTimeValue time, cTimeValue dt) {
    eDynamicGeom::Update(time, dt);

    // Capping with mMin makes the end value exactly 1, which the equality tests for settling
    // depend on.
    m_fColorFadeProgress = mMin(m_fColorFadeProgress + FadeStep(dt, m_colorFadeTime), 1.0f);
    bool done0 = false, done1 = false;
    const eColor to = m_colorState[0].Update(dt, &done0);
    // Slot 1 is stepped even after the fade is over, and its curve, if it has one, must run out
    // before the channel counts as settled.
    const eColor from = m_colorState[1].Update(dt, &done1);
    m_color.Lerp(from, to, m_fColorFadeProgress);
    const bool colorSettled = done0 && done1 && m_fColorFadeProgress == 1.0f;

    m_fIntensityFadeProgress = mMin(m_fIntensityFadeProgress + FadeStep(dt, m_intensityFadeTime), 1.0f);
    const float target = m_intensityState[0].Update(dt, &done0);
    const float fading = m_intensityState[1].Update(dt, &done1);
    // mLerp takes the blend factor first, unlike eColor::Lerp above, which takes it last.
    m_fIntensity = mLerp(m_fIntensityFadeProgress, fading, target);
    const bool intensitySettled = done0 && done1 && m_fIntensityFadeProgress == 1.0f;

    // A rate of 0, for a light never activated, leaves the level as it is. The clamp lands exactly
    // on 0 or 1, so the comparisons below can be exact.
    m_fActivationLevel =
        mClamp(m_fActivationLevel + m_fActivationRate * FadeStep(dt, m_activationFadeTime), 0.0f, 1.0f);
    const bool activationSettled =
        m_fActivationRate < 0.0f ? m_fActivationLevel == 0.0f : m_fActivationLevel == 1.0f;

    if (!(colorSettled && intensitySettled && activationSettled)) KeepUpdating();
}

void eLight::CopyUpdateToDrawState() {
    eDynamicGeom::CopyUpdateToDrawState();
    // The on/off fade enters only here: an intensity of 2 at activation level 0.25 draws as 0.5.
    // m_fIntensity stays unfaded, so SetIntensity can freeze it while the light is partly off.
    m_fDrawIntensity = m_fIntensity * m_fActivationLevel;
    m_drawColor = m_color;
    if (m_bInvalidateShadows) {
        InvalidateShadowCache();
        m_bInvalidateShadows = false;
    }
}

void eLight::UpdateLocalToWorld() {
    Invalidate();
    eDynamicGeom::UpdateLocalToWorld();
}

void eLight::Invalidate() {
    // Only a flag, so several moves between two copies cost one release of the maps.
    m_bInvalidateShadows = true;
    AddToStateChangedList();
}

void eLight::InvalidateShadowCache() {
    for (int i = 0; i < kNumShadowBuffers; ++i) {
        eRenderTargetCache::Invalidate(&m_shadowTargets[i], true);
        // The recorded size goes with the target, so no stale size outlives the map it described.
        m_shadowMapSizes[i] = 0;
    }
}

// --- Stream form ---------------------------------------------------------------------------------

void eLight::Write(cOutStream& out) const {
    // The stream carries no field tags: Read must take the same fields in the same order and
    // widths. Any change here needs its twin there.
    out.Write(static_cast<unsigned int>(m_nChangeCounter), 8, false);
    for (int i = 0; i < 2; ++i) {
        const eUpdateColorState& c = m_colorState[i];
        WriteTimeOutsideCRC(out, c.time);
        WriteFixed(out, c.speed, kSpeedBits);
        out.Write(c.color.GetARGB(), 32, false);
        out.Write(c.curve);
        const eUpdateIntensityState& s = m_intensityState[i];
        WriteTimeOutsideCRC(out, s.time);
        WriteFixed(out, s.speed, kSpeedBits);
        WriteFixed(out, s.scale, kSpeedBits);
        WriteFixed(out, s.intensity, kIntensityBits);
        out.Write(s.curve);
    }
    // The counter, speeds, colours, scales, intensities and curves count towards the CRC; the
    // values below depend on frame timing and do not.
    const bool crc = out.PauseCRC();
    WriteTime(out, m_colorFadeTime);
    WriteTime(out, m_intensityFadeTime);
    WriteFixed(out, m_fColorFadeProgress, kFractionBits);
    WriteFixed(out, m_fIntensityFadeProgress, kFractionBits);
    WriteFixed(out, m_fActivationLevel, kFractionBits);
    WriteFixed(out, m_fActivationRate, kRateBits);
    WriteTime(out, m_activationFadeTime);
    out.EnableCRC(crc);
}

void eLight::Read(cInStream& in) {
    bool bad = false;
    unsigned int counter = 0;
    in.Read(counter, 8, false);
    // Everything is read into locals first, so a damaged record cannot leave the light half
    // restored.
    eUpdateColorState colors[2];
    eUpdateIntensityState intensities[2];
    for (int i = 0; i < 2; ++i) {
        eUpdateColorState& c = colors[i];
        c.time = ReadTime(in);
        c.speed = ReadFixed(in, kSpeedBits, &bad);
        unsigned int argb = 0;
        in.Read(argb, 32, false);
        c.color.SetARGB(argb);
        in.Read(c.curve);
        eUpdateIntensityState& s = intensities[i];
        s.time = ReadTime(in);
        s.speed = ReadFixed(in, kSpeedBits, &bad);
        s.scale = ReadFixed(in, kSpeedBits, &bad);
        s.intensity = ReadFixed(in, kIntensityBits, &bad);
        in.Read(s.curve);
    }
    const cTimeValue colorFade = ReadTime(in);
    const cTimeValue intensityFade = ReadTime(in);
    const float colorProgress = ReadFixed(in, kFractionBits, &bad);
    const float intensityProgress = ReadFixed(in, kFractionBits, &bad);
    const float level = ReadFixed(in, kFractionBits, &bad);
    const float rate = ReadFixed(in, kRateBits, &bad);
    const cTimeValue activationFade = ReadTime(in);
    // The single gate before any member is written. ReadFixed returns 0 for a bad value and
    // reading goes on, so the flag has to be tested here.
    if (in.IsUnderflow() || bad) return;

    m_nChangeCounter = static_cast<uint8_t>(counter);
    for (int i = 0; i < 2; ++i) {
        m_colorState[i] = colors[i];
        m_intensityState[i] = intensities[i];
    }
    m_colorFadeTime = colorFade;
    m_intensityFadeTime = intensityFade;
    // The blended colour and intensity are not in the stream; the next Update derives them from
    // the restored states and progress.
    m_fColorFadeProgress = colorProgress;
    m_fIntensityFadeProgress = intensityProgress;
    m_fActivationLevel = level;
    m_fActivationRate = rate;
    m_activationFadeTime = activationFade;
}
