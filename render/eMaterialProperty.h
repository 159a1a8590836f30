// Material properties: the typed parameters of a material template (numbers,
// vectors, colours, curves, textures, texture-coordinate generators, renderer
// variables). A material carries values for its template's leading properties,
// matched by class, id and discriminator byte. Each kind turns its value into shader
// constants at the draw context's material time.
#pragma once
#include "core/cBase.h"
#include "core/cBasePtr.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "math/eColor.h"
#include "math/mVec.h"

class cCRC;
class eCamera;
class eColorGraphObject;
class eDataGraphObject;
class eDrawContext;
class eTexCoordGen;
class eTexture;

class eMaterialProperty : public cBase {
    cDECLARE_TYPE(eMaterialProperty)

    // The most constants one property sends (a texture matrix: four columns).
    static constexpr int kMaxConstants = 4;
    using eConstant = float[4];

    explicit eMaterialProperty(cBase* owner = nullptr) : cBase(owner) {}
    ~eMaterialProperty() override;
    // The base block, version 3 only: id, auxiliary byte, discriminator byte.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    using cBase::Reset;

    // Sends the constants of GetConstants to the context for the registers; the
    // texture kind binds its texture instead.
    virtual int Apply(eDrawContext& dc, const eCamera& camera, bool stage, const unsigned short* registers,
                      int count) const;
    virtual bool IsProcedural() const { return false; }
    virtual void RefTexture(eDrawContext&) const {}
    virtual void UnrefTexture() const {}
    virtual void GenerateTexture(eDrawContext&, const eCamera&) const {}
    virtual void Reset() {}
    virtual void CalcCRC(cCRC&) {}
    virtual bool HasSameParameters(const eMaterialProperty*) const { return true; }
    virtual void CopyParameters(const eMaterialProperty*) {}
    virtual void Set(const void*) {}
    virtual void Get(void*) const {}
    virtual int GetPropertyTypeId() const { return -1; }
    virtual const void* GetPropertyParams() const { return nullptr; }

    // The constants Apply sends, at most `count` (and kMaxConstants) of them; the
    // number written. Time is the context's material time.
    virtual int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const = 0;

    // A template's property always; a material's only when its template lists, among
    // the per-material ones, a property of this class and id with the same parameters.
    bool IsValidNode() const;
    // Same class, id and discriminator byte: the identity a material's value is matched by.
    bool IsSameProperty(const eMaterialProperty* other) const;

    unsigned short GetId() const { return m_nId; }
    unsigned char GetDiscriminator() const { return m_nDiscriminator; }
    unsigned char GetAuxiliary() const { return m_nAuxiliary; }
    void SetIdentity(unsigned short id, unsigned char discriminator) {
        m_nId = id;
        m_nDiscriminator = discriminator;
    }

protected:
    // Reads this kind's block: the window of versions, then the base block. False
    // (the block skipped) outside the window or when the base block fails.
    bool OpenKindBlock(cReadBlock& block, cFile& file, cMemPool* pool, unsigned int lowest, unsigned int highest);

    unsigned char m_nAuxiliary = 0;
    unsigned char m_nDiscriminator = 0;
    unsigned short m_nId = 0;
};

class eMaterialPropertyVec1 : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyVec1)

    explicit eMaterialPropertyVec1(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    // Versions 1 and 2 (the range from 2), then the value clamped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    using eMaterialProperty::Reset;
    // Clamps the value into the range.
    void Reset() override;
    // The minimum, then the maximum, each with 14 fraction bits.
    void CalcCRC(cCRC& crc) override;
    bool HasSameParameters(const eMaterialProperty* other) const override;
    void CopyParameters(const eMaterialProperty* other) override;
    void Set(const void* value) override;
    void Get(void* value) const override;
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    float m_fValue = 0.0f;
    float m_fMin = -256.0f;
    float m_fMax = 256.0f;
};

class eMaterialPropertyVec2 : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyVec2)

    explicit eMaterialPropertyVec2(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    mVec2 m_value{0.0f, 0.0f};
};

class eMaterialPropertyVec3 : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyVec3)

    explicit eMaterialPropertyVec3(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    mVec3 m_value{0.0f, 0.0f, 0.0f};
};

class eMaterialPropertyVec4 : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyVec4)

    explicit eMaterialPropertyVec4(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    mVec4 m_value{0.0f, 0.0f, 0.0f, 0.0f};
};

class eMaterialPropertyColor : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyColor)

    explicit eMaterialPropertyColor(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // One 32-bit word 0xAARRGGBB.
    void Set(const void* value) override;
    void Get(void* value) const override;
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    eColor m_color{0xFF, 0xFF, 0xFF, 0xFF};
};

class eMaterialPropertyDataGraph : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyDataGraph)

    explicit eMaterialPropertyDataGraph(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    // The graph only when IsValidNode; otherwise the rest of the block is skipped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The handle as one 32-bit word.
    void Set(const void* value) override;
    void Get(void* value) const override;
    // The curve at the material time wrapped into its length; zeros without a curve.
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    cHandleT<eDataGraphObject> m_graph;
};

class eMaterialPropertyColorGraph : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyColorGraph)

    explicit eMaterialPropertyColorGraph(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void Set(const void* value) override;
    void Get(void* value) const override;
    // The colour at the material time (channels truncated to bytes) in each of the
    // caller's constants.
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;
    // The colour at t seconds: transparent black without a curve or its points.
    eColor GetColor(float t) const;

    cHandleT<eColorGraphObject> m_graph;
};

class eMaterialPropertyTexture : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyTexture)

    explicit eMaterialPropertyTexture(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Binds the texture to the stage of the first register; 0 without a texture.
    int Apply(eDrawContext& dc, const eCamera& camera, bool stage, const unsigned short* registers,
              int count) const override;
    bool IsProcedural() const override;
    // These three expect the texture (callers ask IsProcedural first).
    void RefTexture(eDrawContext& dc) const override;
    void UnrefTexture() const override;
    void GenerateTexture(eDrawContext& dc, const eCamera& camera) const override;
    void Set(const void* value) override;
    void Get(void* value) const override;
    int GetConstants(const eDrawContext&, const eCamera&, eConstant*, int) const override { return 0; }

    cHandleT<eTexture> m_texture;
};

class eMaterialPropertyTexGen : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyTexGen)

    explicit eMaterialPropertyTexGen(cBase* owner = nullptr) : eMaterialProperty(owner), m_gen(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    // A deep copy of the generator.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Set takes a pointer to an owning generator pointer and copies that generator;
    // Get gives the address of this property's.
    void Set(const void* value) override;
    void Get(void* value) const override;
    // The texture matrix at the material time, column k in constant k.
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    cBasePtrT<eTexCoordGen> m_gen;
};

class eMaterialPropertyRendererVariable : public eMaterialProperty {
    cDECLARE_TYPE(eMaterialPropertyRendererVariable)

    explicit eMaterialPropertyRendererVariable(cBase* owner = nullptr) : eMaterialProperty(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The camera's variable of the entry's index; nothing for an entry that does
    // not exist or an index past the configuration's variables.
    int GetConstants(const eDrawContext& dc, const eCamera& camera, eConstant* out, int count) const override;

    cEnumeration::Pair m_variable;
};
