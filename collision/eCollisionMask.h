// Collision masks (what kind of thing a surface is, as category bits) and the mask
// sets that map a model's surface indices to them.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"

class cReadBlock;

class eCollisionMask : public cObject {
    cDECLARE_TYPE(eCollisionMask)

    static constexpr unsigned int kCurrentVersion = 10;

    // The event records that old files carry after the mask: each is one block,
    // skipped whole.
    struct eEventSkip {
        static void Skip(cFile& file);
    };

    explicit eCollisionMask(cBase* owner) : cObject(owner) {}

    // Versions 9 and up as version 10 (no upper bound), 8 without the object block,
    // 2 to 7 through their inner block and event records; 0 and 1 fail.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    unsigned int GetCollisionBits() const { return m_nBits; }
    void SetCollisionBits(unsigned int bits) { m_nBits = bits; }
    unsigned int GetSecondWord() const { return m_nSecond; }
    // The piece has a category of the query mask.
    bool Matches(unsigned int queryMask) const { return (m_nBits & queryMask) != 0; }

private:
    // The layout of versions 2 to 7 after the outer block's version.
    bool ReadLegacy(cReadBlock& outer, cFile& file, cMemPool* pool);
    // Their inner block (versions 6 to 14): object block, bits, second word.
    bool ReadInner(cFile& file, cMemPool* pool);

    unsigned int m_nBits = 1;
    unsigned int m_nSecond = 0xFFA0A0A0u;  // carried and copied, read by no query
};

class eCollisionMaskSet : public cObject {
    cDECLARE_TYPE(eCollisionMaskSet)

    explicit eCollisionMaskSet(cBase* owner) : cObject(owner) {}

    // Version 1: the object block, an s32 count and that many mask references.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The object part, then every mask.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetSize() const { return m_masks.GetSize(); }
    // The mask of a surface index; null outside the set or when it does not resolve.
    eCollisionMask* GetMask(int i) const { return i >= 0 && i < m_masks.GetSize() ? m_masks[i].Get() : nullptr; }
    cHandleT<eCollisionMask> GetMaskHandle(int i) const {
        return i >= 0 && i < m_masks.GetSize() ? m_masks[i] : cHandleT<eCollisionMask>();
    }

private:
    cArray<cHandleT<eCollisionMask>> m_masks;  // by surface index
};

class eCollisionMaskGroup : public cGroupT<eCollisionMask> {
    cDECLARE_TYPE(eCollisionMaskGroup)

    explicit eCollisionMaskGroup(cBase* owner) : cGroupT<eCollisionMask>(owner) {}
    static bool IsManagedTypeExternalStatic() { return eCollisionMask::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eCollisionMask::Type()->CanAutoCreateGroup(); }
};

class eCollisionMaskSetGroup : public cGroupT<eCollisionMaskSet> {
    cDECLARE_TYPE(eCollisionMaskSetGroup)

    explicit eCollisionMaskSetGroup(cBase* owner) : cGroupT<eCollisionMaskSet>(owner) {}
    static bool IsManagedTypeExternalStatic() { return eCollisionMaskSet::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eCollisionMaskSet::Type()->CanAutoCreateGroup(); }
};
