// Materials, templates and sets: reading, the shader table, synchronising a
// material's property list with its template, and what drawing asks of them.
#include "render/eMaterial.h"

#include "core/cBlockReaders.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRendererConfig.h"
#include "render/eShader.h"
#include "render/eTexCoordGen.h"
#include "render/eTexture.h"

// Loads materials, templates and material sets from versioned blocks and keeps each material's
// property list in step with its template's. A template's Read takes in its properties, rebuilds
// its shader table and resets. A material's Read zeroes its property revision and calls Reset,
// which compares that with the template's revision and has SyncProperties rebuild the list when
// the two lists differ. Drawing code then asks the material, which answers from its own data first
// and falls back on the template for the render state, the diffuse map and further properties.
cDEFINE_TYPE(eMaterial, cObject, 16, "Material", "Materials", "mtl", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialGroup, cGroup, 17, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eMaterial::Type()));
cDEFINE_TYPE(eMaterialTemplate, cObject, 3776653898u, "MaterialTemplate", "MaterialTemplates", "mtt", 4,
             cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialTemplateGroup, cGroup, 2443345935u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eMaterialTemplate::Type()));
cDEFINE_TYPE(eMaterialSet, cObject, 35, "Material Set", "MaterialSets", "ms", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialSetGroup, cGroup, 40, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eMaterialSet::Type()));

namespace {

void VisitProperties(const cBaseArrayT<eMaterialProperty>& list, unsigned int mask, cBase* from,
                     cVisitCallback callback, void* user, unsigned int options) {
    for (int i = 0; i < list.GetSize(); ++i) cVisitReference(list.Get(i), mask, from, callback, user, options);
}

// Every property reset; true when one of them is procedural.
bool ResetProperties(const cBaseArrayT<eMaterialProperty>& list) {
    bool procedural = false;
    for (int i = 0; i < list.GetSize(); ++i)
        if (eMaterialProperty* p = list.Get(i)) {
            p->Reset();
            // Or-ing instead of returning early lets the loop reset the remaining properties after
            // a procedural one is found.
            procedural |= p->IsProcedural();
        }
    return procedural;
}

eMaterialRenderState* NewRenderState(cMemPool* pool, cBase* owner) {
    return static_cast<eMaterialRenderState*>(eMaterialRenderState::New(pool, owner));
}

// A shader and the byte code its programs own.
void DeleteShader(eShader* shader) {
    if (!shader) return;
    // The same walk over tables and formats with which RebuildShaders allocates. Byte code goes
    // first, because it can be reached only through the shader.
    for (int table = 0; table < 2; ++table)
        for (int v = 0; v < eShader::kNumVertexFormats; ++v)
            for (int p = 0; p < eShader::kNumPixelFormats; ++p) delete shader->GetProgram(table, v, p)->m_pByteCode;
    delete shader;
}

}  // namespace

// --- Templates -----------------------------------------------------------------------------------

eMaterialTemplate::eMaterialTemplate(cBase* owner) : cObject(owner), m_properties(this), m_renderState(this) {
    // A template starts with a render state of its own, while a material starts without one and so
    // uses its template's.
    m_renderState = NewRenderState(cMemPool::GetPoolFromPtr(this), this);
}

eMaterialTemplate::~eMaterialTemplate() { PlatformFree(); }

void eMaterialTemplate::PlatformFree() {
    // A slot may be null when RebuildShaders could not allocate its shader; DeleteShader accepts
    // that. Emptying the table afterwards makes a second call harmless.
    for (int i = 0; i < m_shaders.GetSize(); ++i) DeleteShader(m_shaders[i]);
    m_shaders.RemoveAll();
}

void eMaterialTemplate::AssignCopy(const cBase* source) {
    const eMaterialTemplate* o = dcast<const eMaterialTemplate*>(source);
    if (!o || o == this) return;
    // The shader table is left out of the copy: its pointers are owned, and two templates holding
    // the same ones would both delete them.
    cObject::operator=(*o);
    m_properties = o->m_properties;
    m_renderState = o->m_renderState;
    m_materialType = o->m_materialType;
    m_nValueA = o->m_nValueA;
    m_nValueB = o->m_nValueB;
    m_nMaterialProperties = o->m_nMaterialProperties;
    m_bEngineTime = o->m_bEngineTime;
    m_bHasProcedural = o->m_bHasProcedural;
    m_nByteA = o->m_nByteA;
    m_nByteB = o->m_nByteB;
    m_bFlagC = o->m_bFlagC;
}

bool eMaterialTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_renderState.Read(block);
    // A file may carry no render state; a fresh one keeps the fallback working for materials that
    // have none.
    if (!m_renderState) m_renderState = NewRenderState(pool, this);
    block.Read(m_materialType);
    block.Read(m_nValueA);
    block.Read(m_nValueB);
    block.Read(m_bEngineTime);
    block.Read(m_nByteA);
    block.Read(m_nByteB);
    // Fields that an older version lacks keep the values the template already had: the flag before
    // version 3, the property count and revision before version 2.
    if (version >= 3) block.Read(m_bFlagC);
    if (version >= 2) {
        block.Read(m_nMaterialProperties);
        block.Read(m_nPropertyRevision);
    }
    if (block.IsDamaged()) return false;
    {
        cMemBlockSuspend suspend(pool);
        cReadBlock platform(file);
        if (platform.IsDamaged()) return false;
        if (platform.GetVersion() == 0) {
            // No properties and no shaders: nothing drawn with this template passes
            // the shader check.
            m_properties.RemoveAll();
            PlatformFree();
            platform.Skip();
        } else {
            m_properties.Read(platform);
            if (platform.IsDamaged()) return false;
            // The shaders are not read from the block; the table is built anew from the number of
            // render passes.
            RebuildShaders(pool);
        }
    }
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

// Builds one shader a render pass, each with an empty byte code object for every combination of
// table, vertex format and pixel format. The old table is freed first, so with no passes, or when
// the array cannot grow, the template is left without shaders.
void eMaterialTemplate::RebuildShaders(cMemPool* pool) {
    const int passes = eRendererConfig::GetNumRenderPasses();
    PlatformFree();
    if (passes <= 0 || !m_shaders.SetSize(passes, nullptr)) return;
    for (int i = 0; i < passes; ++i) {
        eShader* shader = new (pool, __FILE__, __LINE__) eShader;
        m_shaders[i] = shader;
        if (!shader) continue;
        for (int table = 0; table < 2; ++table)
            for (int v = 0; v < eShader::kNumVertexFormats; ++v)
                for (int p = 0; p < eShader::kNumPixelFormats; ++p)
                    shader->GetProgram(table, v, p)->m_pByteCode = new (pool, __FILE__, __LINE__) eShaderByteCode;
    }
}

eMaterialType* eMaterialTemplate::GetMaterialType() const { return m_materialType.Get(); }

const eShader* eMaterialTemplate::GetShader(int pass) const {
    // Null covers both a pass outside the table and a slot whose shader could not be allocated, so
    // callers must test the result.
    return pass >= 0 && pass < m_shaders.GetSize() ? m_shaders[pass] : nullptr;
}

void eMaterialTemplate::Reset(cMemPool* pool, bool flag) {
    m_bHasProcedural = ResetProperties(m_properties);
    if (eMaterialRenderState* state = m_renderState.Get()) state->Reset(pool, flag);
}

void eMaterialTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    VisitProperties(m_properties, mask, this, callback, user, options);
    cVisitReference(m_renderState.Get(), mask, this, callback, user, options);
    cVisitReference(m_materialType, mask, this, callback, user, options);
}

// --- Materials -----------------------------------------------------------------------------------

eMaterial::eMaterial(cBase* owner) : cObject(owner), m_properties(this), m_renderState(this) {}

eMaterial::~eMaterial() { PlatformFree(); }

void eMaterial::PlatformFree() {
    if (!m_pPlatformData) return;
    // The generators are owned one by one and have to go before the block that holds their
    // pointers. The block's pointer is nulled, so Read can free it and the destructor can call
    // this again.
    for (eTexCoordGen*& gen : m_pPlatformData->texGens) {
        delete gen;
        gen = nullptr;
    }
    delete m_pPlatformData;
    m_pPlatformData = nullptr;
}

void eMaterial::AssignCopy(const cBase* source) {
    const eMaterial* o = dcast<const eMaterial*>(source);
    if (!o || o == this) return;
    cObject::operator=(*o);
    m_template = o->m_template;
    m_extraMaterials = o->m_extraMaterials;
    m_layer = o->m_layer;
    m_properties = o->m_properties;
    m_renderState = o->m_renderState;
    m_bHasProcedural = o->m_bHasProcedural;
}

bool eMaterial::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 17);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 17 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Versions 1 to 15 count as a successful read, although only the base object's part is taken
    // in.
    if (version <= 15) {
        // Too old to draw: kept as an empty material.
        block.Skip();
        return true;
    }
    block.Read(m_template);
    block.Read(m_extraMaterials);
    block.Read(m_layer);
    m_properties.Read(block);
    m_renderState.Read(block);
    if (block.IsDamaged()) return false;
    // Version 16 has the same fields but no platform block, so its materials draw with the default
    // platform data.
    if (version >= 17) {
        cMemBlockSuspend suspend(pool);
        if (!PlatformRead(block, pool)) {
            block.MarkDamaged();
            return false;
        }
    }
    if (block.IsDamaged()) return false;
    // Zero makes Reset compare the lists whenever the template's revision is not zero: against a
    // template at revision 5, 0 differs and the check runs.
    m_nPropertyRevision = 0;
    Reset(pool, false);
    return true;
}

bool eMaterial::PlatformRead(cReadBlock& outer, cMemPool* pool) {
    cReadBlock block(*outer.GetFile());
    if (block.IsDamaged()) return false;
    // Version 0 marks a block without platform data. That is a success and leaves the current data
    // as it is.
    if (block.GetVersion() == 0) {
        block.Skip();
        return true;
    }
    // Freed before the new block is made, so reading into a used material neither leaks the old
    // generators nor mixes old stages with new ones.
    PlatformFree();
    m_pPlatformData = new (pool, __FILE__, __LINE__) ePlatformData;
    if (!m_pPlatformData) {
        block.Skip();
        return false;
    }
    ePlatformData& d = *m_pPlatformData;
    int mode = 0;
    block.Read(mode);
    d.lightingMode = static_cast<unsigned char>(mode);
    // Tested on the full integer, since the line above keeps only its low 8 bits.
    d.lightColour = (mode & kLightColourFlag) != 0;
    // Colours and stages follow in the block only when the mode is not zero; otherwise the members
    // keep the defaults of a new block.
    if (mode != 0) {
        for (int i = 0; i < 3; ++i) {
            int colorByte = 0;
            block.Read(d.colors[i]);
            block.Read(colorByte);
            // Stored as an int but kept as a byte, so 300 would become 44; the stage kinds below
            // are narrowed the same way.
            d.colorBytes[i] = static_cast<unsigned char>(colorByte);
        }
        for (int i = 0; i < kNumStages; ++i) {
            int kind = 0;
            block.Read(kind);
            d.stageKinds[i] = static_cast<unsigned char>(kind);
            block.Read(d.textures[i]);
            // The generator is read with this material as its owner, and PlatformFree deletes it.
            block.ReadBase(pool, this, d.texGens[i]);
        }
    }
    return !block.IsDamaged();
}

const eMaterial::ePlatformData& eMaterial::GetPlatformData() const {
    // One default block is shared by all materials without their own, so callers need no null
    // test. It is handed out as const; changes go through EditPlatformData, which gives the
    // material a block of its own first.
    static const ePlatformData s_default;
    return m_pPlatformData ? *m_pPlatformData : s_default;
}

eMaterial::ePlatformData& eMaterial::EditPlatformData() {
    if (!m_pPlatformData) m_pPlatformData = new (cMemPool::GetPoolFromPtr(this), __FILE__, __LINE__) ePlatformData;
    return *m_pPlatformData;
}

void eMaterial::Reset(cMemPool* pool, bool flag) {
    m_bHasProcedural = ResetProperties(m_properties);
    if (eMaterialRenderState* state = m_renderState.Get()) state->Reset(pool, flag);
    const eMaterialTemplate* tmpl = m_template.Get();
    if (!tmpl) {
        // Without a template there is nothing to match, so the properties are dropped. The zero
        // revision makes a template assigned later count as changed, unless its own revision is
        // zero.
        m_properties.SetSize(0);
        m_nPropertyRevision = 0;
        return;
    }
    if (m_nPropertyRevision == tmpl->GetPropertyRevision()) return;
    // Taken over before the comparison, so the lists are compared once for each change of the
    // template's revision, whatever the outcome.
    m_nPropertyRevision = tmpl->GetPropertyRevision();

    const int n = tmpl->GetNumMaterialProperties();
    bool matches = m_properties.GetSize() == n;
    for (int i = 0; matches && i < n; ++i) {
        const eMaterialProperty* mine = m_properties.Get(i);
        const eMaterialProperty* theirs = tmpl->GetProperty(i);
        // A match needs the same count, the same order and equal parameters. Three properties
        // against four fail on the count alone, and an empty slot in the material's list fails
        // too.
        matches = mine && mine->IsSameProperty(theirs) && mine->HasSameParameters(theirs);
    }
    if (!matches) SyncProperties(pool, *tmpl);
}

// Rebuilds the list slot by slot from the template's. A property the material already had keeps
// its value but takes the template's parameters, a new one is copied from the template, and one
// the template no longer has is lost. With A and B in the material and B and C in the template,
// the result is the material's B and the template's C.
void eMaterial::SyncProperties(cMemPool* pool, const eMaterialTemplate& tmpl) {
    // The old values are kept aside while the list is rebuilt in the template's order.
    cBaseArrayT<eMaterialProperty>* old = new (pool, __FILE__, __LINE__) cBaseArrayT<eMaterialProperty>(this);
    // The list stays as it was; Reset has already taken over the revision, so the next attempt
    // waits until that changes again.
    if (!old) return;
    *old = m_properties;
    const int n = tmpl.GetNumMaterialProperties();
    m_properties.RemoveAll();
    m_properties.SetSize(n);
    // The second limit covers a list that could not grow to n.
    for (int i = 0; i < n && i < m_properties.GetSize(); ++i) {
        const eMaterialProperty* theirs = tmpl.GetProperty(i);
        if (!theirs) continue;
        const eMaterialProperty* value = nullptr;
        // The first match wins if the old list holds the same property twice.
        for (int k = 0; k < old->GetSize() && !value; ++k)
            if (old->Get(k) && old->Get(k)->IsSameProperty(theirs)) value = old->Get(k);
        eMaterialProperty* made = nullptr;
        if (value) {
            made = static_cast<eMaterialProperty*>(value->Copy(pool, this));
            if (made) {
                made->CopyParameters(theirs);
                // Reset comes after the parameters are copied, so that it works with the
                // template's and not the old ones.
                made->Reset();
            }
        } else {
            made = static_cast<eMaterialProperty*>(theirs->Copy(pool, this));
        }
        // A failed copy leaves null in the slot, which is why users of the list test each entry.
        m_properties.Set(i, made);
    }
    // The values found above point into this list, so it must outlive the loop; the new list holds
    // copies.
    delete old;
}

void eMaterial::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_template, mask, this, callback, user, options);
    for (int i = 0; i < m_extraMaterials.GetSize(); ++i)
        cVisitReference(m_extraMaterials[i], mask, this, callback, user, options);
    cVisitReference(m_layer, mask, this, callback, user, options);
    VisitProperties(m_properties, mask, this, callback, user, options);
    cVisitReference(m_renderState.Get(), mask, this, callback, user, options);
    if (m_pPlatformData)
        for (int i = 0; i < kNumStages; ++i) {
            cVisitReference(m_pPlatformData->textures[i], mask, this, callback, user, options);
            cVisitReference(m_pPlatformData->texGens[i], mask, this, callback, user, options);
        }
}

eMaterialLayer* eMaterial::GetLayer() const { return m_layer.Get(); }

const eMaterialRenderState* eMaterial::GetEffectiveRenderState() const {
    // The material's state replaces the template's as a whole; nothing is merged field by field.
    // The result is null when neither has one.
    if (const eMaterialRenderState* own = m_renderState.Get()) return own;
    const eMaterialTemplate* tmpl = m_template.Get();
    return tmpl ? tmpl->GetRenderState() : nullptr;
}

int eMaterial::GetPixelFormat() const {
    const eMaterialRenderState* state = GetEffectiveRenderState();
    return state ? state->GetPixelFormat() : 0;
}

unsigned short eMaterial::GetCullFlags() const {
    const eMaterialRenderState* state = GetEffectiveRenderState();
    // With no state on either side the low five bits are all set.
    return state ? state->m_nCullFlags : static_cast<unsigned short>(0x1F);
}

// Finds the first texture property in the material's list and searches the template's only if
// there is none. A property found without a texture gives null and does not fall through to the
// template. A material without a template has no diffuse map, whatever its own list holds.
eTexture* eMaterial::GetDiffuseMap() const {
    const eMaterialTemplate* tmpl = m_template.Get();
    if (!tmpl) return nullptr;
    auto first = [](const cBaseArrayT<eMaterialProperty>& list) -> const eMaterialPropertyTexture* {
        for (int i = 0; i < list.GetSize(); ++i) {
            const eMaterialProperty* p = list.Get(i);
            // The exact type is asked for, so properties of derived types are passed over.
            if (p && p->IsExactlyA(eMaterialPropertyTexture::Type()))
                return static_cast<const eMaterialPropertyTexture*>(p);
        }
        return nullptr;
    };
    const eMaterialPropertyTexture* found = first(m_properties);
    if (!found) found = first(tmpl->m_properties);
    return found ? found->m_texture.Get() : nullptr;
}

const eMaterialProperty* eMaterial::GetDrawProperty(int i) const {
    const eMaterialTemplate* tmpl = m_template.Get();
    if (!tmpl) return nullptr;
    // The template's count divides the indices. With a count of 3, indices 0 to 2 come from the
    // material's list and 3 onwards from the template's. This relies on SyncProperties keeping
    // both lists in the same order.
    if (i >= 0 && i < tmpl->GetNumMaterialProperties()) return GetProperty(i);
    return tmpl->GetProperty(i);
}

// --- Sets ----------------------------------------------------------------------------------------

eMaterialSet::eMaterialSet(cBase* owner) : cObject(owner) {}

eMaterialSet::~eMaterialSet() {}

void eMaterialSet::AssignCopy(const cBase* source) {
    const eMaterialSet* o = dcast<const eMaterialSet*>(source);
    if (!o || o == this) return;
    cObject::operator=(*o);
    m_materials = o->m_materials;
}

bool eMaterialSet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_materials);
    return !block.IsDamaged();
}

void eMaterialSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                   void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_materials.GetSize(); ++i)
        cVisitReference(m_materials[i], mask, this, callback, user, options);
}

// Unites the flags of the set's materials: 0x1 and 0x4 give 0x5. Empty references are skipped and
// an empty set gives 0, while a material without any render state adds 0x1F.
unsigned short eMaterialSet::GetCullFlags() const {
    unsigned short flags = 0;
    for (int i = 0; i < m_materials.GetSize(); ++i)
        if (const eMaterial* m = m_materials[i].Get()) flags = static_cast<unsigned short>(flags | m->GetCullFlags());
    return flags;
}
