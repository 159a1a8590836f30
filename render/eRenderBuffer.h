// The parts of a renderer that say which surfaces it draws into: surface
// descriptions, each naming the kind and format of one surface and the slot it
// fills, and render buffers, each naming by key up to four colour surfaces and a
// depth surface that together form one render target.
#pragma once
#include "core/cNamed.h"
#include "render/eRenderTarget.h"

class eRenderBufferSurface : public cNamed {
    cDECLARE_TYPE(eRenderBufferSurface)

    enum eKind : int {
        kKindSurface = 0,
        kKindBackBuffer = 1,
        kKindDepthBuffer = 2,
    };
    // The slot of a surface that fills none.
    static constexpr int kNoSlot = 21;
    static constexpr int kNumSlots = 20;

    explicit eRenderBufferSurface(cBase* owner);
    ~eRenderBufferSurface() override;
    void AssignCopy(const cBase* source) override;

    // Versions 1 and 2: the name block, kind, format, option word, option switch,
    // slot index, from version 2 the extra flags, then the key.
    bool Read(cFile& file, cMemPool* pool) override;
    // The back and depth buffers have their formats whatever the data says.
    void Reset(cMemPool* pool, bool) override;

    bool HasDepthFormat() const { return eRenderSurface::IsDepthFormat(m_format); }
    // 0xC1, plus 0x4 with an option word, 0x8 with the option switch, 0x30 for a
    // depth format that fills a slot, 0x100 for the back buffer and 0x200 for the
    // depth buffer.
    unsigned int GetRenderSurfaceFlags() const;
    // The slot index is one the renderer's table has, or none.
    bool HasValidSlot() const { return (m_nSlot >= 0 && m_nSlot < kNumSlots) || m_nSlot == kNoSlot; }

    int GetKind() const { return m_nKind; }
    eRenderSurface::eFormat GetFormat() const { return m_format; }
    int GetSlot() const { return m_nSlot; }
    unsigned int GetExtraFlags() const { return m_nExtraFlags; }
    unsigned int GetKey() const { return m_nKey; }
    void Set(int kind, eRenderSurface::eFormat format, int slot, unsigned int key) {
        m_nKind = kind;
        m_format = format;
        m_nSlot = slot;
        m_nKey = key;
    }

private:
    int m_nKind = kKindSurface;
    eRenderSurface::eFormat m_format = eRenderSurface::kFormatNone;
    int m_nOption = 0;
    bool m_bOption = false;
    int m_nSlot = kNoSlot;
    unsigned int m_nExtraFlags = 0;
    unsigned int m_nKey;  // a random number at construction
};

// A set of surfaces that form one render target, named by its key.
class eRenderBuffer : public cNamed {
    cDECLARE_TYPE(eRenderBuffer)

    static constexpr int kNumColorKeys = 4;

    explicit eRenderBuffer(cBase* owner);
    ~eRenderBuffer() override;
    void AssignCopy(const cBase* source) override;

    // Version 1: the name block, the four colour keys, the depth key and the key.
    bool Read(cFile& file, cMemPool* pool) override;

    unsigned int GetKey() const { return m_nKey; }
    void SetKey(unsigned int key) { m_nKey = key; }
    unsigned int GetColorKey(int i) const { return i >= 0 && i < kNumColorKeys ? m_colorKeys[i] : 0u; }
    unsigned int GetDepthKey() const { return m_nDepthKey; }
    void SetSurfaceKeys(unsigned int c0, unsigned int depth) {
        m_colorKeys[0] = c0;
        m_nDepthKey = depth;
    }

private:
    unsigned int m_colorKeys[kNumColorKeys] = {};
    unsigned int m_nDepthKey = 0;
    unsigned int m_nKey;  // a random number at construction
};
