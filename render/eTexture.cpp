// Textures: registrations, reading of every kind's own fields, reference counting,
// generation once per view, level names and source file names.
#include "render/eTexture.h"

#include <cmath>

#include "core/cFileSystem.h"
#include "core/cLanguage.h"
#include "core/cReadBlock.h"
#include "core/cBlockReaders.h"
#include "math/mBasis.h"
#include "platform/eConfigBase.h"
#include "render/eDrawContext.h"

// Registers the texture types and implements their loading, copying and lifetime. Each kind's Read
// opens its own block and calls its parent's Read inside it, so the blocks nest from the most
// derived kind down to cObject. Ref and Unref count users, and the last Unref releases the
// texture; GenerateTexture allocates on demand and, for kinds flagged for it, again when the view
// changes. GetSizeFormat reports size and surface formats, from stored fields, the main viewport
// or a shared render target, depending on the kind.
cDEFINE_TYPE(eTexture, cObject, 10, "Texture", "Textures", "txr", 0, cType::kExternal | 0x4u);
cDEFINE_TYPE(eTexture2D, eTexture, 634, "2D Texture", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eTextureCube, eTexture, 635, "Cube Texture", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eTextureMap, eTexture2D, 12, "Texture Map", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eCubeMap, eTextureCube, 644, "Cube Map", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eFrameBufferTexture, eTexture2D, 313, "FrameBuffer Texture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eInstanceTexture, eTexture, 641, "Instance Texture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eInternalTexture, cBase, 749, "Internal Texture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eTextureGroup, cGroup, 11, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eTexture::Type()));

// Shared by all instance textures: each object holds only a selector, and these pointers decide
// what it resolves to at the moment of the call.
eRenderTarget* eInstanceTexture::s_pInstanceInput = nullptr;
eRenderTarget* eInstanceTexture::s_pInstanceOutput = nullptr;
const eViewport* eInstanceTexture::s_pViewport = nullptr;

// --- The root -------------------------------------------------------------------------------------

eTexture::~eTexture() {}

// Copies the description only. The reference count, state flags and generated view belong to each
// object's own lifetime and are not assigned here.
void eTexture::AssignCopy(const cBase* source) {
    if (const eTexture* other = dcast<const eTexture*>(source)) {
        cObject::operator=(*other);
        m_nWrapMode = other->m_nWrapMode;
        m_nFilterMode = other->m_nFilterMode;
        m_nWidth = other->m_nWidth;
        m_nHeight = other->m_nHeight;
    }
}

bool eTexture::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 3 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The two modes go through locals and are stored only after the damage check, so a damaged
    // block leaves the old modes in place.
    char wrap = 0, filter = 0;
    block.Read(wrap);
    block.Read(filter);
    block.Read(m_nWidth);
    block.Read(m_nHeight);
    if (block.IsDamaged()) return false;
    m_nWrapMode = static_cast<signed char>(wrap);
    m_nFilterMode = static_cast<signed char>(filter);
    return true;
}

// True only for the first user, when the count goes from 0 to 1.
bool eTexture::Ref() { return ++m_nRefCount == 1; }

bool eTexture::Ref(eDrawContext&) { return Ref(); }

// True when the last user has gone. Two Refs followed by two Unrefs return true, false, false,
// true. Each Unref must match an earlier Ref, because the release happens only on the step that
// lands exactly on zero.
bool eTexture::Unref() {
    if (--m_nRefCount == 0) ReleaseTexture();
    return m_nRefCount == 0;
}

// Forgets the generated state as well as the memory, so the next GenerateTexture allocates afresh.
// The reference count is untouched, since GenerateTexture also calls this while the texture is
// still in use.
void eTexture::ReleaseTexture() {
    m_pGeneratedView = nullptr;
    m_nStateFlags &= static_cast<unsigned char>(~(kGenerated | kViewRequested));
    FreeTexture();
}

void eTexture::GenerateTexture(eDrawContext& dc, const eCamera& camera) {
    // The view serves only as an identity to compare; it is never dereferenced here.
    const void* view = dc.GetCurrentPrimaryCull();
    if (m_nStateFlags & kGenerated) {
        // Without the per-view flag, one generation lasts until the texture is released.
        if (!(m_nStateFlags & kRegeneratePerView)) return;
        if (m_pGeneratedView == view) return;
        // The old allocation must go before the new one. This also clears the view and the flag,
        // so both are set again below.
        ReleaseTexture();
    }
    // View and flag are recorded before AllocTexture runs, so a nested call for the same texture
    // and view returns at once instead of recursing.
    m_pGeneratedView = view;
    m_nStateFlags |= kGenerated;
    AllocTexture(dc, camera);
}

// --- 2-D and cube textures ------------------------------------------------------------------------

namespace {

// A texture of the back buffer's colour format without depth, of the size given.
void AnswerSizeFormat(int w, int h, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                      eRenderSurface::eFormat* depthFormat) {
    // Callers may pass null for any answer they do not need.
    if (width) *width = w;
    if (height) *height = h;
    if (colourFormat) *colourFormat = eRenderSurface::kFormatBackBuffer;
    if (depthFormat) *depthFormat = eRenderSurface::kFormatNone;
}

// Platform blocks that carry nothing on this console: closed unread when present.
void SkipPlatformBlock(const cReadBlock& outer, cFile& file) {
    // With fewer than four bytes left in the outer block no nested block is opened, so data that
    // ends here is still accepted.
    if (outer.GetBytesLeft() < 4) return;
    cReadBlock platform(file);
    platform.Skip();
}

// A kind whose block holds only its parent's block.
bool ReadWrapped(cFile& file, cMemPool* pool, unsigned int version, eTexture* texture) {
    cReadBlock block(file);
    // The qualified call bypasses virtual dispatch. A plain Read would land in the derived class
    // again, which leads back here without end.
    if (block.GetVersion() != version || !texture->eTexture::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

}  // namespace

bool eTexture2D::Read(cFile& file, cMemPool* pool) { return ReadWrapped(file, pool, 1, this); }

bool eTextureCube::Read(cFile& file, cMemPool* pool) {
    if (!ReadWrapped(file, pool, 1, this)) return false;
    // Cube faces are square, so the width wins over whatever height was stored.
    m_nHeight = m_nWidth;
    return true;
}

// The face index is ignored: every face gets the identity basis at the origin, and either output
// may be null.
void eTextureCube::GetFaceBasis(int, mBasis* basis, mVec3* position, int) {
    if (basis) basis->MakeIdentity();
    if (position) *position = mVec3(0.0f, 0.0f, 0.0f);
}

// --- Texture maps ---------------------------------------------------------------------------------

eTextureMap::~eTextureMap() { PlatformFree(); }

void eTextureMap::AssignCopy(const cBase* source) {
    if (const eTextureMap* other = dcast<const eTextureMap*>(source)) {
        eTexture::AssignCopy(other);
        m_nFormat = other->m_nFormat;
        m_bMipMapped = other->m_bMipMapped;
        m_bLevelNamesInUse = other->m_bLevelNamesInUse;
        m_bFurtherFlag = other->m_bFurtherFlag;
    }
}

bool eTextureMap::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    const unsigned int version = block.GetVersion();
    if (version < 4 || version > 7 || !eTexture2D::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Kept as an int until the range check below, so that only a known format is converted to
    // eFormat.
    int format = 0;
    block.Read(format);
    // This flag sits between the format and the mip flag, so the version tests must follow the
    // order of the fields in the data.
    if (version >= 7) block.Read(m_bFurtherFlag);
    block.Read(m_bMipMapped);
    if (version >= 6) {
        block.Read(m_bLevelNamesInUse);
        block.Read(m_levelNames);
    }
    // Old data had no alpha-image format: its format 3 is today's 1, always mip-mapped.
    if (version == 4) {
        m_bMipMapped = true;
        if (format == kFormatColourAlpha) format = kFormatCompressedWithAlphaImage;
    }
    // Checked before PlatformFree, so a block rejected here leaves the platform data already held
    // in place.
    if (block.IsDamaged() || format < 0 || format >= kNumFormats) {
        block.Skip();
        return false;
    }
    m_nFormat = static_cast<eFormat>(format);
    // Reading into an object that was loaded before would otherwise keep the earlier platform
    // data.
    PlatformFree();
    bool ok;
    {
        // The inner braces end the suspension as soon as PlatformRead returns, before the failure
        // handling and Reset.
        cMemBlockSuspend suspend(pool);
        ok = PlatformRead(block, pool);
    }
    if (!ok) {
        // Drops whatever a failed read had already set up, so no half-loaded platform data
        // remains.
        PlatformFree();
        block.Skip();
        return false;
    }
    // Runs last because it depends on the size, the mip flag and the level names read above.
    Reset(pool, false);
    return !block.IsDamaged();
}

void eTextureMap::Reset(cMemPool*, bool) {
    // Level names need both mip levels and a name for the texture itself; without either, the list
    // is emptied and the flag cleared.
    if (!m_bMipMapped || GetNameRef().IsEmpty()) m_bLevelNamesInUse = false;
    if (!m_bLevelNamesInUse) {
        m_levelNames.RemoveAll();
        return;
    }
    // floor(log2(size)) - 1 from the float's exponent; below 4 texels there are none.
    const int size = m_nWidth > m_nHeight ? m_nWidth : m_nHeight;
    int exponent = 0;
    // frexp returns a fraction from 0.5 up to 1, which makes the exponent one more than
    // floor(log2(size)). A side of 256 gives 9 and so 7 names, 4 gives 3 and one name, 3 gives 2
    // and none.
    std::frexp(static_cast<float>(size > 0 ? size : 1), &exponent);
    const int count = exponent - 2;
    if (count <= 0)
        m_levelNames.RemoveAll();
    else
        m_levelNames.SetSize(count, cName());
}

namespace {

// "<format>s/[language/][platform/][generation/]<name>.<format>".
void AddSourceFile(const cObject& object, const char* name, cVector<cFilename>& files) {
    const char* format = eConfigBase::GetImageFileFormatName();
    char path[cFilename::kSize];
    // snprintf returns the length it wanted to write, so n can pass the end of the buffer. Each
    // later append tests n first; otherwise sizeof path - n would wrap to a huge size.
    int n = snprintf(path, sizeof path, "%ss/", format);
    auto folder = [&](const char* text) {
        if (text && n < static_cast<int>(sizeof path)) n += snprintf(path + n, sizeof path - n, "%s/", text);
    };
    // The folders come in a fixed order and only when they apply. With format "png", a language
    // folder "en" and the name "wall", the path is "pngs/en/wall.png".
    if (object.IsLanguageSpecific()) folder(cLanguage::GetLanguageShortName(cLanguage::s_textLanguage));
    if (object.IsPlatformSpecific()) folder(cGetPlatformName(cGetCurrentPlatform()));
    if (object.IsGenerationSpecific()) folder(cGetGenerationName(cGetCurrentGeneration()));
    if (n < static_cast<int>(sizeof path)) snprintf(path + n, sizeof path - n, "%s.%s", name, format);
    // The path goes in as an argument, not as the format string, so a percent sign in a name stays
    // literal.
    files.Add(cFilename("%s", path));
}

}  // namespace

void eTextureMap::GetExternalDependencies(cVector<cFilename>& files) const {
    // A texture without a name has no source file, and its level names are not looked at either.
    if (GetNameRef().IsEmpty()) return;
    // Level images share the main texture's language, platform and generation folders, because the
    // same object is passed for them.
    AddSourceFile(*this, GetNameRef().Get(), files);
    for (int i = 0; i < m_levelNames.GetSize(); ++i)
        if (!m_levelNames[i].IsEmpty()) AddSourceFile(*this, m_levelNames[i].Get(), files);
}

void eTextureMap::GetSizeFormat(eDrawContext&, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                                eRenderSurface::eFormat* depthFormat) const {
    // The answer is the back buffer's colour format; the stored m_nFormat plays no part.
    AnswerSizeFormat(m_nWidth, m_nHeight, width, height, colourFormat, depthFormat);
}

// --- Cube maps ------------------------------------------------------------------------------------

void eCubeMap::AssignCopy(const cBase* source) {
    if (const eCubeMap* other = dcast<const eCubeMap*>(source)) {
        eTexture::AssignCopy(other);
        m_nFormat = other->m_nFormat;
        m_bMipMapped = other->m_bMipMapped;
    }
}

bool eCubeMap::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 1 || !eTextureCube::Read(file, pool)) {
        block.Skip();
        return false;
    }
    int format = 0;
    block.Read(format);
    block.Read(m_bMipMapped);
    if (block.IsDamaged()) return false;
    m_nFormat = static_cast<eFormat>(format);
    // The platform block carries nothing here.
    SkipPlatformBlock(block, file);
    return !block.IsDamaged();
}

void eCubeMap::GetExternalDependencies(cVector<cFilename>& files) const {
    if (!GetNameRef().IsEmpty()) AddSourceFile(*this, GetNameRef().Get(), files);
}

void eCubeMap::GetSizeFormat(eDrawContext&, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                             eRenderSurface::eFormat* depthFormat) const {
    AnswerSizeFormat(m_nWidth, m_nHeight, width, height, colourFormat, depthFormat);
}

// --- Frame-buffer textures ------------------------------------------------------------------------

eFrameBufferTexture::eFrameBufferTexture(cBase* owner) : eTexture2D(owner) {
    // The per-view flag makes GenerateTexture release and allocate again whenever the current view
    // differs from the last one.
    m_nStateFlags |= kProcedural | kRegeneratePerView;
}

void eFrameBufferTexture::AssignCopy(const cBase* source) {
    if (const eFrameBufferTexture* other = dcast<const eFrameBufferTexture*>(source)) {
        eTexture::AssignCopy(other);
        m_pRenderTarget = other->m_pRenderTarget;
    }
}

bool eFrameBufferTexture::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 4 || !eTexture2D::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eFrameBufferTexture::GetSizeFormat(eDrawContext& dc, int* width, int* height,
                                        eRenderSurface::eFormat* colourFormat,
                                        eRenderSurface::eFormat* depthFormat) const {
    // The size follows the main viewport at the time of the call, not the width and height read
    // from the data.
    const eViewport& main = dc.GetMainViewport();
    AnswerSizeFormat(main.width, main.height, width, height, colourFormat, depthFormat);
}

// --- Instance textures ----------------------------------------------------------------------------

eInstanceTexture::eInstanceTexture(cBase* owner) : eTexture(owner) { m_nStateFlags |= kProcedural; }

void eInstanceTexture::AssignCopy(const cBase* source) {
    if (const eInstanceTexture* other = dcast<const eInstanceTexture*>(source)) {
        eTexture::AssignCopy(other);
        m_nSelector = other->m_nSelector;
    }
}

bool eInstanceTexture::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 1 || !eTexture::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nSelector);
    return !block.IsDamaged();
}

void eInstanceTexture::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    // The render targets are class-wide pointers, not references held by this object, so only
    // those of cObject are reported.
    cObject::VisitReferences(mask, from, callback, user, options);
}

eRenderTarget* eInstanceTexture::GetSelectedTarget() const {
    // A selector other than 0 or 1 gives null, as does a target that has not been set.
    if (m_nSelector == 0) return s_pInstanceInput;
    if (m_nSelector == 1) return s_pInstanceOutput;
    return nullptr;
}

void eInstanceTexture::GetSizeFormat(eDrawContext&, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                                     eRenderSurface::eFormat* depthFormat) const {
    const eRenderTarget* target = GetSelectedTarget();
    // Everything is read from the bound target, so the answer changes with it. No target gives a
    // size of 0 by 0 and no formats; a target without a colour or depth surface reports none for
    // that one.
    const eRenderSurface* colour = target ? target->GetSurface(0) : nullptr;
    const eRenderSurface* depth = target ? target->GetSurface(eRenderTarget::kDepthSurface) : nullptr;
    if (width) *width = target ? target->width : 0;
    if (height) *height = target ? target->height : 0;
    if (colourFormat) *colourFormat = colour ? colour->format : eRenderSurface::kFormatNone;
    if (depthFormat) *depthFormat = depth ? depth->format : eRenderSurface::kFormatNone;
}

// Only the pointers are kept, so target and viewport must stay alive until they are replaced. The
// viewport is shared with SetInstanceOutput: whichever setter ran last decides it, even with null.
void eInstanceTexture::SetInstanceInput(eRenderTarget* target, const eViewport* viewport) {
    s_pInstanceInput = target;
    s_pViewport = viewport;
}

void eInstanceTexture::SetInstanceOutput(eRenderTarget* target, const eViewport* viewport) {
    s_pInstanceOutput = target;
    s_pViewport = viewport;
}

// --- Internal textures ----------------------------------------------------------------------------

void eInternalTexture::AssignCopy(const cBase* source) {
    if (const eInternalTexture* other = dcast<const eInternalTexture*>(source)) {
        m_nWidth = other->m_nWidth;
        m_nHeight = other->m_nHeight;
        m_nFormat = other->m_nFormat;
        m_nCount = other->m_nCount;
    }
}

bool eInternalTexture::Read(cFile& file, cMemPool*) {
    cReadBlock block(file);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2) {
        block.Skip();
        return false;
    }
    int format = 0;
    block.Read(m_nWidth);
    block.Read(m_nHeight);
    block.Read(format);
    // Version 1 has no count, so m_nCount keeps the value it had.
    if (version >= 2) block.Read(m_nCount);
    if (block.IsDamaged()) return false;
    m_nFormat = static_cast<eTexture::eFormat>(format);
    // The platform block follows the fields inside the same outer block, so it can be stepped over
    // only after all of them are read.
    SkipPlatformBlock(block, file);
    return !block.IsDamaged();
}
