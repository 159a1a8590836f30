// Light templates: registrations, the blocks of every kind in every version, copies,
// reference visits and the properties a light template hands to its lights.
#include "effects/eLightTemplate.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "effects/eLight.h"
#include "effects/eLocalLights.h"
#include "effects/eSunLight.h"
#include "math/eGraphObject.h"
#include "math/mBlockForms.h"
#include "render/eTexture.h"

cDEFINE_TYPE(eLightTypeTemplate, eDynamicGeomTemplate, 91, "Light Type Template", nullptr, nullptr, 0, 0);
// Omni, spot and area templates are registered directly below eLightTypeTemplate, although their
// constructors go through eSingleShadowLightTemplate.
cDEFINE_TYPE(eOmniLightTemplate, eLightTypeTemplate, 627, "Omni Light Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSpotLightTemplate, eLightTypeTemplate, 631, "Spot Light Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSpotOmniLightTemplate, eLightTypeTemplate, 0x73CEB6A4u, "Spot-Omni Light Template", nullptr, nullptr,
             4, 0);
cDEFINE_TYPE(eSunLightTemplate, eLightTypeTemplate, 744, "Sun Light Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSurfaceLightTemplate, eLightTypeTemplate, 746, "Area Light Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAmbientOccluderLightTemplate, eLightTypeTemplate, 0x8B6F5A94u, "AmbientOccluder Light Template",
             nullptr, nullptr, 4, 0);
// This type is no eLightTypeTemplate: it refers to one through a handle, and a cast to
// eLightTypeTemplate does not accept it.
cDEFINE_TYPE(eLightTemplate, eDynamicGeomTemplate, 0x001553E3u, "Light Template", nullptr, nullptr, 4, 0);

namespace {

// A kind's block: the version window, the type template block first, then the
// kind's fields from `firstFields` on (older blocks keep the defaults). A good read
// ends with the kind's Reset.
template <typename T, typename F>
bool ReadKind(T& t, cFile& file, cMemPool* pool, unsigned int lo, unsigned int hi, unsigned int firstFields,
              F fields) {
    cReadBlock block(file, hi);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the nested type template block is not touched when the
    // version lies outside the window. Either failure skips the rest of the block, and Reset does
    // not run.
    if (version < lo || version > hi || !t.eLightTypeTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // With firstFields at 5, a version 4 block gives only its type template part and the remainder
    // is skipped, while version 5 goes to the reader of the kind's fields.
    if (version >= firstFields)
        fields(block, version);
    else
        block.Skip();
    // Damage shows only after the fields have been written, so a false result can leave the
    // template partly filled and without its Reset.
    if (block.IsDamaged()) return false;
    t.Reset(pool, true);
    return true;
}

// The values are read and dropped so that the fields after them are taken from the right place.
void SkipFloats(cReadBlock& block, int count) {
    for (int i = 0; i < count; ++i) {
        float dropped = 0.0f;
        block.Read(dropped);
    }
}

// Shadow type, soft, map size, a float older versions carry, then the two biases.
void ReadShadow(cReadBlock& block, eLightShadowSettings& s, bool droppedFloat) {
    block.ReadEnum(s.type);
    block.Read(s.soft);
    block.ReadEnum(s.size);
    if (droppedFloat) SkipFloats(block, 1);
    block.Read(s.bias[0]);
    block.Read(s.bias[1]);
}

// The geom template part of a kind, then its own fields.
template <typename T>
void CopyKind(T& to, const cBase* source, void (*fields)(T&, const T&)) {
    // A source of another kind, or the template itself, leaves the target unchanged.
    const T* from = dcast<const T*>(source);
    if (!from || from == &to) return;
    // The qualified call copies only the type template part; whatever the kind adds must be listed
    // in its `fields` function, or a copy silently lacks it.
    to.eLightTypeTemplate::operator=(*from);
    fields(to, *from);
}

// A float array sized to n, new entries 0; a pool without room leaves it as it was.
template <typename E>
void SizeTo(cArray<E>& array, int n) {
    array.SetSize(n, E{});
}

}  // namespace

// --- eLightTypeTemplate --------------------------------------------------------------------------

eLightTypeTemplate::eLightTypeTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}

eLightTypeTemplate::~eLightTypeTemplate() {}

eLightTypeTemplate& eLightTypeTemplate::operator=(const eLightTypeTemplate& source) {
    eGeomTemplate::operator=(source);
    m_nValue = source.m_nValue;
    m_bDynamicCastersOnly = source.m_bDynamicCastersOnly;
    return *this;
}

bool eLightTypeTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 23);
    const unsigned int version = block.GetVersion();
    // The parent's block is nested in this one and has to be read before the fields below.
    if (version < 1 || version > 23 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Both fields came late: version 21 keeps the two defaults, version 22 brings the value, and
    // version 23 brings the flag as well.
    if (version >= 22) block.Read(m_nValue);
    if (version >= 23) block.Read(m_bDynamicCastersOnly);
    return !block.IsDamaged();
}

// --- eOmniLightTemplate --------------------------------------------------------------------------

eOmniLightTemplate::eOmniLightTemplate(cBase* owner) : eSingleShadowLightTemplate(owner) {}

eOmniLightTemplate::~eOmniLightTemplate() {}

bool eOmniLightTemplate::Read(cFile& file, cMemPool* pool) {
    // Versions 1 to 4 have no shadow fields to read here. Version 6 is the longest form: after the
    // shadow settings with their dropped float comes a flag that is read and dropped too. Version
    // 8 has neither extra.
    return ReadKind(*this, file, pool, 1, 8, 5, [this](cReadBlock& block, unsigned int version) {
        ReadShadow(block, m_shadow, version <= 7);
        if (version == 6) {
            bool dropped = false;
            block.Read(dropped);
        }
    });
}

void eOmniLightTemplate::AssignCopy(const cBase* source) {
    CopyKind<eOmniLightTemplate>(*this, source, [](eOmniLightTemplate& to, const eOmniLightTemplate& from) {
        to.m_shadow = from.m_shadow;
    });
}

// The type of light this template stands for. eLightTemplate::GetInstanceType passes on this
// answer when its handle reaches such a template.
const cType* eOmniLightTemplate::GetInstanceType() const { return eOmniLight::Type(); }

// --- eSpotLightTemplate --------------------------------------------------------------------------

eSpotLightTemplate::eSpotLightTemplate(cBase* owner) : eSingleShadowLightTemplate(owner) {}

eSpotLightTemplate::~eSpotLightTemplate() {}

bool eSpotLightTemplate::Read(cFile& file, cMemPool* pool) {
    // Fields are read from version 9 on. Versions 9 to 11 carry the dropped float inside the
    // shadow settings, and version 10 alone adds two more floats after the orthographic flag.
    return ReadKind(*this, file, pool, 1, 12, 9, [this](cReadBlock& block, unsigned int version) {
        ReadShadow(block, m_shadow, version <= 11);
        m_projectedTexture.Read(block);
        block.Read(m_bOrthographic);
        if (version == 10) SkipFloats(block, 2);
    });
}

void eSpotLightTemplate::AssignCopy(const cBase* source) {
    CopyKind<eSpotLightTemplate>(*this, source, [](eSpotLightTemplate& to, const eSpotLightTemplate& from) {
        to.m_shadow = from.m_shadow;
        to.m_bOrthographic = from.m_bOrthographic;
        // The handle is copied, so both templates refer to the same texture.
        to.m_projectedTexture = from.m_projectedTexture;
    });
}

void eSpotLightTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    eLightTypeTemplate::VisitReferences(mask, from, callback, user, options);
    // The texture is reported with this template as its holder, while the incoming `from` goes
    // only to the parent's visit. A new handle in this class needs a line here, or visitors will
    // not learn of it.
    cVisitReference(m_projectedTexture, mask, this, callback, user, options);
}

const cType* eSpotLightTemplate::GetInstanceType() const { return eSpotLight::Type(); }

// --- eSpotOmniLightTemplate ----------------------------------------------------------------------

eSpotOmniLightTemplate::eSpotOmniLightTemplate(cBase* owner) : eLightTypeTemplate(owner) {}

eSpotOmniLightTemplate::~eSpotOmniLightTemplate() {}

bool eSpotOmniLightTemplate::Read(cFile& file, cMemPool* pool) {
    // Fields start at version 1, so both accepted versions read them all. ReadShadow does not fit
    // this layout: the file stores both types, then both soft flags, then both sizes, rather than
    // one light's settings after the other's.
    return ReadKind(*this, file, pool, 1, 2, 1, [this](cReadBlock& block, unsigned int version) {
        for (eShadowType& t : m_shadowType) block.ReadEnum(t);
        block.Read(2, m_bSoftShadows);
        for (eShadowMapSize& s : m_shadowMapSize) block.ReadEnum(s);
        // The float that version 1 carries stands before the biases, so it has to be dropped at
        // this point.
        if (version == 1) SkipFloats(block, 1);
        block.Read(m_shadowBias[0]);
        block.Read(m_shadowBias[1]);
        m_projectedTexture.Read(block);
    });
}

void eSpotOmniLightTemplate::AssignCopy(const cBase* source) {
    CopyKind<eSpotOmniLightTemplate>(
        *this, source, [](eSpotOmniLightTemplate& to, const eSpotOmniLightTemplate& from) {
            // The settings are parallel arrays in which one index describes one shadow, so all
            // four move together.
            for (int i = 0; i < 2; ++i) {
                to.m_shadowType[i] = from.m_shadowType[i];
                to.m_shadowMapSize[i] = from.m_shadowMapSize[i];
                to.m_bSoftShadows[i] = from.m_bSoftShadows[i];
                to.m_shadowBias[i] = from.m_shadowBias[i];
            }
            to.m_projectedTexture = from.m_projectedTexture;
        });
}

void eSpotOmniLightTemplate::VisitReferences(unsigned int mask, cBase* from,
                                             void (*callback)(cBase*, cBase*, void*), void* user,
                                             unsigned int options) {
    eLightTypeTemplate::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_projectedTexture, mask, this, callback, user, options);
}

const cType* eSpotOmniLightTemplate::GetInstanceType() const { return eSpotOmniLight::Type(); }

// --- eSunLightTemplate ---------------------------------------------------------------------------

eSunLightTemplate::eSunLightTemplate(cBase* owner) : eLightTypeTemplate(owner) {}

eSunLightTemplate::~eSunLightTemplate() {}

bool eSunLightTemplate::Read(cFile& file, cMemPool* pool) {
    // The order of reads is the file's order, and later versions put their fields in the middle.
    // Version 5 has the shadow settings with the dropped float, the split distances, the overlap
    // and the backoff; version 9 puts the caster radii between the splits and the overlap, and
    // version 10 adds the occluder values after the radii.
    return ReadKind(*this, file, pool, 1, 12, 5, [this](cReadBlock& block, unsigned int version) {
        ReadShadow(block, m_shadow, version <= 7);
        block.Read(m_splitDistances);
        if (version >= 9) block.Read(m_minCasterRadius);
        if (version >= 10) block.Read(m_occluderCasters);
        block.Read(m_fCascadeOverlap);
        block.Read(m_fShadowBackoff);
        if (version >= 6) m_sunTexture.Read(block);
        // Two arrays added together in version 11. For older blocks Reset fills them out with
        // zeros.
        if (version >= 11) {
            block.Read(m_extra[0]);
            block.Read(m_extra[1]);
        }
        if (version >= 12) block.Read(m_bSingleShadowBuffer);
    });
}

// Brings the four per-cascade arrays to the cascade count, which GetCascade relies on. ReadKind
// calls this after a good read: with three cascades, a version 9 block that brought three radii
// keeps them and gets three zeros in each of the other arrays.
void eSunLightTemplate::Reset(cMemPool*, bool) {
    const int n = GetNumCascades();
    SizeTo(m_minCasterRadius, n);
    SizeTo(m_occluderCasters, n);
    SizeTo(m_extra[0], n);
    SizeTo(m_extra[1], n);
}

eSunLightTemplate::eCascade eSunLightTemplate::GetCascade(int i) const {
    // An index outside the arrays gives back the cascade with its default values. Each array is
    // tested by itself, because one can be short while the other is not.
    eCascade c;
    // A pool that could not size an array leaves it short: its entries count as 0.
    if (i >= 0 && i < m_occluderCasters.GetSize()) c.switchedOff = m_occluderCasters[i];
    if (i >= 0 && i < m_minCasterRadius.GetSize()) c.minSize = m_minCasterRadius[i];
    return c;
}

void eSunLightTemplate::AssignCopy(const cBase* source) {
    // No Reset follows the copy, so the arrays arrive as the source has them; GetCascade copes if
    // one of them is short.
    CopyKind<eSunLightTemplate>(*this, source, [](eSunLightTemplate& to, const eSunLightTemplate& from) {
        to.m_shadow = from.m_shadow;
        to.m_bSingleShadowBuffer = from.m_bSingleShadowBuffer;
        to.m_splitDistances = from.m_splitDistances;
        to.m_minCasterRadius = from.m_minCasterRadius;
        to.m_occluderCasters = from.m_occluderCasters;
        to.m_fCascadeOverlap = from.m_fCascadeOverlap;
        to.m_fShadowBackoff = from.m_fShadowBackoff;
        to.m_extra[0] = from.m_extra[0];
        to.m_extra[1] = from.m_extra[1];
        to.m_sunTexture = from.m_sunTexture;
    });
}

void eSunLightTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    eLightTypeTemplate::VisitReferences(mask, from, callback, user, options);
    // The sun texture is the one handle this class adds to what the parent reports.
    cVisitReference(m_sunTexture, mask, this, callback, user, options);
}

const cType* eSunLightTemplate::GetInstanceType() const { return eSunLight::Type(); }

// --- eSurfaceLightTemplate -----------------------------------------------------------------------

eSurfaceLightTemplate::eSurfaceLightTemplate(cBase* owner) : eSingleShadowLightTemplate(owner) {}

eSurfaceLightTemplate::~eSurfaceLightTemplate() {}

bool eSurfaceLightTemplate::Read(cFile& file, cMemPool* pool) {
    return ReadKind(*this, file, pool, 1, 4, 3, [this](cReadBlock& block, unsigned int version) {
        // Fields are read from version 3 on and version 4 no longer has the dropped float, so
        // version 3 is the only one that needs it skipped.
        ReadShadow(block, m_shadow, version == 3);
    });
}

void eSurfaceLightTemplate::AssignCopy(const cBase* source) {
    CopyKind<eSurfaceLightTemplate>(*this, source, [](eSurfaceLightTemplate& to, const eSurfaceLightTemplate& from) {
        to.m_shadow = from.m_shadow;
    });
}

const cType* eSurfaceLightTemplate::GetInstanceType() const { return eSurfaceLight::Type(); }

// --- eAmbientOccluderLightTemplate ---------------------------------------------------------------

eAmbientOccluderLightTemplate::eAmbientOccluderLightTemplate(cBase* owner) : eLightTypeTemplate(owner) {}

eAmbientOccluderLightTemplate::~eAmbientOccluderLightTemplate() {}

bool eAmbientOccluderLightTemplate::Read(cFile& file, cMemPool* pool) {
    // The fields would start at version 2, which the window shuts out. Version 1 therefore takes
    // the skip branch after the type template part, and the empty function is there only to
    // complete the call.
    return ReadKind(*this, file, pool, 1, 1, 2, [](cReadBlock&, unsigned int) {});
}

void eAmbientOccluderLightTemplate::AssignCopy(const cBase* source) {
    // Nothing is added to the type template part, but going through CopyKind keeps the tests for a
    // source of another kind and for self-copy.
    CopyKind<eAmbientOccluderLightTemplate>(*this, source,
                                            [](eAmbientOccluderLightTemplate&, const eAmbientOccluderLightTemplate&) {});
}

const cType* eAmbientOccluderLightTemplate::GetInstanceType() const { return eAmbientOccluderLight::Type(); }

// --- eLightProperties ----------------------------------------------------------------------------

eLightProperties::eLightProperties(eLightTypeTemplate::eLightType type_, eColor color_, float intensity_,
                                   float radius_, float innerRadiusFraction_, float intensity2_, float radius2_,
                                   float innerRadiusFraction2_, float width_, float height_, float coneAngle_,
                                   float texScaleU_, float texScaleV_, bool noSpecular_, bool randomGraphStart_,
                                   eLightTypeTemplate::eBlendMode blendMode_, const eTexture* texture_,
                                   const eDataGraphObject* intensityGraph_, const eColorGraphObject* colorGraph_)
    : type(type_),
      color(color_),
      intensity(intensity_),
      radius(radius_),
      innerRadiusFraction(innerRadiusFraction_),
      intensity2(intensity2_),
      radius2(radius2_),
      innerRadiusFraction2(innerRadiusFraction2_),
      width(width_),
      height(height_),
      coneAngle(coneAngle_),
      texScaleU(texScaleU_),
      texScaleV(texScaleV_),
      noSpecular(noSpecular_),
      randomGraphStart(randomGraphStart_),
      blendMode(blendMode_),
      texture(texture_),
      intensityGraph(intensityGraph_),
      colorGraph(colorGraph_) {}

// --- eLightParameters ---------------------------------------------------------------------------

eLightProperties eLightParameters::MakeProperties(eLightTypeTemplate::eLightType type) const {
    // The light type comes from the caller, as the parameters do not hold one. The arguments are
    // matched by position and many neighbours are floats, so a swapped pair would compile and give
    // a wrong light. The texture and the graphs are passed as what their handles reach at this
    // moment.
    return eLightProperties(type, m_color, m_fIntensity, m_fRadius, m_fInnerRadiusFraction, m_fIntensity2, m_fRadius2,
                            m_fInnerRadiusFraction2, m_fWidth, m_fHeight, m_fConeAngle, m_fTexScaleU, m_fTexScaleV,
                            m_bNoSpecular, m_bRandomGraphStart, m_blendMode, m_texture.Get(), m_intensityGraph.Get(),
                            m_colorGraph.Get());
}

// Reads in file order, which is not the order of MakeProperties: the texture scales come last. The
// blend mode is not read here, so the caller has to take it from the block itself. Damage is not
// reported either; the caller tests the block afterwards.
void eLightParameters::ReadParameters(cReadBlock& block) {
    block.Read(m_color);
    // The list is the file's order for these nine floats, so moving an entry would put its value
    // into the wrong field.
    for (float* f : {&m_fIntensity, &m_fRadius, &m_fInnerRadiusFraction, &m_fIntensity2, &m_fRadius2,
                     &m_fInnerRadiusFraction2, &m_fWidth, &m_fHeight, &m_fConeAngle})
        block.Read(*f);
    block.Read(m_bNoSpecular);
    m_texture.Read(block);
    m_intensityGraph.Read(block);
    m_colorGraph.Read(block);
    block.Read(m_bRandomGraphStart);
    block.Read(m_fTexScaleU);
    block.Read(m_fTexScaleV);
}

// --- eLightTemplate ------------------------------------------------------------------------------

eLightTemplate::eLightTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}

eLightTemplate::~eLightTemplate() {}

bool eLightTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // Version 1 is the only form accepted. The parent's block comes first, as with the type
    // templates, but no Reset follows a good read here.
    if (block.GetVersion() != 1 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_typeTemplate.Read(block);
    // The light type and the blend mode lie between the type template's handle and the shared
    // parameters, so they must be read before ReadParameters.
    block.ReadEnum(m_lightType);
    block.ReadEnum(m_blendMode);
    ReadParameters(block);
    return !block.IsDamaged();
}

void eLightTemplate::AssignCopy(const cBase* source) {
    const eLightTemplate* s = dcast<const eLightTemplate*>(source);
    if (!s || s == this) return;
    eGeomTemplate::operator=(*s);
    m_typeTemplate = s->m_typeTemplate;
    // The cast confines this assignment to the eLightParameters part, whose fields and handles
    // come over in one step.
    static_cast<eLightParameters&>(*this) = *s;
}

void eLightTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    eDynamicGeomTemplate::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_typeTemplate, mask, this, callback, user, options);
    // The texture and both graphs belong to the parameters, which have no visit of their own in
    // this call, so they are reported here with the template as holder.
    cVisitReference(m_texture, mask, this, callback, user, options);
    cVisitReference(m_intensityGraph, mask, this, callback, user, options);
    cVisitReference(m_colorGraph, mask, this, callback, user, options);
}

const eLightTypeTemplate* eLightTemplate::GetTypeTemplate() const {
    // The handle can reach a geom template of another kind; the cast turns that into null, so
    // callers must test the result.
    return dcast<const eLightTypeTemplate*>(m_typeTemplate.Get());
}

const cType* eLightTemplate::GetInstanceType() const {
    const eLightTypeTemplate* t = GetTypeTemplate();
    // The answer depends on the type template the handle reaches: an omni template gives the omni
    // light's type. Null means there is no type template to ask.
    return t ? t->GetInstanceType() : nullptr;
}
