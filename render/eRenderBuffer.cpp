// Surface descriptions and render buffers: registration, reading and copying.
#include "render/eRenderBuffer.h"

#include "core/cRandom.h"
#include "core/cReadBlock.h"

// Loads, copies and describes the surfaces a renderer draws into and the sets that group them. The
// two types are tied by number, not by pointer: a buffer holds the keys of its colour and depth
// surfaces, and both kinds of object start with a random key that Read or AssignCopy replaces.
// Once a surface is read, Reset settles its format from its kind, and GetRenderSurfaceFlags turns
// kind, format, options and slot into one flag word.
cDEFINE_TYPE(eRenderBufferSurface, cNamed, 1460921744u, "Render Surface", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRenderBuffer, cNamed, 3668687023u, "Render Buffer", nullptr, nullptr, 4, 0);

// --- eRenderBufferSurface ------------------------------------------------------------------------

eRenderBufferSurface::eRenderBufferSurface(cBase* owner) : cNamed(owner), m_nKey(cIRand()) {}

eRenderBufferSurface::~eRenderBufferSurface() {}

void eRenderBufferSurface::AssignCopy(const cBase* source) {
    if (const eRenderBufferSurface* other = dcast<const eRenderBufferSurface*>(source)) {
        cNamed::AssignCopy(source);
        m_nKind = other->m_nKind;
        m_format = other->m_format;
        m_nOption = other->m_nOption;
        m_bOption = other->m_bOption;
        m_nSlot = other->m_nSlot;
        m_nExtraFlags = other->m_nExtraFlags;
        // The copy takes the source's key in place of its own random one, so a lookup by key
        // cannot tell the two apart.
        m_nKey = other->m_nKey;
    }
}

bool eRenderBufferSurface::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nKind);
    block.ReadEnum(m_format);
    block.Read(m_nOption);
    block.Read(m_bOption);
    block.Read(m_nSlot);
    if (version >= 2) block.Read(m_nExtraFlags);
    block.Read(m_nKey);
    if (block.IsDamaged()) return false;
    // Reset must follow the reads, because it overwrites the format just loaded when the kind is
    // the back or depth buffer.
    Reset(pool, false);
    return true;
}

void eRenderBufferSurface::Reset(cMemPool*, bool) {
    if (m_nKind == kKindBackBuffer) m_format = eRenderSurface::kFormatBackBuffer;
    if (m_nKind == kKindDepthBuffer) m_format = eRenderSurface::kFormatDepth;
}

unsigned int eRenderBufferSurface::GetRenderSurfaceFlags() const {
    unsigned int flags = 0xC1;
    if (m_nOption != 0) flags |= 0x4;
    if (m_bOption) flags |= 0x8;
    // Example: a depth-format surface of kind 2 in slot 3 with no options gives 0xC1 | 0x30 |
    // 0x200 = 0x2F1; with kNoSlot it gives 0x2C1.
    if (HasDepthFormat() && m_nSlot != kNoSlot) flags |= 0x30;
    if (m_nKind == kKindBackBuffer) flags |= 0x100;
    if (m_nKind == kKindDepthBuffer) flags |= 0x200;
    return flags;
}

// --- eRenderBuffer -------------------------------------------------------------------------------

eRenderBuffer::eRenderBuffer(cBase* owner) : cNamed(owner), m_nKey(cIRand()) {}

eRenderBuffer::~eRenderBuffer() {}

void eRenderBuffer::AssignCopy(const cBase* source) {
    if (const eRenderBuffer* other = dcast<const eRenderBuffer*>(source)) {
        cNamed::AssignCopy(source);
        for (int i = 0; i < kNumColorKeys; ++i) m_colorKeys[i] = other->m_colorKeys[i];
        m_nDepthKey = other->m_nDepthKey;
        m_nKey = other->m_nKey;
    }
}

bool eRenderBuffer::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(kNumColorKeys, m_colorKeys);
    block.Read(m_nDepthKey);
    block.Read(m_nKey);
    return !block.IsDamaged();
}
