// Appearance modifiers: registration, blocks, reference visits and updates. Every
// value is recomputed from the particle's age and birth values, except the roll
// and the roll velocity, which are advanced from their current values.
#include "effects/eParticleAppearanceModifiers.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/eGraphObject.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"

// Registers the particle modifiers for roll, roll velocity, colour, alpha, size and aspect ratio,
// and implements how they load, copy, report references and run. Each Update walks count particles
// from first and writes one attribute in place. The lerp kinds blend from the birth value to an
// end value by the fraction of life passed, while the graph kinds look a curve up by age and share
// their loading, copying and visiting through templates and a macro. Ages are only read here, so
// they must be brought up to date elsewhere. Roll velocity drag and roll are linked: whichever
// runs first decides whether a step turns by the old or the slowed speed.
cDEFINE_TYPE(eRollVelocityRollModifier, eParticleRollModifier, 0x32810301u, "Roll Velocity Roll Modifier", nullptr,
             nullptr, 4, 0);
// Kinds with the same base share all but the last two digits of their id, as 0x32810301 and
// 0x32810302 do for roll, and no id occurs twice.
cDEFINE_TYPE(eGraphRollModifier, eParticleRollModifier, 0x32810302u, "Graph Roll Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eDragRollVelocityModifier, eParticleRollVelocityModifier, 0x32810401u, "Drag Roll Velocity Modifier",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eLerpColorModifier, eParticleColorModifier, 0x32810501u, "Lerp Color Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGraphColorModifier, eParticleColorModifier, 0x32810502u, "Graph Color Modifier", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(eLerpAlphaModifier, eParticleAlphaModifier, 0x32810601u, "Lerp Alpha Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGraphAlphaModifier, eParticleAlphaModifier, 0x32810602u, "Graph Alpha Modifier", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(eFadeInOutAlphaModifier, eParticleAlphaModifier, 0x32810603u, "Fade In/Out Alpha Modifier", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eLerpSizeModifier, eParticleSizeModifier, 0x32810701u, "Lerp Size Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGraphSizeModifier, eParticleSizeModifier, 0x32810702u, "Graph Size Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eLerpAspectRatioModifier, eParticleAspectRatioModifier, 0x32810801u, "Lerp Aspect Ratio Modifier",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGraphAspectRatioModifier, eParticleAspectRatioModifier, 0x32810802u, "Graph Aspect Ratio Modifier",
             nullptr, nullptr, 4, 0);

namespace {

// How far through its life a particle is; 0 without a lifetime.
float LifeFraction(const eParticle& p) { return p.age * p.inverseLifetime; }

// Turns the out-parameter accessor into a value usable inside an expression. The fade modifier has
// a member of the same name that hides this one, so it calls it with a leading ::.
float GetAlpha(const eColor& c) {
    float a;
    c.GetAlpha(&a);
    return a;
}

// A graph kind's block holds its curve reference alone; its copy and its visit
// carry that reference.
template <typename Base, typename Kind>
bool ReadGraphKind(Kind& self, cFile& file, cMemPool* pool) {
    // Base cannot be deduced and must be named by the caller. Its block is read first, and if that
    // fails or the version is not 1, the lambda never runs and hCurve keeps its old value.
    return eReadParticleKind<Base>(self, file, pool, [&self](cReadBlock& b) { self.hCurve.Read(b); });
}

template <typename Kind>
void CopyGraphKind(Kind& self, const cBase* source) {
    // A source of another kind fails the cast and leaves the curve as it was.
    if (const Kind* s = dcast<const Kind*>(source)) self.hCurve = s->hCurve;
}

template <typename Kind>
void VisitGraphKind(Kind& self, unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                    unsigned int options) {
    // The qualified call bypasses virtual dispatch. Without it the call would land in the override
    // that led here and recurse without end.
    self.cBase::VisitReferences(mask, from, callback, user, options);
    // The modifier itself is passed on as the holder of the curve, while the caller's from goes to
    // the base visit above.
    cVisitReference(self.hCurve, mask, &self, callback, user, options);
}

// The curve asset, when it is there and loaded: a placeholder of an asset that
// failed to load or is not loaded yet holds no curve to read.
template <typename Curve>
const Curve* LoadedCurve(const cHandleT<Curve>& handle) {
    const Curve* curve = handle.Get();
    return curve && curve->IsLoaded() ? curve : nullptr;
}

// Runs set(particle, value) with the data curve's value at each particle's age;
// nothing while the curve is not loaded.
template <typename Set>
void ForEachCurveValue(const cHandleT<eDataGraphObject>& curve, eParticle* first, int count, Set set) {
    // Looked up once for the whole batch. Without a curve the particles keep the values they
    // already have.
    const eDataGraphObject* graph = LoadedCurve(curve);
    if (!graph) return;
    const eDataGraph& g = graph->GetDataGraph();
    // The curve is read at the age itself, not at the fraction of life: a particle of age 0.5 with
    // a lifetime of 2 reads it at 0.5, not at 0.25.
    for (int i = 0; i < count; ++i) set(first[i], g.Evaluate(first[i].age));
}

}  // namespace

// Defines the three members that are alike in the graph kinds; Update stays separate because each
// writes a different attribute. Class needs an hCurve that the free templates above can access,
// and Base must be its direct base, or a level of nested blocks would be missed on reading.
#define eGRAPH_KIND_DEFINITIONS(Class, Base)                                                                    \
    bool Class::Read(cFile& file, cMemPool* pool) { return ReadGraphKind<Base>(*this, file, pool); }           \
    void Class::AssignCopy(const cBase* source) { CopyGraphKind(*this, source); }                              \
    void Class::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),        \
                                void* user, unsigned int options) {                                             \
        VisitGraphKind(*this, mask, from, callback, user, options);                                             \
    }

eGRAPH_KIND_DEFINITIONS(eGraphRollModifier, eParticleRollModifier)
eGRAPH_KIND_DEFINITIONS(eGraphColorModifier, eParticleColorModifier)
eGRAPH_KIND_DEFINITIONS(eGraphAlphaModifier, eParticleAlphaModifier)
eGRAPH_KIND_DEFINITIONS(eGraphSizeModifier, eParticleSizeModifier)
eGRAPH_KIND_DEFINITIONS(eGraphAspectRatioModifier, eParticleAspectRatioModifier)

// --- Roll and roll velocity ----------------------------------------------------------------------

bool eRollVelocityRollModifier::Read(cFile& file, cMemPool* pool) {
    // There are no fields, but the block's version and the base's block must still be consumed so
    // that the file stands at the right place for the next reader.
    return eReadParticleKind<eParticleRollModifier>(*this, file, pool, [](cReadBlock&) {});
}

// Nothing to carry over, as the kind has no settings.
void eRollVelocityRollModifier::AssignCopy(const cBase*) {}

void eRollVelocityRollModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo*,
                                       const eParticleSystemTemplate*, const mOCS&) {
    // Adds to the current roll, so it has to run once per step: at 90 degrees per second a step of
    // 0.5 adds 45. The sum is not wrapped at a full turn.
    for (int i = 0; i < count; ++i) first[i].roll += first[i].rollVelocity * step;
}

void eGraphRollModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                const eParticleSystemTemplate*, const mOCS&) {
    // Replaces the roll outright, so the particle's roll velocity plays no part in the result.
    ForEachCurveValue(hCurve, first, count, [](eParticle& p, float v) { p.roll = v; });
}

bool eDragRollVelocityModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleRollVelocityModifier>(*this, file, pool,
                                                            [this](cReadBlock& b) { b.Read(fDrag); });
}

void eDragRollVelocityModifier::AssignCopy(const cBase* source) {
    if (const eDragRollVelocityModifier* s = dcast<const eDragRollVelocityModifier*>(source)) fDrag = s->fDrag;
}

void eDragRollVelocityModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo*,
                                       const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        float& rv = first[i].rollVelocity;
        // Equals rv * (1 - step * fDrag). With rv = 100, step = 0.1 and a drag of 0.5 this gives
        // 95; with a drag of 20 it gives -100, which the clamp below turns into 0. The clamp also
        // limits the speed to kMaxRollVelocity in either direction, and a speed of exactly 0
        // matches neither branch and stays 0.
        const float slowed = rv - step * rv * fDrag;
        // The spin keeps its sense: it may stop but never turn round.
        if (rv > 0.0f)
            rv = mClamp(slowed, 0.0f, kMaxRollVelocity);
        else if (rv < 0.0f)
            rv = mClamp(slowed, -kMaxRollVelocity, 0.0f);
    }
}

// --- Colour --------------------------------------------------------------------------------------

bool eLerpColorModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleColorModifier>(*this, file, pool, [this](cReadBlock& b) { b.Read(endColor); });
}

void eLerpColorModifier::AssignCopy(const cBase* source) {
    if (const eLerpColorModifier* s = dcast<const eLerpColorModifier*>(source)) endColor = s->endColor;
}

void eLerpColorModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        // Alpha belongs to the alpha modifiers. It is held across the blend and put back, so
        // colour and alpha modifiers can run in either order.
        const unsigned char alpha = p.color.a;
        // At age 1 of a lifetime of 4 the colour is a quarter of the way to endColor. A particle
        // without a lifetime has a fraction of 0 and stays at its birth colour.
        p.color.Lerp(p.birthColor, endColor, LifeFraction(p));
        p.color.a = alpha;
    }
}

void eGraphColorModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                 const eParticleSystemTemplate*, const mOCS&) {
    // Written out here because ForEachCurveValue handles only data curves with a single number per
    // age.
    const eColorGraphObject* graph = LoadedCurve(hCurve);
    if (!graph) return;
    const eColorGraph& g = graph->GetColorGraph();
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        const eColor c = g.Evaluate(p.age);
        // The channels are copied one by one to leave out the curve's alpha, which would overwrite
        // what an alpha modifier has set.
        p.color.r = c.r;
        p.color.g = c.g;
        p.color.b = c.b;
    }
}

// --- Alpha ---------------------------------------------------------------------------------------

bool eLerpAlphaModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAlphaModifier>(*this, file, pool, [this](cReadBlock& b) { b.Read(fEndAlpha); });
}

void eLerpAlphaModifier::AssignCopy(const cBase* source) {
    if (const eLerpAlphaModifier* s = dcast<const eLerpAlphaModifier*>(source)) fEndAlpha = s->fEndAlpha;
}

void eLerpAlphaModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        const float a0 = GetAlpha(p.birthColor);
        // From a birth alpha of 0.8 to an end of 0.2, half a life gives 0.8 + 0.5 * -0.6 = 0.5.
        // The clamp catches an end alpha outside 0 to 1 and a fraction past 1.
        p.color.SetAlpha(mClamp(a0 + LifeFraction(p) * (fEndAlpha - a0), 0.0f, 1.0f));
    }
}

void eGraphAlphaModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                 const eParticleSystemTemplate*, const mOCS&) {
    // The curve gives the alpha itself, not a factor on the birth alpha as in the fade below.
    ForEachCurveValue(hCurve, first, count, [](eParticle& p, float v) { p.color.SetAlpha(v); });
}

bool eFadeInOutAlphaModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAlphaModifier>(*this, file, pool, [this](cReadBlock& b) {
        // The two times must be read in this order, which is their order in the block.
        b.Read(fFadeInTime);
        b.Read(fFadeOutTime);
    });
}

void eFadeInOutAlphaModifier::AssignCopy(const cBase* source) {
    if (const eFadeInOutAlphaModifier* s = dcast<const eFadeInOutAlphaModifier*>(source)) {
        fFadeInTime = s->fFadeInTime;
        fFadeOutTime = s->fFadeOutTime;
    }
}

float eFadeInOutAlphaModifier::GetAlpha(float a0, float age, float lifetime) const {
    // For ages from 0 up, passing this test means the fade-in time is above 0, so the division is
    // sound and a time of 0 simply skips the fade. Where fade-in and fade-out overlap, the fade-in
    // wins because it is tested first.
    if (age < fFadeInTime) return a0 * age / fFadeInTime;
    // Without a lifetime there is no end to fade out towards; a fade-out time of 0
    // or less has nothing to blend over.
    if (lifetime <= 0.0f || fFadeOutTime <= 0.0f) return a0;
    const float start = lifetime - fFadeOutTime;
    // The divisor is the fade-out time again. With a lifetime of 4 and a fade-out of 1, start is
    // 3, age 3.5 gives half of a0 and age 4 gives 0. A fade-out longer than the life puts start
    // below 0, so the particle is already partly faded at birth.
    if (age > start) return a0 * (1.0f - (age - start) / (lifetime - start));
    return a0;
}

void eFadeInOutAlphaModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                     const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        // Starts from the birth alpha each time. Scaling the current alpha instead would compound
        // the fade with every update.
        p.color.SetAlpha(GetAlpha(::GetAlpha(p.birthColor), p.age, p.lifetime));
    }
}

// --- Size and aspect ratio -----------------------------------------------------------------------

bool eLerpSizeModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleSizeModifier>(*this, file, pool, [this](cReadBlock& b) { b.Read(fEndSize); });
}

void eLerpSizeModifier::AssignCopy(const cBase* source) {
    if (const eLerpSizeModifier* s = dcast<const eLerpSizeModifier*>(source)) fEndSize = s->fEndSize;
}

void eLerpSizeModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo* info,
                               const eParticleSystemTemplate*, const mOCS&) {
    // The end size is scaled here but birthSize is not, so birthSize must already include the
    // particle scale. An end of 2 at scale 3 becomes 6, and a particle born at 2 has size 4
    // halfway through its life. The two size modifiers read info, so they need a valid pointer,
    // which the other updates here ignore.
    const float end = fEndSize * info->fParticleScale;
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        p.size = p.birthSize + LifeFraction(p) * (end - p.birthSize);
    }
}

void eGraphSizeModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo* info,
                                const eParticleSystemTemplate*, const mOCS&) {
    const float scale = info->fParticleScale;
    // The curve holds unscaled sizes, and the birth size has no influence on the result.
    ForEachCurveValue(hCurve, first, count, [scale](eParticle& p, float v) { p.size = scale * v; });
}

bool eLerpAspectRatioModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAspectRatioModifier>(*this, file, pool,
                                                           [this](cReadBlock& b) { b.Read(fEndAspectRatio); });
}

void eLerpAspectRatioModifier::AssignCopy(const cBase* source) {
    if (const eLerpAspectRatioModifier* s = dcast<const eLerpAspectRatioModifier*>(source))
        fEndAspectRatio = s->fEndAspectRatio;
}

void eLerpAspectRatioModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                      const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        // A ratio needs no particle scale, since the quad's width already follows the scaled size.
        // From 1 to 3, a quarter of the life gives 1.5.
        p.aspectRatio = p.birthAspectRatio + LifeFraction(p) * (fEndAspectRatio - p.birthAspectRatio);
    }
}

void eGraphAspectRatioModifier::Update(eParticle* first, int count, float, eParticleSystemUpdateInfo*,
                                       const eParticleSystemTemplate*, const mOCS&) {
    ForEachCurveValue(hCurve, first, count, [](eParticle& p, float v) { p.aspectRatio = v; });
}
