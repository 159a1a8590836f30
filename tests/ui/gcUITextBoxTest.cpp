// Text boxes: their record, the reset that gives them their buffers and colours,
// measuring with the style's fonts (first fit, shrink, uniform scale), the colour of
// each state, the setters' refusals and the stream form with damaged counts.
#include <cstring>
#include <vector>

#include "core/cStream.h"
#include "tests/ui/TextFixture.h"

namespace uitest {
namespace {

// Checks how a text widget turns its data record into a measured, coloured box. A test typically
// fills a WidgetData, builds a template instance from it and takes its one box; setters then
// change the box, UpdateSize measures it, and the getters show the outcome. Measured values are
// only current after UpdateSize, and the draw state follows with UpdateState. The fixture shares
// one font and a five-colour style, and holds the data objects read from raw blocks until
// teardown. Other tests skip the building and feed damaged blocks or hand-written streams straight
// to the readers.
class gcUITextBoxTest : public TextUITest {
protected:
    // The data record's blocks read into a fresh object of the kind.
    template <typename T>
    bool ReadData(const std::vector<uint8_t>& bytes, T** out = nullptr) {
        // The counter gives each read a file of its own, so a test can read many damaged blocks
        // without meeting an earlier one's bytes.
        const std::string name = "w" + std::to_string(files++) + ".bin";
        disc.Write(name, bytes);
        auto* d = static_cast<T*>(T::New(&pool, nullptr));
        // Listed before the read, so an object whose read fails is still deleted in TearDown. The
        // pointer handed out is borrowed and lasts until then.
        datas.push_back(d);
        if (out) *out = d;
        cFile f;
        return f.Open(name.c_str()) && d->Read(f, &pool);
    }
    static std::vector<uint8_t> Bytes(const WidgetData& d) {
        DataFileWriter w;
        fixture::WriteWidgetBlocks(w, d);
        return w.Finish();
    }
    void TearDown() override {
        // These go before the base teardown because they were created with a pool this class does
        // not own.
        for (cBase* d : datas) delete d;
        TextUITest::TearDown();
    }
    // One glyph 10 x 20 for every character.
    void SetUp() override {
        TextUITest::SetUp();
        Font(10, 20, &font);
        // Slots 0 to 4 are red, green, blue, yellow and black. The font has to exist first, since
        // the style refers to it.
        Style({font}, {1.0f}, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF000000u}, &style);
    }

    ObjRef font, style;
    std::vector<cBase*> datas;
};

TEST_F(gcUITextBoxTest, ReadsItsRecordAndResetsFromIt) {
    WidgetData d = Text(ui_id::kTextBox, "t", 1, style, 8, {30, 40}, {300, 400});
    d.textFlags = 0x1;
    // paramCount sizes the numeric parameters, while the number of entries in paramLengths sizes
    // the parameter strings; that both come to 2 here is independent.
    d.paramCount = 2;
    d.paramLengths = {4, 6};
    ObjRef sprite;
    Sprite(8, 8, &sprite);
    d.textSprites = {sprite};
    d.overflow = 2;
    gcUITemplateInstance* i = Build(Root({d}));
    gcUITextBoxInstance* box = Only(i);
    ASSERT_NE(box, nullptr);
    const gcUITextBox* data = box->GetTextBoxData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsEllipsis());
    EXPECT_FALSE(data->IsWordBreak());
    EXPECT_TRUE(box->IsPassword());
    EXPECT_EQ(box->GetBufferLength(), 8);
    EXPECT_EQ(box->GetNumTextParams(), 2);
    EXPECT_EQ(box->GetNumParamStrings(), 2);
    EXPECT_EQ(box->GetNumTextSprites(), 1);
    EXPECT_EQ(box->GetLocalSize(), mVec2(30, 40));
    EXPECT_EQ(box->GetLocalMaxSize(), mVec2(300, 400));
    // The style's colours, alpha first in the record.
    EXPECT_EQ(box->GetTextColor(0).r, 255);
    EXPECT_EQ(box->GetTextColor(1).g, 255);
    // Yellow tells the channel order apart: with red and blue swapped, slot 3 would read as red 0
    // and blue 255.
    EXPECT_EQ(box->GetTextColor(3).r, 255);
    EXPECT_EQ(box->GetTextColor(3).g, 255);
    EXPECT_EQ(box->GetTextColor(3).b, 0);
}

TEST_F(gcUITextBoxTest, AnUnresolvedStyleLeavesWhiteAndMeasuresNothing) {
    gcUITemplateInstance* i = Build(Root({Text(ui_id::kTextBox, "t", 1, ObjRef{}, 8, {30, 40})}));
    gcUITextBoxInstance* box = Only(i);
    ASSERT_NE(box, nullptr);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(box->GetTextColor(c).GetABGR(), 0xFFFFFFFFu) << c;
    // Real text is set so that the zero size below comes from the missing style and not from an
    // empty string.
    box->SetText(L"AAAA", -1);
    i->UpdateSize();
    EXPECT_EQ(box->GetTextInfo().size, mVec2(0, 0));
    EXPECT_FLOAT_EQ(box->GetSize().x, 30.0f) << "its minimum size";
    // Height is the z component of the box's size, whereas the record and the text info keep it as
    // the second of two values.
    EXPECT_FLOAT_EQ(box->GetSize().z, 40.0f);
}

TEST_F(gcUITextBoxTest, BlocksOfOtherVersionsAndDamagedBlocksFail) {
    WidgetData d = Text(ui_id::kTextBox, "t", 1, style, 8);
    d.paramLengths = {4, 6};
    EXPECT_TRUE(ReadData<gcUITextBox>(Bytes(d)));
    for (uint32_t v : {2u, 4u}) {
        d.version = v;
        EXPECT_FALSE(ReadData<gcUITextBox>(Bytes(d))) << v;
    }
    // Without this the record would keep the refused version 4, and the reads below would fail for
    // that whatever their lengths.
    d.version = 0;
    // A parameter buffer no text buffer could be is refused, as is a negative one.
    for (int32_t bad : {-1, 0x10000, 0x7FFFFFFF}) {
        // The bad length follows a good one, so the empty array expected afterwards shows that the
        // 4 already read is not kept either.
        d.paramLengths = {4, bad};
        gcUITextBox* t = nullptr;
        EXPECT_FALSE(ReadData<gcUITextBox>(Bytes(d), &t)) << bad;
        EXPECT_EQ(t->m_paramLengths.GetSize(), 0) << bad;
    }
    d.paramLengths = {4, 6};
    // The cuts advance by 3 bytes, so they fall inside fields as well as between them, and the
    // longest still lacks at least five bytes.
    const std::vector<uint8_t> whole = Bytes(d);
    // The frame's header takes the first bytes; every cut inside the block fails.
    for (size_t cut = 0; cut + 4 < whole.size(); cut += 3)
        EXPECT_FALSE(ReadData<gcUITextBox>(std::vector<uint8_t>(whole.begin(), whole.begin() + cut))) << cut;
    // Flipped bits anywhere read or fail, never overrun (the sanitizer run watches).
    for (size_t bit = 0; bit < whole.size() * 8; bit += 7) {
        std::vector<uint8_t> flipped = whole;
        // Steps of 7 reach every bit position within a byte in turn: bit 14, for example, is byte
        // 1 with mask 0x40. The result is ignored because a flip in a plain value still reads.
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ReadData<gcUITextBox>(flipped);
    }
}

TEST_F(gcUITextBoxTest, TheStylesFontsAreTriedInOrderUntilOneFits) {
    ObjRef wide, narrow, twoFonts;
    Font(30, 20, &wide);
    Font(10, 20, &narrow);
    Style({wide, narrow}, {1.0f, 1.0f}, {}, &twoFonts);
    // A zero in the maximum leaves that axis unlimited, so only the width of 100 decides here.
    gcUITemplateInstance* i = Build(Root({Text(ui_id::kTextBox, "t", 1, twoFonts, 8, {0, 0}, {100, 0})}));
    gcUITextBoxInstance* box = Only(i);
    ASSERT_NE(box, nullptr);
    box->SetText(L"AAAA", -1);
    i->UpdateSize();
    // 4 x 30 = 120 does not fit 100; 4 x 10 does.
    EXPECT_EQ(box->GetFontIndex(), 1);
    EXPECT_FLOAT_EQ(box->GetTextInfo().size.x, 40.0f);
    EXPECT_EQ(box->GetTextScale(), mVec2(1, 1));
    // The draw state is a copy, so it must be taken after UpdateSize has chosen the font.
    i->UpdateState();
    EXPECT_EQ(box->GetTextDrawState().fontIndex, 1) << "drawing uses the font that fit";
    // Neither fits: the last one tried stays.
    box->SetText(L"AAAAAAAAAAAAAAA", -1);
    // Seven glyphs are all a buffer of 8 holds beside the terminator: 210 wide in the first font,
    // 70 in the second.
    box->SetText(L"AAAAAAA", -1);
    // Under the old maximum of 100 the 70 would have fit; under 50 neither font does.
    box->SetTextSizeMax(mVec2(50, 0));
    i->UpdateSize();
    EXPECT_EQ(box->GetFontIndex(), 1);
}

TEST_F(gcUITextBoxTest, ScalesShrinkTheTextIntoTheMaximumSize) {
    ObjRef tall, tallStyle;
    Font(10, 40, &tall);
    Style({tall}, {1.0f}, {}, &tallStyle);
    // Mode 0 squeezes the text, mode 1 breaks it into lines and mode 2 keeps one line within the
    // width. Uniform scaling applies the smaller factor to both axes: 100 / 200 = 0.5 also turns
    // the height of 20 into 10.
    const struct {
        uint8_t overflow;
        bool uniform;
        bool tallFont;
        std::array<float, 2> max;
        float scaleX, scaleY;
        float width, height;  // negative: only at most the maximum
    } cases[] = {
        // 20 glyphs: 200 x 20 at scale 1.
        {0, false, false, {100, 0}, 0.5f, 1.0f, 100, 20},
        {0, true, false, {100, 0}, 0.5f, 0.5f, 100, 10},
        {1, false, false, {100, 0}, 1.0f, 1.0f, -1, 40},
        {2, false, false, {100, 0}, 1.0f, 1.0f, -1, 20},
        // 200 x 40, at most 20 high: any mode halves the height only.
        {0, false, true, {0, 20}, 1.0f, 0.5f, 200, 20},
        {1, false, true, {0, 20}, 1.0f, 0.5f, 200, 20},
        {2, false, true, {0, 20}, 1.0f, 0.5f, 200, 20},
        {0, true, true, {0, 20}, 0.5f, 0.5f, 100, 20},
    };
    int index = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        WidgetData d = Text(ui_id::kTextBox, "t", 1, c.tallFont ? tallStyle : style, 32, {0, 0}, c.max);
        d.overflow = c.overflow;
        d.textFlags = c.uniform ? 0x2 : 0;
        gcUITemplateInstance* i = Build(Root({d}));
        gcUITextBoxInstance* box = Only(i);
        ASSERT_NE(box, nullptr);
        // The space after ten letters is where mode 1 breaks: lines of 100 and 90 fit the width of
        // 100, and two lines of 20 give the height of 40.
        box->SetText(L"AAAAAAAAAA AAAAAAAAA", -1);
        i->UpdateSize();
        EXPECT_FLOAT_EQ(box->GetTextScale().x, c.scaleX);
        EXPECT_FLOAT_EQ(box->GetTextScale().y, c.scaleY);
        if (c.width >= 0)
            EXPECT_FLOAT_EQ(box->GetTextInfo().size.x, c.width);
        else
            EXPECT_LE(box->GetTextInfo().size.x, 100.0f);
        EXPECT_FLOAT_EQ(box->GetTextInfo().size.y, c.height);
        // The minimum size is zero, so nothing but the text decides the box.
        EXPECT_FLOAT_EQ(box->GetSize().x, box->GetTextInfo().size.x);
        ++index;
    }
}

TEST_F(gcUITextBoxTest, TheBoxIsTheLargerOfItsMinimumAndItsText) {
    // The text measures 100 x 20 against a minimum of 150 x 10, so the width comes from the
    // minimum and the height from the text: each axis is compared by itself.
    gcUITemplateInstance* i = Build(Root({Text(ui_id::kTextBox, "t", 1, style, 16, {150, 10})}));
    gcUITextBoxInstance* box = Only(i);
    ASSERT_NE(box, nullptr);
    box->SetText(L"AAAAAAAAAA", -1);
    i->UpdateSize();
    EXPECT_FLOAT_EQ(box->GetSize().x, 150.0f);
    EXPECT_FLOAT_EQ(box->GetSize().z, 20.0f);
    // The box is centred on its origin: half of 150 to the left, half of 20 upwards.
    EXPECT_FLOAT_EQ(box->GetBounds().min.x, -75.0f);
    EXPECT_FLOAT_EQ(box->GetBounds().max.z, 10.0f);
}

TEST_F(gcUITextBoxTest, TheDrawColourFollowsTheState) {
    using F = gcUIWidgetInstance::gcFlags;
    // Without kEnabled the slot is 1 whatever else is set; once enabled, focus wins over the
    // mouse, and the mouse over the plain slot 0.
    const struct {
        unsigned int flags;
        int slot;
    } cases[] = {
        {0, 1},
        {F::kFocused | F::kMouseOver, 1},
        {F::kEnabled, 0},
        {F::kEnabled | F::kMouseOver, 2},
        {F::kEnabled | F::kFocused | F::kMouseOver, 3},
        {F::kEnabled | F::kFocused, 3},
    };
    gcUITextBoxInstance::gcDrawState s;
    // Each colour carries its own slot number in red, so the red returned names the slot chosen.
    for (int k = 0; k < 5; ++k) s.colors[k] = eColor(255, static_cast<unsigned char>(k), 0, 0);
    for (const auto& c : cases) EXPECT_EQ(s.GetCurTextColor(c.flags).r, c.slot) << std::hex << c.flags;
}

TEST_F(gcUITextBoxTest, SettersRefuseWhatIsOutOfRangeOrUnchanged) {
    WidgetData d = Text(ui_id::kTextBox, "t", 1, style, 8);
    d.paramCount = 2;
    ObjRef sprite;
    eSprite* s = Sprite(8, 8, &sprite);
    // An empty reference still makes a slot, so index 0 can be set and index 1 is out of range.
    d.textSprites = {ObjRef{}};
    gcUITemplateInstance* i = Build(Root({d}));
    gcUITextBoxInstance* box = Only(i);
    ASSERT_NE(box, nullptr);
    // Only the five colour slots exist.
    const eColor red(255, 255, 0, 0);
    EXPECT_FALSE(box->SetTextColor(static_cast<eFontStyle::eFontColor>(5), red));
    EXPECT_FALSE(box->SetTextColor(static_cast<eFontStyle::eFontColor>(-1), red));
    EXPECT_FALSE(box->SetTextColor(eFontStyle::kColorNormal, box->GetTextColor(0)));
    EXPECT_TRUE(box->SetTextColor(eFontStyle::kColorShadow, red));
    EXPECT_EQ(box->GetTextColor(4).GetABGR(), red.GetABGR());

    EXPECT_FALSE(box->SetTextParam(2, 1.0f));
    EXPECT_FALSE(box->SetTextParam(-1, 1.0f));
    // Parameters start at zero, so writing zero changes nothing and is refused.
    EXPECT_FALSE(box->SetTextParam(1, 0.0f));
    // Measured first, so that the dirty size seen after the next setter is that setter's doing.
    i->UpdateSize();
    EXPECT_TRUE(box->SetTextParam(1, 2.5f));
    EXPECT_TRUE(box->IsDirtySize());

    EXPECT_FALSE(box->SetTextSprite(1, cHandleT<eSprite>(s)));
    EXPECT_TRUE(box->SetTextSprite(0, cHandleT<eSprite>(s)));
    EXPECT_FALSE(box->SetTextSprite(0, cHandleT<eSprite>(s)));

    EXPECT_FALSE(box->SetFontStyle(box->GetFontStyle()));
    ObjRef other;
    eFontStyle* plain = Style({font}, {1.0f}, {0xFF102030u}, &other);
    EXPECT_TRUE(box->SetFontStyle(cHandleT<eFontStyle>(plain)));
    EXPECT_EQ(box->GetTextColor(0).b, 0x30) << "the style's colours come with it";

    EXPECT_FALSE(box->SetTextSizeMin(mVec2(0, 0)));
    EXPECT_TRUE(box->SetTextSizeMin(mVec2(5, 0)));
    EXPECT_TRUE(box->SetLocalMaxSize(mVec2(5, 6)));
    EXPECT_EQ(box->GetLocalMaxSize(), mVec2(5, 6));
}

TEST_F(gcUITextBoxTest, TheStreamFormReadsBackWholeAndCutStreamsFail) {
    WidgetData d = Text(ui_id::kTextBox, "t", 1, style, 8, {3, 4}, {50, 60});
    d.paramCount = 2;
    d.paramLengths = {5};
    gcUITemplate* t = ReadTemplate(Root({d}));
    // Both instances come from one template, so the reader has the same buffer lengths as the
    // writer.
    gcUITemplateInstance* a = Instance(t);
    gcUITemplateInstance* b = Instance(t);
    gcUITextBoxInstance* from = Only(a);
    gcUITextBoxInstance* to = Only(b);
    ASSERT_TRUE(from && to);
    from->SetText(L"abc", -1);
    // Index -1 is the box's own text; 0 and up pick a parameter string.
    from->SetText(L"xy", 0);
    from->SetTextParam(1, 7.5f);
    from->SetTextColor(eFontStyle::kColorHighlight, eColor(1, 2, 3, 4));
    a->UpdateSize();
    std::vector<uint8_t> buffer(4096);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    from->Write(out);
    ASSERT_FALSE(out.IsOverflow());
    const int bytes = out.NumBytesWritten();
    {
        cInStream in(buffer.data(), bytes);
        EXPECT_TRUE(to->Read(in));
    }
    EXPECT_STREQ(to->GetText(), L"abc");
    EXPECT_STREQ(to->GetParamString(0), L"xy");
    // Setting an equal value is refused, which makes the setter a probe for the value read.
    EXPECT_FALSE(to->SetTextParam(1, 7.5f)) << "the parameter came with it";
    EXPECT_EQ(to->GetTextColor(2).GetABGR(), eColor(1, 2, 3, 4).GetABGR());
    EXPECT_EQ(to->GetTextInfo().size, from->GetTextInfo().size);
    EXPECT_EQ(to->GetLocalMaxSize(), mVec2(50, 60));
    for (int cut = 0; cut < bytes - 1; cut += 2) {
        cInStream in(buffer.data(), cut);
        EXPECT_FALSE(to->Read(in)) << cut;
    }
    for (int bit = 0; bit < bytes * 8; bit += 5) {
        std::vector<uint8_t> flipped(buffer.begin(), buffer.begin() + bytes);
        flipped[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream in(flipped.data(), bytes);
        to->Read(in);
        const wchar_t* text = to->GetText();
        // Damaged reads keep hitting the same box, so its buffer of 8 must hold a terminated
        // string after each, whether or not the read succeeded.
        EXPECT_LT(std::wcslen(text), 8u) << "the buffer stays terminated";
    }
}

// The text box's own part of the stream, written field by field.
struct TextStream {
    // The buffer must stay declared before the stream: members are built in that order, and the
    // stream takes the buffer's address.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(4096);
    cOutStream out{buffer.data(), 4096, false};
    void Head(unsigned char fontIndex) {
        out.Write(static_cast<unsigned short>(0), 16, false);
        out.Write(fontIndex, 8, false);
        out.Write(cHandle());
        gcStringHandle().Write(out);
    }
    // The count is written apart from the characters, so a test can claim more than it sends; no
    // terminator goes out.
    void Text(int count, const wchar_t* chars) {
        out.Write(count, 32, false);
        for (int i = 0; chars && chars[i]; ++i) out.Write(chars[i], 16, false);
    }
    void Tail() {
        // With three zero counts no list elements follow, and the fixed-size fields come next.
        out.Write(0, 32, false);  // numbers
        out.Write(0, 32, false);  // parameter strings
        out.Write(0, 32, false);  // sprites
        for (int i = 0; i < 5; ++i) out.Write(0xFF000000u, 32, false);
        const float zero[6] = {0, 0, 0, 0, 1, 1};
        out.WriteRaw(24, zero);
        out.Write(1, 32, false);
        const float info[3] = {0, 0, 0};
        out.WriteRaw(12, info);
        for (int i = 0; i < 4; ++i) out.Write(static_cast<unsigned short>(0), 16, false);
    }
};

TEST_F(gcUITextBoxTest, StreamCountsAreCheckedAndWhatExceedsTheBuffersIsDropped) {
    gcUITemplateInstance* i = Build(Root({Text(ui_id::kTextBox, "t", 1, style, 8)}));
    gcUITextBoxInstance* box = Only(i);
    ASSERT_NE(box, nullptr);
    {
        // Twelve characters for a buffer of eight: seven kept and the terminator.
        TextStream s;
        s.Head(0);
        s.Text(12, L"abcdefghijkl");
        s.Tail();
        cInStream in(s.buffer.data(), s.out.NumBytesWritten());
        // OnRead is called directly because the stream holds only the text box's own part.
        box->OnRead(in);
        // The five characters that do not fit must still be consumed, or the fields after them
        // would be read from the wrong place.
        EXPECT_FALSE(in.IsUnderflow());
        EXPECT_STREQ(box->GetText(), L"abcdefg");
    }
    {
        // A count beyond the bits left fails the read.
        TextStream s;
        s.Head(0);
        s.Text(0x7FFFFFFF, L"ab");
        s.Tail();
        cInStream in(s.buffer.data(), s.out.NumBytesWritten());
        box->OnRead(in);
        // The failure shows in the stream's underflow flag, not in a return value.
        EXPECT_TRUE(in.IsUnderflow());
    }
}

}  // namespace
}  // namespace uitest
