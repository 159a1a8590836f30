// Drawing set-ups shared by frame tests.
#include "tests/support/OneBinRenderer.h"

#include "core/cManager.h"
#include "math/eColor.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoPlatform.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"

namespace fixture {

namespace {

// Builds a minimal renderer from registered objects, and fills the screen with one quad. The
// objects get their GUIDs before they are added to the manager, and the renderer's bin then refers
// to the type and pass through handles. The two set-ups share no state.
template <typename T>
T* Registered(cMemPool* pool, uint32_t guidHigh, uint32_t guidLow) {
    T* o = static_cast<T*>(T::New(pool, nullptr));
    o->SetGUID(cGUID(guidHigh, guidLow));
    cManager::Add(o);
    return o;
}

}  // namespace

OneBinRenderer::OneBinRenderer(cMemPool* pool, uint32_t guidHigh) {
    type = Registered<eMaterialType>(pool, guidHigh, 1);
    pass = Registered<eRenderPass>(pool, guidHigh, 2);
    renderer = Registered<eRenderer>(pool, guidHigh, 3);
    eRenderBuffer* buffer = static_cast<eRenderBuffer*>(eRenderBuffer::New(pool, renderer));
    // This key and the bin's output key below must match, since the number 1 is what ties the bin
    // to the buffer.
    buffer->SetKey(1);
    renderer->AddBuffer(buffer);
    eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(pool, renderer));
    bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), 0);
    bin->SetOutputKey(1);
    renderer->AddEntry(bin);
}

OneBinRenderer::~OneBinRenderer() {
    // The renderer goes first because its bin holds handles to the pass and type.
    delete renderer;
    delete pass;
    delete type;
}

void FillScreen(eDrawContext& dc, unsigned int rgb) {
    eVideoPlatform::ResetState();
    eVideoPlatform::SetOrtho();
    eVideoPlatform::SetMaterialColor(eColor(255, 255, 255, 255));
    eVertChunk chunk;
    // When the chunk cannot begin, nothing is drawn and the caller is not told.
    if (!chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0))
        return;
    // The casts keep the low byte of each shift: 0xFF8000 gives red 255, green 128 and blue 0,
    // with 255 passed first.
    const eColor colour(255, static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                        static_cast<unsigned char>(rgb));
    const float corners[4][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    // Each corner supplies all three attributes announced to Begin.
    for (const auto& c : corners) {
        chunk.AddPosition(mVec3(c[0], c[1], c[2]));
        chunk.AddColor(colour.GetABGR());
        chunk.AddTexCoord(mVec2(0, 0));
    }
    chunk.End();
    chunk.Draw(dc);
}

}  // namespace fixture
