// Material properties: reading each kind, validation against the template, the
// constants each kind sends, and the parameter and value exchange.
#include "render/eMaterialProperty.h"

#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cCRC.h"
#include "core/cReferenceVisitor.h"
#include "math/eGraphObject.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"
#include "math/mMatrix4.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eTexCoordGen.h"
#include "render/eTexture.h"

// Turns the values a material carries into shader constants or bound textures. Each kind reads its
// own block, which nests a base block with the property's identity, and then its value. Kinds that
// hold a handle or a generator first check themselves against the owning material's template, so
// that template must be reachable when they are read. At draw time Apply asks the kind for its
// constants and sends them, while the texture kind replaces Apply and binds instead. Set and Get
// pass values through untyped pointers, and what the pointer must refer to depends on the kind.
cDEFINE_TYPE(eMaterialProperty, cBase, 624, "Material Property", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eMaterialPropertyVec1, eMaterialProperty, 621, "Vec1", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyVec2, eMaterialProperty, 620, "Vec2", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyVec3, eMaterialProperty, 619, "Vec3", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eMaterialPropertyVec4, eMaterialProperty, 618, "Vec4", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eMaterialPropertyColor, eMaterialProperty, 617, "Color", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyDataGraph, eMaterialProperty, 695402208u, "Data Graph", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyColorGraph, eMaterialProperty, 4042032560u, "Color Graph", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyTexture, eMaterialProperty, 615, "2D Texture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyTexGen, eMaterialProperty, 3857532420u, "TexGen", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMaterialPropertyRendererVariable, eMaterialProperty, 786, "Enumeration Entry", nullptr, nullptr, 4, 0);

namespace {

void Put(eMaterialProperty::eConstant& c, float x, float y, float z, float w) {
    c[0] = x;
    c[1] = y;
    c[2] = z;
    c[3] = w;
}

// Seconds of the clock the material runs on.
float MaterialTime(const eDrawContext& dc) { return dc.GetTime().x; }

// A remainder by a zero length has no value: such a curve is read at 0.
float Wrap(float t, float length) { return length != 0.0f ? mMod(t, length) : 0.0f; }

}  // namespace

// --- Base ----------------------------------------------------------------------------------------

eMaterialProperty::~eMaterialProperty() {}

// The identity shared by all kinds, in its own block inside the kind's block. Any version but 3 is
// skipped as a whole and fails the read. The id has to be loaded here before a kind can look for
// itself in the template.
bool eMaterialProperty::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 3);
    if (block.GetVersion() != 3) {
        block.Skip();
        return false;
    }
    block.Read(m_nId);
    block.Read(m_nAuxiliary);
    block.Read(m_nDiscriminator);
    return !block.IsDamaged();
}

// The common start of the kinds' reads: checks the version of the block the caller opened, then
// reads the nested base block from the same file. On success the caller goes on with the kind's
// value. On failure the rest of the block is already skipped, so the caller just returns false.
bool eMaterialProperty::OpenKindBlock(cReadBlock& block, cFile& file, cMemPool* pool, unsigned int lowest,
                                      unsigned int highest) {
    const unsigned int version = block.GetVersion();
    if (version < lowest || version > highest || !eMaterialProperty::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return true;
}

// Copies the identity and no value. The kinds call this first and then copy their value under a
// cast to their own type, so a source of another kind passes on its identity and leaves the value
// here as it was.
void eMaterialProperty::AssignCopy(const cBase* source) {
    if (const eMaterialProperty* o = dcast<const eMaterialProperty*>(source)) {
        m_nAuxiliary = o->m_nAuxiliary;
        m_nDiscriminator = o->m_nDiscriminator;
        m_nId = o->m_nId;
    }
}

// Collects the constants in a local array and sends as many as the kind reports; a kind that
// reports 0 sends nothing. The array has kMaxConstants rows, so a kind that fills several must cap
// its count at that. The result is 0 even when constants were sent, unlike the texture kind, which
// returns 1 once it has bound.
int eMaterialProperty::Apply(eDrawContext& dc, const eCamera& camera, bool stage, const unsigned short* registers,
                             int count) const {
    eConstant values[kMaxConstants];
    const int n = GetConstants(dc, camera, values, count);
    if (n > 0) dc.SetShaderConstants(stage, registers, n, &values[0][0]);
    return 0;
}

// The auxiliary number, the parameters and the value play no part in this comparison.
bool eMaterialProperty::IsSameProperty(const eMaterialProperty* other) const {
    return other && other->GetType() == GetType() && other->m_nId == m_nId &&
           other->m_nDiscriminator == m_nDiscriminator;
}

// Tells whether the template backs this property. A property not owned by a material, such as one
// in a template's own list, passes without a search; one in a material without a template fails.
// Otherwise type, id and parameters must match one of the template's leading per-material
// properties. With five properties of which three are per-material, a match at index 3 or 4 does
// not count.
bool eMaterialProperty::IsValidNode() const {
    const eMaterial* material = dcast<const eMaterial*>(GetOwner());
    if (!material) return true;
    const eMaterialTemplate* tmpl = material->GetTemplate();
    if (!tmpl) return false;
    const int n = tmpl->GetNumMaterialProperties();
    for (int i = 0; i < n; ++i) {
        const eMaterialProperty* p = tmpl->GetProperty(i);
        if (p && p->GetType() == GetType() && p->m_nId == m_nId && HasSameParameters(p)) return true;
    }
    return false;
}

// --- Numbers and colours ---------------------------------------------------------------------------

bool eMaterialPropertyVec1::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!OpenKindBlock(block, file, pool, 1, 2)) return false;
    block.Read(m_fValue);
    // Version 1 stores no range, so the limits the object already has stay in force for the clamp
    // below.
    if (block.GetVersion() >= 2) {
        block.Read(m_fMin);
        block.Read(m_fMax);
    }
    if (block.IsDamaged()) return false;
    // Has to follow the limits, since it clamps the loaded value to them.
    Reset();
    return true;
}

void eMaterialPropertyVec1::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyVec1* o = dcast<const eMaterialPropertyVec1*>(source)) {
        m_fValue = o->m_fValue;
        m_fMin = o->m_fMin;
        m_fMax = o->m_fMax;
    }
}

// Clamps the value to the range. With limits 0 and 1, 1.5 becomes 1 and -0.2 becomes 0. The lower
// limit is tested first, so it wins for a value at or below both.
void eMaterialPropertyVec1::Reset() {
    if (m_fValue <= m_fMin)
        m_fValue = m_fMin;
    else if (m_fValue >= m_fMax)
        m_fValue = m_fMax;
}

// Covers the same two fields that HasSameParameters compares; the value stays out, so changing it
// does not change the checksum.
void eMaterialPropertyVec1::CalcCRC(cCRC& crc) {
    crc.Calc(m_fMin, 14);
    crc.Calc(m_fMax, 14);
}

// The limits are compared exactly, and the value is ignored. IsValidNode relies on this: a
// material's number whose range differs from the template's is not backed by it.
bool eMaterialPropertyVec1::HasSameParameters(const eMaterialProperty* other) const {
    const eMaterialPropertyVec1* o = dcast<const eMaterialPropertyVec1*>(other);
    return o && o->m_fMin == m_fMin && o->m_fMax == m_fMax;
}

// Takes over the range and leaves the value alone; Reset is what brings the value inside the new
// limits.
void eMaterialPropertyVec1::CopyParameters(const eMaterialProperty* other) {
    if (const eMaterialPropertyVec1* o = dcast<const eMaterialPropertyVec1*>(other)) {
        m_fMin = o->m_fMin;
        m_fMax = o->m_fMax;
    }
}

// Copies the raw bytes of one float, so the pointer needs no particular alignment. The range is
// not applied here but at the next Reset.
void eMaterialPropertyVec1::Set(const void* value) { std::memcpy(&m_fValue, value, sizeof m_fValue); }

void eMaterialPropertyVec1::Get(void* value) const { std::memcpy(value, &m_fValue, sizeof m_fValue); }

int eMaterialPropertyVec1::GetConstants(const eDrawContext&, const eCamera&, eConstant* out, int) const {
    // The components a kind does not use are sent as zero, so the whole four-float register is
    // defined.
    Put(out[0], m_fValue, 0.0f, 0.0f, 0.0f);
    return 1;
}

bool eMaterialPropertyVec2::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    block.Read(m_value);
    return !block.IsDamaged();
}

void eMaterialPropertyVec2::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyVec2* o = dcast<const eMaterialPropertyVec2*>(source)) m_value = o->m_value;
}

int eMaterialPropertyVec2::GetConstants(const eDrawContext&, const eCamera&, eConstant* out, int) const {
    Put(out[0], m_value.x, m_value.y, 0.0f, 0.0f);
    return 1;
}

bool eMaterialPropertyVec3::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    block.Read(m_value);
    return !block.IsDamaged();
}

void eMaterialPropertyVec3::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyVec3* o = dcast<const eMaterialPropertyVec3*>(source)) m_value = o->m_value;
}

int eMaterialPropertyVec3::GetConstants(const eDrawContext&, const eCamera&, eConstant* out, int) const {
    Put(out[0], m_value.x, m_value.y, m_value.z, 0.0f);
    return 1;
}

bool eMaterialPropertyVec4::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    block.Read(m_value);
    return !block.IsDamaged();
}

void eMaterialPropertyVec4::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyVec4* o = dcast<const eMaterialPropertyVec4*>(source)) m_value = o->m_value;
}

int eMaterialPropertyVec4::GetConstants(const eDrawContext&, const eCamera&, eConstant* out, int) const {
    Put(out[0], m_value.x, m_value.y, m_value.z, m_value.w);
    return 1;
}

bool eMaterialPropertyColor::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    block.Read(m_color);
    return !block.IsDamaged();
}

void eMaterialPropertyColor::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyColor* o = dcast<const eMaterialPropertyColor*>(source)) m_color = o->m_color;
}

// The value is exchanged as one packed 32-bit ARGB word, not as an eColor, so the result does not
// depend on how the colour lays out its bytes.
void eMaterialPropertyColor::Set(const void* value) {
    uint32_t word;
    std::memcpy(&word, value, sizeof word);
    m_color.SetARGB(word);
}

void eMaterialPropertyColor::Get(void* value) const {
    const uint32_t word = m_color.GetARGB();
    std::memcpy(value, &word, sizeof word);
}

int eMaterialPropertyColor::GetConstants(const eDrawContext&, const eCamera&, eConstant* out, int) const {
    // Maps bytes from 0 to 255 onto 0 to 1, with red in x and alpha in w. Red 255, green 51, blue
    // 0 and alpha 255 are sent as (1, 0.2, 0, 1).
    Put(out[0], m_color.r / 255.0f, m_color.g / 255.0f, m_color.b / 255.0f, m_color.a / 255.0f);
    return 1;
}

// --- References ----------------------------------------------------------------------------------

namespace {

// The handle kinds: the reference only for a property the template backs; the
// rest of the block is skipped otherwise, and the read still succeeds.
template <typename H>
bool ReadReference(eMaterialProperty& p, cReadBlock& block, H& handle) {
    if (p.IsValidNode()) {
        block.Read(handle);
    } else {
        // Replaces whatever was held before, so an object that is read again does not keep its
        // earlier target.
        handle = H();
        block.Skip();
    }
    return !block.IsDamaged();
}

// Handle kinds are exchanged by the handle's one-word value, not by a pointer to the object. The
// caller must supply a full word, and GetWord writes the same form back.
template <typename H>
void SetWord(H& handle, const void* value) {
    unsigned int word;
    std::memcpy(&word, value, sizeof word);
    handle.SetValue(word);
}

template <typename H>
void GetWord(const H& handle, void* value) {
    const unsigned int word = handle.GetValue();
    std::memcpy(value, &word, sizeof word);
}

}  // namespace

bool eMaterialPropertyDataGraph::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    // Comes after OpenKindBlock because the check against the template needs the id from the base
    // block.
    return ReadReference(*this, block, m_graph);
}

void eMaterialPropertyDataGraph::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyDataGraph* o = dcast<const eMaterialPropertyDataGraph*>(source)) m_graph = o->m_graph;
}

void eMaterialPropertyDataGraph::VisitReferences(unsigned int mask, cBase* from,
                                                 void (*callback)(cBase*, cBase*, void*), void* user,
                                                 unsigned int options) {
    cVisitReference(m_graph, mask, from, callback, user, options);
}

void eMaterialPropertyDataGraph::Set(const void* value) { SetWord(m_graph, value); }

void eMaterialPropertyDataGraph::Get(void* value) const { GetWord(m_graph, value); }

int eMaterialPropertyDataGraph::GetConstants(const eDrawContext& dc, const eCamera&, eConstant* out, int) const {
    // Without a curve the constant is zero rather than undefined.
    const eDataGraphObject* object = m_graph.Get();
    float v = 0.0f;
    if (object) {
        const eDataGraph& graph = object->GetDataGraph();
        // The time wraps at the graph's largest x, so the curve repeats: with a largest x of 4, a
        // time of 10 is read at 2.
        v = graph.Evaluate(Wrap(MaterialTime(dc), graph.GetMaxX()));
    }
    Put(out[0], v, 0.0f, 0.0f, 0.0f);
    return 1;
}

bool eMaterialPropertyColorGraph::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    return ReadReference(*this, block, m_graph);
}

void eMaterialPropertyColorGraph::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyColorGraph* o = dcast<const eMaterialPropertyColorGraph*>(source))
        m_graph = o->m_graph;
}

void eMaterialPropertyColorGraph::VisitReferences(unsigned int mask, cBase* from,
                                                  void (*callback)(cBase*, cBase*, void*), void* user,
                                                  unsigned int options) {
    cVisitReference(m_graph, mask, from, callback, user, options);
}

void eMaterialPropertyColorGraph::Set(const void* value) { SetWord(m_graph, value); }

void eMaterialPropertyColorGraph::Get(void* value) const { GetWord(m_graph, value); }

// Samples the graph at the wrapped time: finds the points on either side, turns the position
// between them into a blend factor and mixes the four channels. Without a graph or a usable first
// point the result is zero in all channels, alpha included.
eColor eMaterialPropertyColorGraph::GetColor(float t) const {
    const eColorGraphObject* object = m_graph.Get();
    if (!object) return eColor(0, 0, 0, 0);
    const eColorGraph& graph = object->GetColorGraph();
    float x = Wrap(t, graph.GetMaxX());
    float x0, x1;
    int i0, i1;
    const int n = graph.GetNumValues();
    if (!graph.FindLerpPoints(x, &x0, &x1, &i0, &i1) || i0 < 0 || i0 >= n) return eColor(0, 0, 0, 0);
    // With a single point, or no usable second one, there is nothing to blend and the first
    // point's colour is returned unchanged.
    if (i0 == i1 || i1 < 0 || i1 >= n) return graph.GetValue(i0);
    // The curve type of the left point shapes the whole stretch up to the next point.
    const float f = eGraph::Evaluate(x, x0, x1, graph.GetCurveType(i0));
    const eColor& a = graph.GetValue(i0);
    const eColor& b = graph.GetValue(i1);
    // Each channel truncated toward zero to a byte.
    auto mix = [f](unsigned char c0, unsigned char c1) {
        // The byte difference is taken as an int, so a falling channel gives a negative step. From
        // 200 to 100 at 0.25 the result is 175; from 100 to 201 at 0.5 it is 150.5, cut to 150.
        return static_cast<int>(static_cast<float>(c0) + f * static_cast<float>(c1 - c0));
    };
    eColor c;
    // Alpha goes first here, unlike the order in which the constants are sent.
    c.Set(mix(a.a, b.a), mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    return c;
}

// Repeats one colour in every row asked for, up to kMaxConstants, instead of filling just the
// first as the plain colour does. The graph is sampled once, so all rows agree.
int eMaterialPropertyColorGraph::GetConstants(const eDrawContext& dc, const eCamera&, eConstant* out,
                                              int count) const {
    const eColor c = GetColor(MaterialTime(dc));
    const int n = count < kMaxConstants ? count : kMaxConstants;
    for (int i = 0; i < n; ++i) Put(out[i], c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    // A negative count fills nothing and is reported as 0.
    return n > 0 ? n : 0;
}

bool eMaterialPropertyTexture::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    return ReadReference(*this, block, m_texture);
}

void eMaterialPropertyTexture::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyTexture* o = dcast<const eMaterialPropertyTexture*>(source)) m_texture = o->m_texture;
}

void eMaterialPropertyTexture::VisitReferences(unsigned int mask, cBase* from,
                                               void (*callback)(cBase*, cBase*, void*), void* user,
                                               unsigned int options) {
    cVisitReference(m_texture, mask, from, callback, user, options);
}

// Binds a texture in place of sending constants. Just the first register is used, however many are
// given, and the stage flag is ignored. Returns 1 when the texture was applied, and 0 when the
// handle does not resolve or no register was given.
int eMaterialPropertyTexture::Apply(eDrawContext& dc, const eCamera&, bool, const unsigned short* registers,
                                    int count) const {
    const eTexture* texture = m_texture.Get();
    if (!texture || !registers || count <= 0) return 0;
    texture->Apply(dc, registers[0]);
    return 1;
}

bool eMaterialPropertyTexture::IsProcedural() const {
    const eTexture* texture = m_texture.Get();
    return texture && texture->IsProcedural();
}

// This and UnrefTexture each resolve the handle afresh, so the handle must keep its target between
// the two calls for the counts to stay matched.
void eMaterialPropertyTexture::RefTexture(eDrawContext& dc) const {
    if (eTexture* texture = m_texture.Get()) texture->Ref(dc);
}

void eMaterialPropertyTexture::UnrefTexture() const {
    if (eTexture* texture = m_texture.Get()) texture->Unref();
}

void eMaterialPropertyTexture::GenerateTexture(eDrawContext& dc, const eCamera& camera) const {
    if (eTexture* texture = m_texture.Get()) texture->GenerateTexture(dc, camera);
}

void eMaterialPropertyTexture::Set(const void* value) { SetWord(m_texture, value); }

void eMaterialPropertyTexture::Get(void* value) const { GetWord(m_texture, value); }

// --- Generators and variables --------------------------------------------------------------------

bool eMaterialPropertyTexGen::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    // The same rule as ReadReference, written out because the generator is an object held through
    // a base pointer and not a handle: a property the template does not back drops its generator
    // and skips the stored one, and the read still succeeds.
    if (IsValidNode()) {
        m_gen.Read(block);
    } else {
        m_gen.Clear();
        block.Skip();
    }
    return !block.IsDamaged();
}

void eMaterialPropertyTexGen::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyTexGen* o = dcast<const eMaterialPropertyTexGen*>(source)) m_gen = o->m_gen;
}

void eMaterialPropertyTexGen::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                              void* user, unsigned int options) {
    cVisitReference(m_gen.Get(), mask, from, callback, user, options);
}

// The argument points to a pointer to a generator holder, one level more than for the other kinds.
// A null inner pointer leaves the current generator in place.
void eMaterialPropertyTexGen::Set(const void* value) {
    const cBasePtrT<eTexCoordGen>* other = *static_cast<const cBasePtrT<eTexCoordGen>* const*>(value);
    if (other) m_gen = *other;
}

// Hands out the address of this property's own holder in the form Set expects. Nothing is copied,
// so the address is good only while this property exists.
void eMaterialPropertyTexGen::Get(void* value) const {
    const cBasePtrT<eTexCoordGen>* self = &m_gen;
    std::memcpy(value, &self, sizeof self);
}

int eMaterialPropertyTexGen::GetConstants(const eDrawContext& dc, const eCamera&, eConstant* out, int count) const {
    // Identity stands in when there is no generator, so texture coordinates pass through
    // unchanged.
    mMatrix4 m = mMatrix4::Identity();
    if (const eTexCoordGen* gen = m_gen.Get()) gen->GetTextureMatrix(MaterialTime(dc), &m);
    const int n = count < kMaxConstants ? count : kMaxConstants;
    // Each constant carries one column of the matrix, with the fourth row's entry in w. Constant 0
    // is made of row[0][0], row[1][0], row[2][0] and row[3][0], which for the identity gives (1,
    // 0, 0, 0). A count of 2 sends the first two columns.
    for (int k = 0; k < n; ++k) Put(out[k], m.row[0][k], m.row[1][k], m.row[2][k], m.row[3][k]);
    return n > 0 ? n : 0;
}

bool eMaterialPropertyRendererVariable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenKindBlock(block, file, pool, 1, 1)) return false;
    block.Read(m_variable);
    return !block.IsDamaged();
}

void eMaterialPropertyRendererVariable::AssignCopy(const cBase* source) {
    eMaterialProperty::AssignCopy(source);
    if (const eMaterialPropertyRendererVariable* o = dcast<const eMaterialPropertyRendererVariable*>(source))
        m_variable = o->m_variable;
}

void eMaterialPropertyRendererVariable::VisitReferences(unsigned int mask, cBase* from,
                                                        void (*callback)(cBase*, cBase*, void*), void* user,
                                                        unsigned int options) {
    cVisitReference(m_variable.GetHandle(), mask, from, callback, user, options);
}

// The property stores which variable to send, not its number: the entry's value is an index, and
// the number comes from the camera being drawn. The same material can therefore send different
// constants for different cameras.
int eMaterialPropertyRendererVariable::GetConstants(const eDrawContext&, const eCamera& camera, eConstant* out,
                                                    int) const {
    const cEnumerationEntry* entry = m_variable.GetSubObject(0);
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    // Returning 0 makes Apply send nothing, so the register is not written for this property.
    if (!entry || !config) return 0;
    const int index = entry->GetValue();
    // The index comes from data, so it is checked against the configuration before the camera is
    // asked. With 8 variables, 0 to 7 pass.
    if (index < 0 || index >= config->GetNumRendererVariables()) return 0;
    Put(out[0], camera.GetRendererVariable(index), 0.0f, 0.0f, 0.0f);
    return 1;
}
