// The input layer's sprites: a cursor drawn at its position a little above the
// screen plane, sized to keep its pixels whatever the virtual resolution, and the
// mouse's default cursor taken from the renderer configuration.
#include <gtest/gtest.h>

#include "core/cManager.h"
#include "math/mOCS.h"
#include "platform/eConfigWii.h"
#include "platform/eInput.h"
#include "platform/eInputMouse.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "platform/eDisplayList.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eSprite.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RecordedQuads.h"
#include "tests/support/RenderStateFixture.h"

namespace {

// A sprite that records how it was asked to draw.
class tCursorSprite : public eSprite {
    // Registers the class with the engine's type system. It pairs with cDEFINE_TYPE below and is
    // what allows the fixture to create the sprite through New() on a pool.
    cDECLARE_TYPE(tCursorSprite)

    explicit tCursorSprite(cBase* owner) : eSprite(owner) {}
    void AssignCopy(const cBase*) override {}
    float GetDisplayRadius() const override { return 0.0f; }
    bool RefsTextures() const override { return false; }
    void RefTextures(eDrawContext&, bool) const override {}
    void GetBorderSize(const mVec2&, mVec2*, mVec2*, mVec2*, mVec2*) const override {}
    void Draw(eDrawContext&, const eCamera&, const mOCS& f, float o, unsigned int fl,
              const eOverrideDrawInfo* i) const override {
        // Draw only records. The count tells "not drawn" apart from "drawn with default values",
        // and the other fields hold the arguments of the latest call.
        ++draws;
        frame = f;
        opacity = o;
        flags = fl;
        // The override is copied rather than its pointer kept, so the test can read it after
        // DrawCursor has returned. Without an override the previous value stays.
        if (i) info = *i;
    }

    // Mutable because Draw is const in the base class and still has to write these records.
    mutable int draws = 0;
    mutable mOCS frame;
    mutable float opacity = 0.0f;
    mutable unsigned int flags = 0;
    mutable eOverrideDrawInfo info;
};

cDEFINE_TYPE(tCursorSprite, eSprite, 0xF0250001u, "Cursor", nullptr, nullptr, 16, 0);

class eCursorTest : public RenderStateFixture {
protected:
    void SetUp() override {
        RenderStateFixture::SetUp();
        // The sprite comes from the fixture's pool and gets its GUID before cManager::Add, since
        // it is registered under that identity.
        sprite = static_cast<tCursorSprite*>(tCursorSprite::New(&pool, nullptr));
        sprite->SetGUID(cGUID(0x7E25C000u, 1));
        ASSERT_TRUE(cManager::Add(sprite));
    }
    void TearDown() override {
        // The sprite has to go while the pool it was made from still exists. The pool is a member,
        // so it outlives TearDown.
        delete sprite;
        eRendererConfig::Uninitialize();
        eInputMouse::Reset();
        saved.Restore();
        RenderStateFixture::TearDown();
    }

    cDynamicMemPool pool{"CursorTest", 1u << 14, cMemAllocator::kTolerateFailure, 1.0f};
    tCursorSprite* sprite = nullptr;
    // The tests write the static video sizes and the widescreen flag directly; TearDown restores
    // them from here so that later tests don't inherit them.
    fixture::SavedVideo saved;
    eDrawContext dc;
    eCamera camera{0};
};

TEST_F(eCursorTest, TheCursorIsDrawnAtItsPositionSizedByTheVirtualToBufferRatio) {
    eConfigWii config(nullptr);
    config.virtualResolution.enabled = true;
    config.virtualResolution.keepAspect = false;
    config.virtualResolution.Set(1280, 720);
    eVideoPlatform::s_nFBWidth = 640;
    eVideoPlatform::s_nFBHeight = 480;
    eVideoPlatform::s_bWidescreen = false;
    sprite->SetSize(mVec2(16.0f, 24.0f));
    // An identity basis keeps the frame's axes on the world's, so the expected position is plain
    // addition.
    const mOCS frame(mVec3(100.0f, 7.0f, 50.0f), mOCS::Identity().basis);

    eInput::DrawCursor(dc, camera, frame, sprite, mVec2(-30.0f, 12.0f));
    ASSERT_EQ(sprite->draws, 1);
    EXPECT_EQ(sprite->flags, eSprite::kDrawOverrideSize);
    EXPECT_FLOAT_EQ(sprite->opacity, 1.0f);
    // The virtual size over the buffer size gives the scale for each axis: 1280 / 640 = 2 makes 16
    // into 32, and 720 / 480 = 1.5 makes 24 into 36.
    EXPECT_FLOAT_EQ(sprite->info.size.x, 16.0f * 2.0f);
    EXPECT_FLOAT_EQ(sprite->info.size.y, 24.0f * 1.5f);
    // The cursor's x is added to the frame's x (100 - 30 = 70) and its y to the frame's z (50 + 12
    // = 62). The frame's y rises by 2, from 7 to 9, which lifts the cursor off the plane.
    EXPECT_FLOAT_EQ(sprite->frame.position.x, 70.0f);
    EXPECT_FLOAT_EQ(sprite->frame.position.y, 9.0f);
    EXPECT_FLOAT_EQ(sprite->frame.position.z, 62.0f);

    // A handle that names nothing draws nothing.
    eInput::DrawCursor(dc, camera, frame, cHandleT<eSprite>(), mVec2(0.0f, 0.0f));
    // The count is still 1 from the first call.
    EXPECT_EQ(sprite->draws, 1);
}

TEST_F(eCursorTest, TheDefaultCursorIsTheRendererConfigurations) {
    // Starts from a set cursor, so that a null result shows it was cleared and not merely left
    // unset.
    eInputMouse::s_state.cursor = sprite;
    eInputMouse::SetDefaultCursor(0);
    EXPECT_EQ(eInputMouse::s_state.cursor.Get(), nullptr);  // no configuration

    eConfigWii engine(nullptr);
    ASSERT_TRUE(eRendererConfig::Initialize());
    eRendererConfig::s_pRendererConfig->m_cursorSprite = sprite;
    eInputMouse::SetDefaultCursor(0);
    EXPECT_EQ(eInputMouse::s_state.cursor.Get(), sprite);
}

TEST_F(eCursorTest, TheDragBoxIsALineListOfItsFourSides) {
    ASSERT_TRUE(eDisplayList::Initialize());
    eMaterialTemplate* t = static_cast<eMaterialTemplate*>(eMaterialTemplate::New(&pool, nullptr));
    t->SetGUID(cGUID(0x7E25C000u, 2));
    ASSERT_TRUE(cManager::Add(t));
    eMaterial* m = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
    m->SetGUID(cGUID(0x7E25C000u, 3));
    ASSERT_TRUE(cManager::Add(m));
    eInputMouse::BeginDrag(0, mVec2(10.0f, 20.0f), eColor(255, 0, 255, 0), cHandleT<eMaterial>(m));
    // The box now spans x from -5 to 10 and y from 20 to 40. The dragged corner lies left of the
    // start, so the corners are not in ascending order.
    eInputMouse::UpdateDrag(0, mVec2(-5.0f, 40.0f));
    // Without a template nothing is drawn.
    eInputMouse::DrawDragBox(0, dc, camera, mOCS::Identity());
    EXPECT_TRUE(fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList).empty());

    // The same drag is drawn again with only the template added, so the template alone accounts
    // for the difference.
    m->m_template = cHandleT<eMaterialTemplate>(t);
    eInputMouse::DrawDragBox(0, dc, camera, mOCS::Identity());
    const auto blocks = fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList);
    ASSERT_EQ(blocks.size(), 1u);
    // The reader groups vertices in fours whatever the primitive, so eight line vertices come back
    // as two groups.
    ASSERT_EQ(blocks[0].size(), 2u);  // eight vertices
    // Each pair of entries is one side, so every corner appears twice: as the end of one side and
    // the start of the next. The last side returns to (10, 20).
    const float expected[8][2] = {{10, 20}, {10, 40}, {10, 40}, {-5, 40}, {-5, 40}, {-5, 20}, {-5, 20}, {10, 20}};
    for (int i = 0; i < 8; ++i) {
        // Maps the running index to group and vertex: i = 5 is vertex 1 of group 1.
        const fixture::RecordedVertex& v = blocks[0][i / 4].v[i % 4];
        EXPECT_FLOAT_EQ(v.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, 0.0f) << i;
        // As with the cursor, the second screen coordinate runs along z, and y stays 0 in an
        // identity frame.
        EXPECT_FLOAT_EQ(v.z, expected[i][1]) << i;
        // The vertices are white although the drag began with another colour, so the vertex data
        // does not carry the drag colour.
        EXPECT_EQ(v.colour, 0xFFFFFFFFu) << i;
    }
    eInputMouse::EndDrag(0);
    // Both objects come from the fixture's pool and must be deleted before it is destroyed. The
    // material goes first because it holds a handle to the template.
    delete m;
    delete t;
    eDisplayList::Uninitialize();
}

}  // namespace
