// Marquees: their record, the window, and the scroll that waits at the start, moves
// left at the data's speed, wraps to the right edge and waits again.
#include <vector>

#include "tests/ui/TextFixture.h"

namespace uitest {
namespace {

class gcUIMarqueeTest : public TextUITest {
protected:
    void SetUp() override {
        TextUITest::SetUp();
        Font(10, 20, &font);
        Style({font}, {1.0f}, {}, &style);
    }
    // A marquee whose window is 100 wide (its minimum; no maximum, which would shrink
    // the text) showing 30 glyphs: 300 units of text.
    gcUIMarqueeInstance* Marquee(uint32_t flags = 0, int32_t speed = 32, uint32_t version = 0,
                                 gcUITemplateInstance** instance = nullptr) {
        WidgetData d = Text(ui_id::kMarquee, "m", 1, style, 40, {100, 0});
        d.marqueeFlags = flags;
        d.speed = speed;
        d.version = version;
        gcUITemplateInstance* i = Build(Root({d}));
        if (instance) *instance = i;
        gcUIMarqueeInstance* m = Only<gcUIMarqueeInstance>(i);
        if (m) {
            m->SetText(L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", -1);
            i->UpdateSize();
        }
        return m;
    }
    // The position after each of `frames` frames of 20 ticks.
    static std::vector<float> Run(gcUIMarqueeInstance* m, int frames) {
        std::vector<float> out;
        for (int f = 0; f < frames; ++f) {
            m->UpdateScroll(cTimeValue(20));
            out.push_back(m->GetScroll());
        }
        return out;
    }

    ObjRef font, style;
    // 32 units a second over a thirtieth of a second.
    static constexpr float kStep = 16.0f / 15.0f;
};

TEST_F(gcUIMarqueeTest, ReadsVersionsOneToThreeAndTakesItsWindow) {
    for (uint32_t v : {1u, 2u, 3u}) {
        gcUITemplateInstance* i = nullptr;
        gcUIMarqueeInstance* m = Marquee(0x1, 50, v, &i);
        ASSERT_NE(m, nullptr) << v;
        EXPECT_EQ(m->GetMarqueeData()->m_nSpeed, 50) << v;
        EXPECT_EQ(m->GetMarqueeData()->m_nMarqueeFlags, 1u) << v;
        EXPECT_FLOAT_EQ(m->GetTextInfo().size.x, 300.0f);
        EXPECT_EQ(m->GetMarqueeSize(), mVec2(100, 20));
        // The bounds are the window, not the text.
        EXPECT_FLOAT_EQ(m->GetSize().x, 100.0f);
        EXPECT_FLOAT_EQ(m->GetSize().z, 20.0f);
    }
    WidgetData d = Text(ui_id::kMarquee, "m", 1, style, 40, {100, 0});
    for (uint32_t v : {0u, 4u}) {
        d.version = v;
        DataFileWriter w;
        fixture::WriteWidgetBlocks(w, d);
        disc.Write("m.bin", w.Finish());
        gcUIMarquee data(nullptr);
        cFile f;
        ASSERT_TRUE(f.Open("m.bin"));
        EXPECT_EQ(data.Read(f, &pool), v == 0) << v;
    }
}

TEST_F(gcUIMarqueeTest, TheLocalSizeIsTheMaximumSize) {
    gcUIMarqueeInstance* m = Marquee();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetLocalSize(), mVec2(0, 0));
    EXPECT_TRUE(m->SetLocalSize(mVec2(120, 30)));
    EXPECT_EQ(m->GetLocalMaxSize(), mVec2(120, 30));
    EXPECT_EQ(m->GetLocalSize(), mVec2(120, 30));
}

TEST_F(gcUIMarqueeTest, WaitsScrollsWrapsAndWaitsAgain) {
    gcUIMarqueeInstance* m = Marquee();
    ASSERT_NE(m, nullptr);
    const std::vector<float> p = Run(m, 450);
    // Still for the pause: 30 frames of 20 ticks make 600, and only more moves it.
    for (int f = 0; f < 30; ++f) ASSERT_EQ(p[f], 0.0f) << f;
    EXPECT_NEAR(p[30], -kStep, 1e-4);
    EXPECT_NEAR(p[31], -2 * kStep, 1e-4);
    // Moving k frames: -k * 16/15; -282 * 16/15 is past -300, so frame 30 + 282 jumps
    // to the window's right edge.
    EXPECT_NEAR(p[310], -281 * kStep, 1e-2);
    EXPECT_FLOAT_EQ(p[311], 100.0f);
    // 94 frames later it crosses 0 (100 - 94 * 16/15 < 0) and waits 30 frames there.
    EXPECT_GT(p[311 + 93], 0.0f);
    const float stop = p[311 + 94];
    EXPECT_NEAR(stop, 100.0f - 94 * kStep, 1e-2);
    EXPECT_LT(stop, 0.0f);
    for (int f = 311 + 95; f < 311 + 125; ++f) EXPECT_EQ(p[f], stop) << f;
    EXPECT_NEAR(p[311 + 125], stop - kStep, 1e-3);
}

TEST_F(gcUIMarqueeTest, WithoutPausingItMovesAtOnce) {
    gcUIMarqueeInstance* m = Marquee(0x1);
    ASSERT_NE(m, nullptr);
    const std::vector<float> p = Run(m, 420);
    EXPECT_NEAR(p[0], -kStep, 1e-4);
    EXPECT_FLOAT_EQ(p[281], 100.0f);
    for (int f = 282; f < 420; ++f) EXPECT_LT(p[f], p[f - 1]) << f;
}

TEST_F(gcUIMarqueeTest, ANegativeSpeedMovesRightWithoutEnd) {
    gcUIMarqueeInstance* m = Marquee(0, -32);
    ASSERT_NE(m, nullptr);
    const std::vector<float> p = Run(m, 1000);
    for (int f = 31; f < 1000; ++f) ASSERT_GT(p[f], p[f - 1]) << f;
    EXPECT_NEAR(p[999], 970 * kStep, 0.5);
}

TEST_F(gcUIMarqueeTest, AFittingTextIsPinnedAndATextChangeStartsOver) {
    gcUITemplateInstance* i = nullptr;
    gcUIMarqueeInstance* m = Marquee(0, 32, 0, &i);
    ASSERT_NE(m, nullptr);
    Run(m, 40);
    EXPECT_LT(m->GetScroll(), 0.0f);
    m->SetText(L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", -1);
    EXPECT_EQ(m->GetScroll(), 0.0f);
    EXPECT_EQ(static_cast<int>(m->GetPauseTimer()), 0);
    m->UpdateScroll(cTimeValue(0));
    EXPECT_EQ(static_cast<int>(m->GetPauseTimer()), 0) << "no time, no step";
    // Ten glyphs fit the window: never scrolled.
    m->SetText(L"AAAAAAAAAA", -1);
    i->UpdateSize();
    m->SetScrollPos(-5.0f);
    Run(m, 100);
    EXPECT_EQ(m->GetScroll(), 0.0f);
    // The appearance pass drives it.
    m->SetText(L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", -1);
    i->UpdateSize();
    for (int f = 0; f < 31; ++f) m->UpdateAppearance(cTimeValue(20), gcEventStackData());
    EXPECT_NEAR(m->GetScroll(), -kStep, 1e-4);
}

}  // namespace
}  // namespace uitest
