// References to sub-objects inside a data object: the 32-bit sub-handle (index and
// salt) and the pair of an owner handle with one, which is what data and scripts store.
#pragma once
#include <concepts>
#include <cstdio>
#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cHandle.h"
#include "core/cReadBlock.h"

class cInStream;
class cMemPool;
class cOutStream;

// The sub-handle word: index in bits 0-15, odd salt in bits 16-30 (exactly 1 for
// clear magic), bit 31 left to its users. A negative or too large index keeps its
// low 16 bits.
unsigned int cMakeSubHandle(int index, bool clearMagic);
// The stream form of a sub-handle word: 32 bits, unsigned, short form
// (core/cStreamSubHandleForms.cpp).
void cWriteSubHandle(cOutStream& out, unsigned int subHandle);
unsigned int cReadSubHandle(cInStream& in);

template <typename S>
class cSubHandleT {
public:
    using Object = S;
    static constexpr unsigned int kIndexMask = 0x0000FFFFu;
    static constexpr unsigned int kSaltMask = 0x7FFF0000u;
    static constexpr unsigned int kClearMagicSalt = 0x00010000u;

    cSubHandleT() = default;
    explicit cSubHandleT(unsigned int value) : m_nHandle(value) {}
    cSubHandleT(const cSubHandleT&) = default;
    cSubHandleT& operator=(const cSubHandleT&) = default;

    bool operator==(const cSubHandleT& o) const { return m_nHandle == o.m_nHandle; }
    bool operator!=(const cSubHandleT& o) const { return m_nHandle != o.m_nHandle; }

    int GetIndex() const { return static_cast<int>(m_nHandle & kIndexMask); }
    unsigned int GetValue() const { return m_nHandle; }
    bool IsNull() const { return m_nHandle == 0; }
    void Empty() { m_nHandle = 0; }

    // The index with a fresh random odd salt, or salt 1 for clear magic.
    void Create(int index, bool clearMagic) { m_nHandle = cMakeSubHandle(index, clearMagic); }
    // Salt 1, index and bit 31 kept. The empty sub-handle stays empty: with a salt
    // it would name entry 0.
    void ClearMagic() { m_nHandle = cSubHandleClearMagic(m_nHandle); }

    // One u32 in data.
    void Read(cReadBlock& block) {
        unsigned int v = 0;
        block.Read(v);
        m_nHandle = v;
    }
    void Write(cOutStream& out) const { cWriteSubHandle(out, m_nHandle); }
    void Read(cInStream& in) { m_nHandle = cReadSubHandle(in); }

private:
    unsigned int m_nHandle = 0;
};
static_assert(sizeof(cSubHandleT<void>) == 4);

// An owner whose sub-handles are salt-free says so with `bool UsesClearMagic() const`;
// pairs read from data for it carry salt 1 whatever the file held.
template <typename O>
concept cClearMagicOwner = requires(const O& o) {
    { o.UsesClearMagic() } -> std::convertible_to<bool>;
};

// The owner's handle and a sub-handle (a cSubHandleT<S>) naming one of its
// sub-objects. The owner answers GetSubObject(H, int) and IsValid(H, int); every
// access goes through the checked handle, so a pair stays safe after either is gone.
template <typename O, typename H>
class cHandlePairT {
public:
    using SubHandle = H;
    using S = typename H::Object;
    // Room a text form needs: an owner name, ".", and a sub-object name or number
    // (a string's name keeps 79 characters).
    static constexpr int kNameSize = cName::kSize + 96;

    cHandlePairT() = default;
    cHandlePairT(const O* owner, SubHandle sub) : m_owner(owner), m_sub(sub) {}
    cHandlePairT(const cHandlePairT&) = default;
    cHandlePairT& operator=(const cHandlePairT&) = default;

    bool operator==(const cHandlePairT& o) const { return m_owner == o.m_owner && m_sub == o.m_sub; }
    bool operator!=(const cHandlePairT& o) const { return !(*this == o); }

    void Empty() {
        m_owner.Empty();
        m_sub.Empty();
    }
    bool IsEmpty() const { return m_owner.IsNull() && m_sub.IsNull(); }

    O* Get() const { return m_owner.Get(); }
    const cHandleT<O>& GetHandle() const { return m_owner; }
    void SetOwner(const O* owner) { m_owner = cHandleT<O>(owner); }
    SubHandle GetSubHandle() const { return m_sub; }
    void SetSubHandle(SubHandle sub) { m_sub = sub; }

    // The sub-object `offset` places after the one the sub-handle names.
    S* GetSubObject(int offset) const {
        O* owner = Get();
        if (!owner || m_sub.IsNull()) return nullptr;
        return owner->GetSubObject(m_sub, offset);
    }
    bool IsValid(int offset) const {
        O* owner = Get();
        return owner && !m_sub.IsNull() && owner->IsValid(m_sub, offset);
    }
    // The index `offset` places on, or -1 when that is not a valid place.
    int GetSubObjectIndex(int offset) const { return IsValid(offset) ? m_sub.GetIndex() + offset : -1; }

    // The owner's reference record (resolved with the pool holding the pair), then
    // the sub-handle as a u32, which is read even when the record is null.
    void Read(cReadBlock& block) { ReadAs(block, O::Type()); }
    // The same read where O is only declared: the caller names O's type record.
    void ReadAs(cReadBlock& block, const cType* ownerType) {
        m_owner.ReadAs(block, ownerType);
        unsigned int v = 0;
        block.Read(v);
        if constexpr (cClearMagicOwner<O>) {
            const O* owner = m_owner.Get();
            if (owner && owner->UsesClearMagic()) v = cSubHandleClearMagic(v);
        }
        m_sub = SubHandle(v);
    }
    // The record for its effects (finding, loading, placeholders) and the u32 dropped.
    static void SkipRead(cReadBlock& block, cMemPool* pool) {
        cHandle::SkipRead(block, pool);
        unsigned int v = 0;
        block.Read(v);
    }
    // The owner handle as its object key, then the sub-handle word.
    void Write(cOutStream& out) const {
        m_owner.Write(out);
        m_sub.Write(out);
    }
    void Read(cInStream& in) {
        m_owner.Read(in);
        m_sub.Read(in);
    }
    // The same where O is only declared.
    void ReadAs(cInStream& in, const cType* ownerType) {
        m_owner.ReadAs(in, ownerType);
        m_sub.Read(in);
    }

    // "Owner.Entry" with the owner flag, "Entry" without; "<any>" or "<none>" for an
    // empty sub-handle, "???" for an invalid one, "<n>" for a value without a
    // sub-object; "<none>" when the owner does not resolve. The buffer holds at
    // least kNameSize bytes.
    char* GetName(char* out, bool any, bool withOwner) const {
        out[0] = '\0';
        O* owner = Get();
        if (withOwner)
            Append(out, m_owner.GetName().Get());
        else if (!owner)
            Append(out, "<none>");
        if (!owner) return out;
        if (withOwner) Append(out, ".");
        if (m_sub.IsNull()) {
            Append(out, any ? "<any>" : "<none>");
            return out;
        }
        if (GetSubObjectIndex(0) < 0) {
            Append(out, "???");
            return out;
        }
        char text[kNameSize];
        if (S* sub = GetSubObject(0))
            sub->GetName(text);
        else
            snprintf(text, sizeof(text), "<%i>", m_sub.GetIndex());
        Append(out, text);
        return out;
    }

private:
    static void Append(char* out, const char* text) {
        const size_t used = strlen(out);
        snprintf(out + used, static_cast<size_t>(kNameSize) - used, "%s", text);
    }

    cHandleT<O> m_owner;
    SubHandle m_sub;
};

// Stored forms inside dynamic arrays: a sub-handle is a u32; a pair at least a null
// record of the oldest versions (4 bytes) and its u32.
template <typename S>
struct cBlockForm<cSubHandleT<S>> : cFixedBlockForm<cSubHandleT<S>, 4> {};
template <typename O, typename H>
struct cBlockForm<cHandlePairT<O, H>> : cFixedBlockForm<cHandlePairT<O, H>, 8> {};
