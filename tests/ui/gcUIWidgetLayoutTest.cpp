// Widget layout from template data: sizes from sprites, canvases and the safe
// frame, borders and scroll boxes, pivots, and anchors to parents and siblings.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "platform/eViewport.h"
#include "tests/ui/UIFixture.h"

namespace uitest {
namespace {

class gcUIWidgetLayoutTest : public UITest {
protected:
    static WidgetData SpriteW(const char* name, int index, float w, float h) {
        WidgetData d = W(ui_id::kSprite, name, index);
        d.size = {w, h};
        return d;
    }
    static void ExpectBox(const gcUIWidgetInstance* w, float minX, float maxX, float minZ, float maxZ) {
        ASSERT_NE(w, nullptr);
        ASSERT_FALSE(w->GetBounds().IsEmpty());
        EXPECT_FLOAT_EQ(w->GetBounds().min.x, minX);
        EXPECT_FLOAT_EQ(w->GetBounds().max.x, maxX);
        EXPECT_FLOAT_EQ(w->GetBounds().min.z, minZ);
        EXPECT_FLOAT_EQ(w->GetBounds().max.z, maxZ);
    }
};

TEST_F(gcUIWidgetLayoutTest, ASpriteWidgetTakesTheSpriteSizeUntilAnAxisIsSet) {
    ObjRef ref;
    Sprite(32, 16, &ref);
    WidgetData s = W(ui_id::kSprite, "s", 1);
    s.sprite = ref;  // size (-4, -4): the sprite's own
    gcUITemplateInstance* i = Build(Root({s}));
    gcUIWidgetInstance* w = Find(i, "s");
    ExpectBox(w, -16, 16, -8, 8);
    // Width set at run time; the height still follows the sprite.
    EXPECT_TRUE(w->SetLocalSize(mVec2(10, 16)));
    EXPECT_TRUE(w->IsLocalSizeModifiedX());
    EXPECT_FALSE(w->IsLocalSizeModifiedY());
    EXPECT_TRUE(w->SetSprite(cHandleT<eSprite>(Sprite(32, 40))));
    i->UpdateSize();
    ExpectBox(w, -5, 5, -20, 20);
    // Both axes set: the height stays 0 whatever the sprite.
    EXPECT_TRUE(w->SetLocalSize(mVec2(10, 0)));
    EXPECT_TRUE(w->SetSprite(cHandleT<eSprite>(Sprite(32, 64))));
    i->UpdateSize();
    ExpectBox(w, -5, 5, 0, 0);
    EXPECT_FALSE(w->SetLocalSize(mVec2(10, 0))) << "unchanged";
}

TEST_F(gcUIWidgetLayoutTest, ABorderGrowsByItsSpriteMargins) {
    ObjRef grid;
    BorderGrid(&grid);
    WidgetData b = W(ui_id::kBorder, "b", 1, {SpriteW("content", 2, 80, 20)});
    b.sprite = grid;
    gcUITemplateInstance* i = Build(Root({b}));
    const mVec3 size = Find(i, "b")->GetSize();
    EXPECT_FLOAT_EQ(size.x, 96.0f);
    EXPECT_FLOAT_EQ(size.z, 36.0f);
    ExpectBox(Find(i, "b"), -48, 48, -18, 18);
}

TEST_F(gcUIWidgetLayoutTest, AGroupSizedByTheSafeFrameSitsOverIt) {
    // The upper half of a 640 x 480 screen with a 90% safe frame: viewport
    // (-320, -120, 640, 240); the screen's safe rectangle (-288, -216, 576, 432)
    // leaves (-288, -216, 576, 216) of it, whose centre lies 12 below the viewport's.
    eConfigBase config(nullptr);
    config.safeFrame.Set(90.0f, 90.0f);
    eConfigBase* savedConfig = eConfigBase::s_pInstance;
    const int savedW = eVideoPlatform::s_nFBWidth, savedH = eVideoPlatform::s_nFBHeight;
    eConfigBase::s_pInstance = &config;
    eVideoPlatform::s_nFBWidth = 640;
    eVideoPlatform::s_nFBHeight = 480;
    gcUI top(nullptr, 0);
    const eViewport upper(0, 0, 640, 240);
    top.SetViewport(&upper);
    ASSERT_FLOAT_EQ(top.GetSafeOffset().y, -12.0f);

    WidgetData safe = W(ui_id::kGroup, "safe", 1);
    safe.canvas = {-1.0f, -1.0f};
    safe.pivotOrigin = 0;
    WidgetData screen = W(ui_id::kGroup, "screen", 2);
    screen.canvas = {-2.0f, 50.0f};
    screen.pivotOrigin = 0;
    gcUIDialogInstance* d = Open(top, Root({safe, screen}));
    ASSERT_NE(d, nullptr);
    ExpectBox(Find(d, "safe"), -288, 288, -120, 96);
    ExpectBox(Find(d, "screen"), -320, 320, -25, 25);
    // Moved to the lower half, the layer marks its dialogs' sizes dirty: the safe
    // rectangle now lies 12 above the viewport's centre.
    const eViewport lower(0, 240, 640, 240);
    top.SetViewport(&lower);
    EXPECT_TRUE(Find(d, "safe")->IsDirtySize());
    d->UpdateSize();
    ExpectBox(Find(d, "safe"), -288, 288, -96, 120);
    top.CloseAllDialogs(true);
    openedIn.erase(std::find(openedIn.begin(), openedIn.end(), &top));

    // Outside a dialog the current layer gives the sizes but no offset; without a
    // layer the screen sources give 0.
    layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
    gcUITemplateInstance* i = Build(Root({safe}));
    ExpectBox(Find(i, "safe"), -288, 288, -216, 216);
    gcUI::s_pCurrent = nullptr;
    Find(i, "safe")->SetDirtySize();
    i->UpdateSize();
    ExpectBox(Find(i, "safe"), 0, 0, 0, 0);
    eConfigBase::s_pInstance = savedConfig;
    eVideoPlatform::s_nFBWidth = savedW;
    eVideoPlatform::s_nFBHeight = savedH;
}

TEST_F(gcUIWidgetLayoutTest, AScrollBoxKeepsItsCanvasWhateverItsChildren) {
    WidgetData wide = SpriteW("wide", 2, 300, 50);
    WidgetData box = W(ui_id::kScrollBox, "box", 1, {wide});
    box.canvas = {100, 50};
    box.pivotOrigin = 0;
    gcUITemplateInstance* i = Build(Root({box}));
    ExpectBox(Find(i, "box"), -50, 50, -25, 25);
    // A group would have taken the children in.
    box.kind = ui_id::kGroup;
    gcUITemplateInstance* g = Build(Root({box}));
    ExpectBox(Find(g, "box"), -150, 150, -25, 25);
}

TEST_F(gcUIWidgetLayoutTest, PivotOriginsPutTheChosenPointAtThePosition) {
    const struct {
        int origin;
        float px, pz;
    } cases[] = {{1, 20, -10}, {5, 0, 0}, {9, -20, 10}, {0, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        WidgetData leaf = SpriteW("leaf", 1, 40, 20);
        leaf.pivotOrigin = static_cast<uint8_t>(c.origin);
        leaf.pivot = {3, 0, 4};
        gcUITemplateInstance* i = Build(Root({leaf}));
        const gcUIWidgetInstance* w = Find(i, "leaf");
        // A leaf with an origin has its stored pivot zeroed at load; origin 0 keeps it.
        EXPECT_FLOAT_EQ(w->m_pivot.x, c.px);
        EXPECT_FLOAT_EQ(w->m_pivot.y, 0.0f);
        EXPECT_FLOAT_EQ(w->m_pivot.z, c.pz);
    }
}

TEST_F(gcUIWidgetLayoutTest, AnchorsPlaceTheChosenEdgeOnTheTargetEdge) {
    // A leaf 20 wide at x -10, its right edge on the parent's right edge (canvas 200).
    WidgetData leaf = SpriteW("leaf", 2, 20, 10);
    leaf.position = {-10, 0, 0};
    leaf.anchors[0] = ui_id::kRootHandle;
    leaf.ownEdges[0] = 2;
    leaf.targetEdges[0] = 2;
    // Own edge 7 counts as coordinate 0: e = 0 - 5, t = 100.
    WidgetData odd = SpriteW("odd", 3, 20, 10);
    odd.position = {5, 0, 0};
    odd.anchors[0] = ui_id::kRootHandle;
    odd.ownEdges[0] = 7;
    odd.targetEdges[0] = 2;
    // Vertical: bottom edge (min) on the parent's centre, box 10 high at z 0.
    WidgetData up = SpriteW("up", 4, 20, 10);
    up.anchors[1] = ui_id::kRootHandle;
    up.ownEdges[1] = 0;
    up.targetEdges[1] = 1;
    gcUITemplateInstance* i = Build(Root({leaf, odd, up}, {200, 50}));
    EXPECT_FLOAT_EQ(Find(i, "leaf")->m_anchorOffset.x, 90.0f);
    EXPECT_FLOAT_EQ(Find(i, "odd")->m_anchorOffset.x, 105.0f);
    EXPECT_FLOAT_EQ(Find(i, "up")->m_anchorOffset.z, 5.0f);
    EXPECT_FLOAT_EQ(Find(i, "up")->m_anchorOffset.x, 0.0f);
}

TEST_F(gcUIWidgetLayoutTest, SiblingChainsResolveWhateverTheRingOrder) {
    // C at 0 (box -10..10); B's left on C's right; A's left on B's right.
    auto make = [](const char* name, int index, int anchor) {
        WidgetData d = SpriteW(name, index, 20, 10);
        if (anchor) d.anchors[0] = Sub(anchor);
        d.ownEdges[0] = 0;
        d.targetEdges[0] = 2;
        return d;
    };
    const WidgetData a = make("A", 1, 2), b = make("B", 2, 3), c = make("C", 3, 0);
    const std::vector<std::vector<WidgetData>> orders = {{a, b, c}, {c, b, a}, {b, a, c}, {a, c, b}};
    for (size_t k = 0; k < orders.size(); ++k) {
        SCOPED_TRACE(k);
        gcUITemplateInstance* i = Build(Root(orders[k]));
        EXPECT_FLOAT_EQ(Find(i, "C")->m_anchorOffset.x, 0.0f);
        EXPECT_FLOAT_EQ(Find(i, "B")->m_anchorOffset.x, 20.0f);
        EXPECT_FLOAT_EQ(Find(i, "A")->m_anchorOffset.x, 40.0f);
        EXPECT_EQ(Find(i, "A")->GetAnchor(0), Find(i, "B"));
    }
}

TEST_F(gcUIWidgetLayoutTest, RunTimeAnchorsRefuseCyclesAndStrangers) {
    WidgetData g = W(ui_id::kGroup, "g", 5, {SpriteW("x", 6, 4, 4)});
    gcUITemplateInstance* i =
        Build(Root({SpriteW("a", 1, 4, 4), SpriteW("b", 2, 4, 4), SpriteW("c", 3, 4, 4), SpriteW("d", 4, 4, 4), g}));
    gcUIWidgetInstance *a = Find(i, "a"), *b = Find(i, "b"), *c = Find(i, "c"), *d = Find(i, "d");
    EXPECT_TRUE(a->CanAnchorTo(nullptr, 0));
    EXPECT_FALSE(a->CanAnchorTo(a, 0));
    EXPECT_TRUE(a->CanAnchorTo(&i->GetRoot(), 0));
    EXPECT_FALSE(a->CanAnchorTo(Find(i, "x"), 0)) << "another parent's child";
    // d -> c -> parent ends: allowed; a chain back to a is refused.
    d->SetAnchor(0, c);
    c->SetAnchor(0, &i->GetRoot());
    EXPECT_TRUE(a->CanAnchorTo(d, 0));
    c->SetAnchor(0, a);
    EXPECT_FALSE(a->CanAnchorTo(d, 0));
    // b -> c -> b loops among the others: the walk ends, refused.
    b->SetAnchor(0, c);
    c->SetAnchor(0, b);
    EXPECT_FALSE(a->CanAnchorTo(b, 0));
    EXPECT_TRUE(a->CanAnchorTo(b, 1)) << "the other axis has no anchors";
}

TEST_F(gcUIWidgetLayoutTest, AnEmptyTargetActsAsAPointAtItsOffset) {
    WidgetData hidden = SpriteW("hidden", 1, 20, 10);
    hidden.flags = 1;  // enabled, not visible: empty bounds, offset 0
    WidgetData b = SpriteW("B", 2, 20, 10);
    b.anchors[0] = Sub(1);
    b.ownEdges[0] = 2;
    b.targetEdges[0] = 2;
    gcUITemplateInstance* i = Build(Root({hidden, b}));
    EXPECT_TRUE(Find(i, "hidden")->GetBounds().IsEmpty());
    EXPECT_FLOAT_EQ(Find(i, "B")->m_anchorOffset.x, 0.0f);
    // The hidden one is left out of its parent's bounds.
    ExpectBox(&i->GetRoot(), -10, 10, -5, 5);
}

TEST_F(gcUIWidgetLayoutTest, ACleanTreeIsNotResizedAndOneChangedLeafIs) {
    WidgetData g = W(ui_id::kGroup, "g", 1, {SpriteW("a", 2, 10, 10), SpriteW("b", 3, 10, 10)});
    g.pivotOrigin = 0;
    gcUITemplateInstance* i = Build(Root({g}));
    gcUIWidgetInstance* a = Find(i, "a");
    EXPECT_EQ(a->GetFlags() & 0x3300u, 0u);
    EXPECT_TRUE(a->SetLocalSize(mVec2(30, 10)));
    EXPECT_TRUE(Find(i, "g")->IsDirtyChildrenSize());
    i->UpdateSize();
    ExpectBox(Find(i, "g"), -15, 15, -5, 5);
    EXPECT_FALSE(Find(i, "g")->IsDirtySize());
}

}  // namespace
}  // namespace uitest
