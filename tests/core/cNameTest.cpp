// Fixed names: length limits, checksums, equality and the stored-name setter.
#include "core/cName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The checksum worked out by hand: signed bytes, 7 at even and 3 at odd positions.
uint16_t HandChecksum(const std::string& text) {
    int sum = 0;
    for (size_t i = 0; i < text.size(); ++i) sum += static_cast<signed char>(text[i]) * (i % 2 ? 3 : 7);
    return static_cast<uint16_t>(sum);
}

void ExpectPadded(const cName& n) {
    for (int i = n.GetLength(); i < cName::kSize; ++i) EXPECT_EQ(n.Get()[i], 0) << "byte " << i;
}

}  // namespace

TEST(cName, EmptyNamesCompareEqual) {
    cName a, b(""), c;
    c.Set("%s", "");
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetChecksum(), 0);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == cName("x"));
}

TEST(cName, ChecksumWeightsPositions) {
    cName ab("ab"), ba("ba");
    EXPECT_EQ(ab.GetChecksum(), 7 * 'a' + 3 * 'b');  // 973
    EXPECT_EQ(ba.GetChecksum(), 7 * 'b' + 3 * 'a');  // 977
    EXPECT_FALSE(ab == ba);
}

TEST(cName, ChecksumTakesBytesAsSigned) {
    cName n("\xE9z");
    // 0xE9 is -23 as a signed byte: -161 + 366 = 205.
    EXPECT_EQ(n.GetChecksum(), 205);
    EXPECT_EQ(HandChecksum("\xE9z"), 205);
    cName low("\xE9");
    EXPECT_EQ(low.GetChecksum(), static_cast<uint16_t>(65536 - 161));
}

TEST(cName, SameChecksumDifferentTextIsNotEqual) {
    // 7*'a' + 3*'h' = 991 = 7*'d' + 3*'a': equality must fall back to the text.
    cName ah("ah"), da("da");
    ASSERT_EQ(ah.GetChecksum(), da.GetChecksum());
    EXPECT_FALSE(ah == da);
    EXPECT_TRUE(ah == cName("ah"));
}

TEST(cName, LongTextKeeps35Characters) {
    std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40 characters
    cName n(text.c_str());
    EXPECT_EQ(n.GetLength(), 35);
    EXPECT_EQ(std::string(n.Get()), text.substr(0, 35));
    EXPECT_EQ(n.GetChecksum(), HandChecksum(text.substr(0, 35)));
    ExpectPadded(n);

    cName f;
    f.Set("%s-%s", text.c_str(), text.c_str());  // 81 characters, past the 72-byte buffer
    EXPECT_EQ(f.GetLength(), 35);
    EXPECT_EQ(std::string(f.Get()), text.substr(0, 35));
}

TEST(cName, SetFormats) {
    cName n;
    n.Set("%s_%02d", "door", 7);
    EXPECT_STREQ(n.Get(), "door_07");
    EXPECT_EQ(n.GetLength(), 7);
    EXPECT_TRUE(n == cName("door_07"));

    const char* none = nullptr;
    n.Set(none, 1);  // the argument keeps the compiler from flagging a bare non-literal format
    EXPECT_TRUE(n.IsEmpty());
    ExpectPadded(n);
}

TEST(cName, TextConstructorDoesNotFormat) {
    cName n("50%s%d");
    EXPECT_STREQ(n.Get(), "50%s%d");
    EXPECT_EQ(n.GetLength(), 6);
}

TEST(cName, ShorterSetClearsOldTail) {
    cName n("abcdefgh");
    n.Set("%s", "xy");
    EXPECT_EQ(n.GetLength(), 2);
    ExpectPadded(n);
    EXPECT_TRUE(n == cName("xy"));
}

TEST(cName, ToLowerRecomputesChecksum) {
    cName n("Door_A[Z]");
    n.ToLower();
    EXPECT_STREQ(n.Get(), "door_a[z]");
    EXPECT_TRUE(n == cName("door_a[z]"));
}

TEST(cName, CopyKeepsEveryField) {
    cName a("hero"), b;
    b = a;
    cName c(a);
    cName d;
    d.Set(a);
    for (const cName* n : {&b, &c, &d}) {
        EXPECT_EQ(memcmp(n, &a, sizeof a), 0);
        EXPECT_TRUE(*n == a);
    }
}

TEST(cName, StoredNameIsRepaddedAndRechecksummed) {
    // A stored text with junk behind its length: the junk must not survive.
    char bytes[36];
    memset(bytes, 'Q', sizeof bytes);
    memcpy(bytes, "hero", 4);
    cName n;
    n.SetStored(bytes, 36, 4);
    EXPECT_EQ(n.GetLength(), 4);
    ExpectPadded(n);
    EXPECT_TRUE(n == cName("hero"));
    EXPECT_EQ(n.GetChecksum(), cName("hero").GetChecksum());
}

TEST(cName, StoredLengthIsClamped) {
    char full[36];
    memset(full, 'k', sizeof full);
    char shortText[36] = "abc";
    struct Case {
        const char* bytes;
        int length;
        int expectLength;
    } cases[] = {
        {full, -5, 0},        // negative: empty
        {full, 200, 35},      // beyond the buffer: 35, byte 35 zeroed
        {full, 36, 35},
        {shortText, 10, 3},   // longer than the text: the text's length
        {shortText, 2, 2},    // shorter: cut
    };
    for (const Case& c : cases) {
        cName n;
        n.SetStored(c.bytes, 36, c.length);
        EXPECT_EQ(n.GetLength(), c.expectLength) << "stored length " << c.length;
        ExpectPadded(n);
        std::string text(c.bytes, static_cast<size_t>(c.expectLength));
        EXPECT_EQ(n.GetChecksum(), HandChecksum(text));
        EXPECT_TRUE(n == cName(text.c_str()));
    }
}

TEST(cName, StoredCountAbove36DoesNotOverrun) {
    struct Guarded {
        cName name;
        uint32_t guard = 0xA5A5A5A5;
    } g;
    char bytes[100];
    memset(bytes, 'w', sizeof bytes);
    g.name.SetStored(bytes, 100, 35);
    EXPECT_EQ(g.guard, 0xA5A5A5A5u);
    EXPECT_EQ(g.name.GetLength(), 35);
    EXPECT_EQ(std::string(g.name.Get()), std::string(35, 'w'));

    // Fewer than 36 bytes: the rest is zero.
    cName n;
    n.SetStored("abcdef", 3, 6);
    EXPECT_STREQ(n.Get(), "abc");
    EXPECT_EQ(n.GetLength(), 3);
}

TEST(cName, SetTextStopsAtCountOrZero) {
    cName n;
    n.SetText("abcdef", 4);
    EXPECT_STREQ(n.Get(), "abcd");
    n.SetText("ab\0cd", 5);
    EXPECT_EQ(n.GetLength(), 2);
    n.SetText(nullptr, 10);
    EXPECT_TRUE(n.IsEmpty());
}
