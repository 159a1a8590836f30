// Procedural textures and cubes: registrations, reading in every block version, the
// target's size and formats by size mode, its allocation and return, and the drawing
// of the contents.
#include "render/eProceduralTexture.h"

#include "core/cBlockReaders.h"
#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBasis.h"
#include "math/mFrustum.h"
#include "math/mOCS.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"

// Draws a material into a render target, over one quad or over the faces of a cube, and binds the
// result as a texture. Both classes keep their state in an eProceduralContent, which reads, sizes,
// allocates and frees for either; the class itself maps its stored size mode to the common Kind
// and draws its geometry. AllocTexture calls Prepare, which obtains a target sized by the
// texture's GetSizeFormat, then selects the target, applies the material's state, draws and
// unselects. Apply binds the target or a default texture, and FreeTexture gives the target back
// unless KeepsTarget says it stays.
cDEFINE_TYPE(eProceduralTexture, eTexture2D, 640, "Procedural Texture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eProceduralCube, eTextureCube, 642, "Procedural Cube", nullptr, nullptr, 4, 0);

namespace {

using Kind = eProceduralContent::Kind;

// Source textures may name each other in a ring; a size asked through more than this
// many of them is 0.
constexpr int kMaxSourceDepth = 8;
// Counts the nested source queries now running and is back at 0 when the outermost returns. Being
// per thread, it keeps queries on different threads from using up each other's depth.
thread_local int s_sourceDepth = 0;

// Old files stored a depth code: 0 none, 1 and 2 the two depth formats.
void ReadOldDepthCode(int code, eRenderSurface::eFormat* format) {
    // Any other code leaves the format as it was; the -1 that Read starts from therefore changes
    // nothing if no code could be read.
    if (code == 0) *format = eRenderSurface::kFormatNone;
    if (code == 1) *format = eRenderSurface::kFormatDepth;
    if (code == 2) *format = eRenderSurface::kFormatDepth2;
}

// What generation sets on the context before a target is drawn: no transform, no
// instance value, unscaled, the texel of a w x h target, opaque white.
void PrepareContext(eDrawContext& dc, int w, int h) {
    dc.SetLocalToWorld(mOCS::Identity());
    dc.SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    // A 256 x 128 target gives 1/256 and 1/128. Both sizes must be above 0 here, which the
    // AllocTexture methods check before calling.
    dc.SetTexelSize(mVec2(1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)));
    dc.SetOpacity(1.0f);
    dc.SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
}

// The corners of each cube face as the face's camera sees them.
constexpr float kCubeFaces[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},      // +X
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},  // -X
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},      // +Y
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},  // -Y
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // +Z
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},  // -Z
};

}  // namespace

// --- What both kinds share -----------------------------------------------------------------------

void eProceduralContent::Read(cReadBlock& block, unsigned int version, bool cube) {
    // The reads follow the stored order, so moving one or changing its version test shifts every
    // field after it. A version 3 texture, for example, holds material, persistent, size mode,
    // shift, source, colour format, depth code and clear colour, and nothing more.
    block.Read(material);
    block.Read(persistent);
    block.Read(sizeMode);
    if (!cube) block.Read(shift);
    block.Read(source);
    block.ReadEnum(colorFormat);
    if (version >= 5) {
        block.ReadEnum(depthFormat);
    } else {
        int code = -1;
        block.Read(code);
        ReadOldDepthCode(code, &depthFormat);
    }
    block.Read(clearColor);
    // Before the size modes had a number for it, one byte asked for the instance output.
    if (version == (cube ? 1u : 2u)) {
        bool instanceOutput = false;
        block.Read(instanceOutput);
        // Replaces the size mode read above. The number depends on the kind, 2 for cubes and 3 for
        // textures; a 2 in a texture would mean the viewport size instead.
        if (instanceOutput)
            sizeMode = cube ? static_cast<int>(eProceduralCube::kSizeInstanceOutput)
                            : static_cast<int>(eProceduralTexture::kSizeInstanceOutput);
    }
    if (version == 4 || version == 5) {
        bool colour = false, depth = false;
        block.Read(colour);
        block.Read(depth);
        // Turns the two stored bytes into the mask that version 6 stores directly: colour alone
        // gives 0x1, both give 0x3. Versions 1 to 3 store neither, so a new object keeps 0 and its
        // target is selected with no clear flags.
        clearFlags = (colour ? eDrawContext::kClearColor : 0u) | (depth ? eDrawContext::kClearDepth : 0u);
    }
    if (version >= 6) block.Read(clearFlags);
}

void eProceduralContent::CopyFrom(const eProceduralContent& other) {
    // The assignment below copies the whole struct, the other's target pointer included. Putting
    // the own pointer back afterwards keeps two contents from freeing one target and this one from
    // losing its own.
    eRenderTarget* own = target;
    *this = other;
    target = own;
}

void eProceduralContent::GetSizeFormat(eDrawContext& dc, Kind kind, int ownWidth, int ownHeight, int* width,
                                       int* height, eRenderSurface::eFormat* colourFormat,
                                       eRenderSurface::eFormat* depthFormat) const {
    int w = 0, h = 0;
    eRenderSurface::eFormat c = eRenderSurface::kFormatNone, d = eRenderSurface::kFormatNone;
    switch (kind) {
        case kOwnSize:
            w = ownWidth;
            h = ownHeight;
            c = colorFormat;
            d = this->depthFormat;
            break;
        case kSourceSize:
        case kSourceSizeOwnFormats:
            if (kind == kSourceSizeOwnFormats) {
                c = colorFormat;
                d = this->depthFormat;
            }
            // In a ring of two textures the calls nest until the counter reaches 8; the ninth call
            // then asks no source, and its 0 x 0 passes back through the others. A missing source
            // answers 0 x 0 as well.
            if (const eTexture* src = source.Get(); src && s_sourceDepth < kMaxSourceDepth) {
                ++s_sourceDepth;
                // With kSourceSizeOwnFormats the null pointers keep the source from overwriting
                // the formats set above.
                src->GetSizeFormat(dc, &w, &h, kind == kSourceSize ? &c : nullptr, kind == kSourceSize ? &d : nullptr);
                --s_sourceDepth;
            }
            break;
        case kViewportSize: {
            // The shift comes from data: beyond 0 to 31 a shift is undefined.
            const int s = shift < 0 ? 0 : shift > 31 ? 31 : shift;
            const eViewport& main = dc.GetMainViewport();
            // A 640 x 480 viewport with a shift of 1 gives 320 x 240. A shift of 10 gives 0 x 0,
            // and AllocTexture then draws nothing.
            w = main.width >> s;
            h = main.height >> s;
            c = colorFormat;
            d = this->depthFormat;
            break;
        }
        case kInstanceOutput:
            // With no instance output set, size and formats stay at 0 and none; a missing surface
            // likewise leaves its format at none.
            if (const eRenderTarget* out = eInstanceTexture::s_pInstanceOutput) {
                w = out->width;
                h = out->height;
                if (const eRenderSurface* s = out->GetSurface(0)) c = s->format;
                if (const eRenderSurface* s = out->GetSurface(eRenderTarget::kDepthSurface)) d = s->format;
            }
            break;
        case kNoSize: break;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (colourFormat) *colourFormat = c;
    if (depthFormat) *depthFormat = d;
}

void eProceduralContent::AllocateRenderTarget(const eTexture& texture, eDrawContext& dc, Kind kind, bool cube) {
    unsigned int flags = 0;
    // The flags add up: a clamped texture with nearest filtering passes 0xC0.
    if (texture.GetWrapMode() != eTexture::kWrapRepeat) flags |= 0x80;
    if (texture.GetFilterMode() == eTexture::kFilterNearest) flags |= 0x40;
    int w = 0, h = 0;
    eRenderSurface::eFormat c = eRenderSurface::kFormatNone, d = eRenderSurface::kFormatNone;
    // Asks the texture and not this content, because the texture supplies its own width and height
    // and translates its size mode.
    texture.GetSizeFormat(dc, &w, &h, &c, &d);
    if (kind == kInstanceOutput) {
        // Borrowed, not allocated. It may be null, in which case Prepare stops.
        target = eInstanceTexture::s_pInstanceOutput;
        return;
    }
    target = eRenderTargetMgr::Allocate(cube ? eRenderSurface::kSurfaceTypeCube : eRenderSurface::kSurfaceType2D, w,
                                        h, flags, c, d);
}

void eProceduralContent::FreeTarget(Kind kind, bool keep) {
    // The borrowed target is dropped without being freed, whatever keep says. The kind must be the
    // one the target was taken under: if the size mode changed in between, a borrowed target would
    // be freed or an owned one dropped without going back.
    if (kind == kInstanceOutput) {
        target = nullptr;
        return;
    }
    if (keep) return;
    eRenderTargetMgr::Free(target);
    target = nullptr;
}

const eMaterial* eProceduralContent::Prepare(const eTexture& texture, eDrawContext& dc, Kind kind, bool cube) {
    if (texture.GetRefCount() == 0) return nullptr;
    const eMaterial* m = material.Get();
    // A persistent texture is drawn once: as long as it has its target, later calls stop here. Any
    // other texture passes and is drawn again.
    if (!m || (persistent && target)) return nullptr;
    // A target still held from an earlier call is reused, not allocated anew.
    if (!target) AllocateRenderTarget(texture, dc, kind, cube);
    if (!target || !m->GetTemplate()) return nullptr;
    return m;
}

namespace {

// Whether FreeTexture keeps the target: a persistent texture's stays for its life.
bool KeepsTarget(const eProceduralContent& c) {
    // A texture without a material keeps its target too, since Prepare would refuse to draw its
    // contents again. The destructors pass false instead of asking here, so even a persistent
    // target goes back when its texture dies.
    return c.persistent || eGetPlatformRequiresPreAllocatedRenderTargets(cGetCurrentPlatform()) || !c.material.Get();
}

// Versions 1 to 6: the parent's block, then the fields.
template <typename ParentRead>
bool ReadProcedural(cFile& file, eProceduralContent& content, bool cube, ParentRead parentRead) {
    cReadBlock block(file);
    const unsigned int version = block.GetVersion();
    // The parent's block lies inside this one, so it is read after the block is opened and only
    // for a known version. The callable hides which parent class that is.
    if (version < 1 || version > 6 || !parentRead()) {
        block.Skip();
        return false;
    }
    content.Read(block, version, cube);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

// Covers the handles the content holds; a handle added to eProceduralContent must be visited here
// too, or callers walking the references would miss it.
void VisitContent(cBase* self, const eProceduralContent& c, unsigned int mask,
                  void (*callback)(cBase*, cBase*, void*), void* user, unsigned int options) {
    cVisitReference(c.material, mask, self, callback, user, options);
    cVisitReference(c.source, mask, self, callback, user, options);
}

}  // namespace

// --- Procedural textures -------------------------------------------------------------------------

eProceduralTexture::eProceduralTexture(cBase* owner) : eTexture2D(owner) {
    m_nStateFlags |= kProcedural;
    m_nWidth = m_nHeight = 128;
}

// Whatever the texture still owns goes back, so that a texture deleted while drawn
// loses no target of the manager's fixed pool.
eProceduralTexture::~eProceduralTexture() { m_content.FreeTarget(GetSizeKind(), false); }

void eProceduralTexture::AssignCopy(const cBase* source) {
    if (const eProceduralTexture* other = dcast<const eProceduralTexture*>(source)) {
        eTexture::AssignCopy(other);
        m_content.CopyFrom(other->m_content);
    }
}

bool eProceduralTexture::Read(cFile& file, cMemPool* pool) {
    return ReadProcedural(file, m_content, false, [&] { return eTexture2D::Read(file, pool); });
}

void eProceduralTexture::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    VisitContent(this, m_content, mask, callback, user, options);
}

eProceduralContent::Kind eProceduralTexture::GetSizeKind() const {
    // The stored numbers are this class's own: 2 is the viewport size here but the instance output
    // in a cube. An unknown number becomes kNoSize, hence 0 x 0 and no drawing.
    switch (m_content.sizeMode) {
        case kSizeOwn: return eProceduralContent::kOwnSize;
        case kSizeSource: return eProceduralContent::kSourceSize;
        case kSizeViewport: return eProceduralContent::kViewportSize;
        case kSizeInstanceOutput: return eProceduralContent::kInstanceOutput;
        case kSizeSourceOwnFormats: return eProceduralContent::kSourceSizeOwnFormats;
        default: return eProceduralContent::kNoSize;
    }
}

void eProceduralTexture::GetSizeFormat(eDrawContext& dc, int* width, int* height,
                                       eRenderSurface::eFormat* colourFormat,
                                       eRenderSurface::eFormat* depthFormat) const {
    m_content.GetSizeFormat(dc, GetSizeKind(), m_nWidth, m_nHeight, width, height, colourFormat, depthFormat);
}

void eProceduralTexture::Apply(eDrawContext& dc, int stage) const {
    // There is no target before the first successful AllocTexture or AllocateRenderTarget, nor
    // after FreeTexture has given it back.
    if (m_content.target)
        m_content.target->Apply(dc, stage, 0, nullptr);
    else
        ApplyDefaultTexture(stage, false, true);
    SetTextureState(stage, m_nWrapMode, m_nFilterMode, kFilterTypeDefault, false, false);
}

void eProceduralTexture::FreeTexture() { m_content.FreeTarget(GetSizeKind(), KeepsTarget(m_content)); }

void eProceduralTexture::AllocateRenderTarget(eDrawContext& dc) {
    m_content.AllocateRenderTarget(*this, dc, GetSizeKind(), false);
}

void eProceduralTexture::AllocTexture(eDrawContext& dc, const eCamera& camera) {
    // Must come first, because it obtains the target selected below. Null also covers a persistent
    // texture that is already drawn.
    const eMaterial* material = m_content.Prepare(*this, dc, GetSizeKind(), false);
    if (!material) return;
    int w = 0, h = 0;
    GetSizeFormat(dc, &w, &h, nullptr, nullptr);
    // A target of no texels has nothing to draw (and no texel size).
    if (w <= 0 || h <= 0) return;

    const eViewport viewport(0, 0, w, h);
    eCamera local(0);
    mFrustum frustum;
    // The view spans w by h units, one for each texel, so the quad's corners can be given in
    // texels.
    frustum.SetOrtho(0.0f, 1.0f, 0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h));
    local.SetFrustum(frustum);
    local.SetCameraToWorld(mOCS::Identity(), false, false);
    local.SetViewport(&viewport, false);
    local.CopyEnvironment(camera);

    // In viewport mode the material's state is built for the camera being rendered; the quad
    // itself is still projected through the local one.
    const eCamera& stateCamera = m_content.sizeMode == kSizeViewport ? camera : local;
    const eDrawContext::eState state(dc, stateCamera, material, material->GetTemplate(),
                                     eDrawContext::GetDefaultRenderPassIndex(), 0, 0, material->GetPixelFormat(),
                                     material->GetLayer(), 7, 0);
    PrepareContext(dc, w, h);

    eRenderTarget* target = m_content.target;
    // Every path from here must reach Unselect, or the target would stay selected.
    target->Select(dc, 0, m_content.clearFlags, m_content.clearColor, 1.0f, 0, &viewport);
    dc.SetOrthoLocalToProjection(local.GetWorldToProjection());
    dc.SetCamera(local);
    dc.SetViewport(&viewport);
    dc.ApplyMaterialState(state);
    dc.ApplyConstantState(state);
    // Follows ApplyMaterialState so that this setting has the last word on blending.
    dc.EnableAlphaBlend(false);

    eVertChunk chunk;
    // If the chunk cannot begin, the quad is left out but the target is still unselected below.
    if (chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor, 0)) {
        // The quad lies in the camera's X-Z plane, moved by the centre-texel offset.
        const float o = eVideo::GetCenterTexelOffset();
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // Each row is x, z and the two texture coordinates. For a 256 x 128 target and an offset
        // of 0.5 the quad runs from (0.5, 0.5) to (256.5, 128.5), while the coordinates still run
        // from 0 to 1.
        const float corners[4][4] = {{o, o, 0, 0}, {fw + o, o, 1, 0}, {fw + o, fh + o, 1, 1}, {o, fh + o, 0, 1}};
        for (const auto& c : corners) {
            chunk.AddPosition(mVec3(c[0], 0.0f, c[1]));
            chunk.AddTexCoord(mVec2(c[2], c[3]));
        }
        chunk.End();
        chunk.Draw(dc);
    }
    target->Unselect(dc, 0, nullptr);
}

// --- Procedural cubes ----------------------------------------------------------------------------

eProceduralCube::eProceduralCube(cBase* owner) : eTextureCube(owner) {
    m_nStateFlags |= kProcedural;
    m_nWidth = m_nHeight = 128;
}

eProceduralCube::~eProceduralCube() { m_content.FreeTarget(GetSizeKind(), false); }

void eProceduralCube::AssignCopy(const cBase* source) {
    if (const eProceduralCube* other = dcast<const eProceduralCube*>(source)) {
        eTexture::AssignCopy(other);
        m_content.CopyFrom(other->m_content);
    }
}

bool eProceduralCube::Read(cFile& file, cMemPool* pool) {
    return ReadProcedural(file, m_content, true, [&] { return eTextureCube::Read(file, pool); });
}

void eProceduralCube::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                      void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    VisitContent(this, m_content, mask, callback, user, options);
}

eProceduralContent::Kind eProceduralCube::GetSizeKind() const {
    // These numbers differ from the texture's from 2 on: 2 is the instance output and 3 the
    // source's size with own formats. There is no viewport mode.
    switch (m_content.sizeMode) {
        case kSizeOwn: return eProceduralContent::kOwnSize;
        case kSizeSource: return eProceduralContent::kSourceSize;
        case kSizeInstanceOutput: return eProceduralContent::kInstanceOutput;
        case kSizeSourceOwnFormats: return eProceduralContent::kSourceSizeOwnFormats;
        default: return eProceduralContent::kNoSize;
    }
}

void eProceduralCube::GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                                    eRenderSurface::eFormat* depthFormat) const {
    // A cube's edge is its width.
    m_content.GetSizeFormat(dc, GetSizeKind(), m_nWidth, m_nWidth, width, height, colourFormat, depthFormat);
}

void eProceduralCube::Apply(eDrawContext& dc, int stage) const {
    SetTextureState(stage, m_nWrapMode, m_nFilterMode, kFilterTypeDefault, false, false);
    if (m_content.target)
        m_content.target->Apply(dc, stage, 0, nullptr);
    else
        ApplyDefaultTexture(stage, true, true);
}

void eProceduralCube::FreeTexture() { m_content.FreeTarget(GetSizeKind(), KeepsTarget(m_content)); }

void eProceduralCube::AllocateRenderTarget(eDrawContext& dc) {
    m_content.AllocateRenderTarget(*this, dc, GetSizeKind(), true);
}

// The caller's camera is not used: the views depend on the face and the edge length alone.
void eProceduralCube::AllocTexture(eDrawContext& dc, const eCamera&) {
    const eMaterial* material = m_content.Prepare(*this, dc, GetSizeKind(), true);
    if (!material) return;
    int s = 0;
    GetSizeFormat(dc, &s, nullptr, nullptr, nullptr);
    // One edge serves as width and height; at 0 the texel size below would divide by zero.
    if (s <= 0) return;

    const eViewport viewport(0, 0, s, s);
    eCamera local(0);
    mFrustum frustum;
    // Each face lies one unit from the cube's centre, and the tangent of 45 degrees is 1, so a
    // 90-degree view from there spans the face's -1 to 1 exactly. That distance of 1 falls between
    // the limits 0.001 and 2.
    frustum.SetFOV(90.0f, 90.0f, 0.001f, 2.0f);
    local.SetFrustum(frustum);
    local.SetViewport(&viewport, false);

    const eDrawContext::eState state(dc, local, material, material->GetTemplate(),
                                     eDrawContext::GetDefaultRenderPassIndex(), 0, 0, material->GetPixelFormat(),
                                     material->GetLayer(), 7, 0);
    PrepareContext(dc, s, s);
    // The faces are seen from inside the cube.
    eDrawContext::eFlipBFCMode flip(dc, !dc.IsFlippedBFCMode());

    eRenderTarget* target = m_content.target;
    for (int face = 5; face >= 0; --face) {
        target->Select(dc, face, m_content.clearFlags, m_content.clearColor, 1.0f, 0, &viewport);
        mBasis basis;
        mVec3 position;
        GetFaceBasis(face, &basis, &position, s);
        local.SetCameraToWorld(mOCS(position, basis), true, false);
        dc.SetCamera(local);
        // Applied again for each face, after the camera has turned; otherwise values that depend
        // on the camera would stay those of the face before.
        dc.ApplyMaterialState(state);
        dc.ApplyConstantState(state);
        eVertChunk chunk;
        // A failure ends the whole loop, with the current face unselected first. Failing at face
        // 3, for example, leaves 5 and 4 drawn and 3 to 0 without their quads.
        if (!chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition, 0)) {
            target->Unselect(dc, face, nullptr);
            return;
        }
        // The table's row must be the same face that Select and GetFaceBasis were given, or the
        // quad would lie outside the view.
        for (const auto& c : kCubeFaces[face]) chunk.AddPosition(mVec3(c[0], c[1], c[2]));
        chunk.End();
        chunk.Draw(dc);
        target->Unselect(dc, face, nullptr);
    }
}
