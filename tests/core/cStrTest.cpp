// Text buffers, the null-tolerant string helpers, number conversions, the bounded
// wide appender and the wide text cursor.
#include "core/cStr.h"
#include "core/cStrW.h"
#include "core/cString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

// --- cStr --------------------------------------------------------------------------------

TEST(cStr, SetCutsAt255) {
    std::string big(300, 'x');
    cStr s;
    // 300 characters are offered. The text must end after 255 of them, and the length must agree
    // with what is stored.
    s.Set("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(std::string(s.Get()), big.substr(0, 255));
    cStr c("%d-%s", 12, "ab");
    EXPECT_STREQ(c, "12-ab");
}

TEST(cStr, NullFormat) {
    const char* none = nullptr;
    cStr s("abc");
    s.Append(none, 1);  // the argument keeps the compiler from flagging a bare non-literal format
    EXPECT_STREQ(s, "abc");
    // A null format means different things to the two calls: Append leaves the text as it is,
    // while Set empties it.
    s.Set(none, 1);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(cStr, AppendFillsRemainingSpace) {
    cStr s("ab");
    s.Append("%d%s", 34, "cd");
    EXPECT_STREQ(s, "ab34cd");

    // 250 characters leave room for five, so only 01234 of the ten digits is kept and the length
    // stops at 255.
    s.Set("%s", std::string(250, 'a').c_str());
    s.Append("%s", "0123456789");
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(std::string(s.Get() + 250), "01234");
    s.Append("%s", "more");  // full: unchanged
    EXPECT_EQ(std::string(s.Get() + 250), "01234");
}

TEST(cStr, SetTextClampsCount) {
    std::string stored(300, 'y');
    cStr s;
    // The count is clamped at both ends: 300 becomes 255, and a negative count gives an empty text
    // instead of being taken as a huge size.
    s.SetText(stored.data(), 300);
    EXPECT_EQ(s.GetLength(), 255);
    s.SetText("abcdef", 3);
    EXPECT_STREQ(s, "abc");
    s.SetText("abcdef", -4);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(cStr, AssignmentCopies) {
    cStr a("hello"), b;
    b = a;
    // Changing the source after the assignment shows that the copy holds its own characters, not a
    // pointer to those of a.
    a.Set("other");
    EXPECT_STREQ(b, "hello");
}

// --- cStrW ------------------------------------------------------------------------------

TEST(cStrW, SetCutsAt255) {
    std::wstring big(300, L'x');
    cStrW s;
    s.Set(L"%ls", big.c_str());
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(std::wstring(s.Get()), big.substr(0, 255));
    cStrW c(L"%d:%ls", -3, L"ab");
    // Building a std::wstring compares the characters; comparing the converted pointers would only
    // compare addresses.
    EXPECT_EQ(std::wstring(c), L"-3:ab");
}

TEST(cStrW, AppendFormatAndCharacter) {
    cStrW s(L"ab");
    s.Append(L"%d-%ls", 5, L"z");
    EXPECT_EQ(std::wstring(s), L"ab5-z");
    s.Append(L'!');
    EXPECT_EQ(std::wstring(s), L"ab5-z!");

    // The same limit as in the narrow class: 250 + 5 characters fill the text, and the last five
    // digits are dropped.
    s.Set(L"%ls", std::wstring(250, L'a').c_str());
    s.Append(L"%ls", L"0123456789");
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(std::wstring(s.Get() + 250), L"01234");
    s.Append(L'q');  // at 255 characters nothing is appended
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(std::wstring(s.Get() + 250), L"01234");
}

TEST(cStrW, NullFormatAndEmpty) {
    const wchar_t* none = nullptr;
    cStrW s(L"abc");
    EXPECT_FALSE(s.IsEmpty());
    // The typed null pointer picks the format overload rather than the one that appends a single
    // character.
    s.Append(none);
    EXPECT_EQ(std::wstring(s), L"abc");
    s.Set(none);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(cStrW, FailedConversionLeavesNoOldText) {
    // The host's wide printf stops at a byte it cannot convert; what it wrote so far
    // must end there, not run on into the previous contents.
    cStrW s(L"stale text here");
    s.Set(L"%s", "h\xE9llo");
    // Without a new terminator after a failed conversion the result could read "htale text here",
    // 15 characters long.
    std::wstring got(s.Get());
    EXPECT_LE(got.size(), 6u);
    // Accepts any leading part of the text, from nothing up to all of it, because how far the
    // conversion gets depends on the host's locale.
    EXPECT_EQ(std::wstring(L"h\xE9llo").compare(0, got.size(), got), 0) << "got " << got.size() << " chars";
}

TEST(cStrW, SetTextKeeps255) {
    std::wstring stored(300, L'k');
    cStrW s;
    s.SetText(stored.data(), 300);
    EXPECT_EQ(s.GetLength(), 255);
    // Characters above 0xFF are stored whole, and the count is in characters, not bytes.
    s.SetText(L"\x4E2D\x6587", 2);
    EXPECT_EQ(s.Get()[0], 0x4E2D);
    EXPECT_EQ(s.GetLength(), 2);
}

// --- Length, copy, append --------------------------------------------------------------

TEST(cString, LengthToleratesNull) {
    // The casts choose the overload; a bare nullptr would fit the narrow and the wide one equally
    // well.
    EXPECT_EQ(cStrLength(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(cStrLength(static_cast<const wchar_t*>(nullptr)), 0);
    EXPECT_EQ(cStrLength("abc"), 3);
    EXPECT_EQ(cStrLength(L"abcd"), 4);
}

TEST(cString, CopyNullSourceGivesEmpty) {
    char n[4] = "zzz";
    wchar_t w[4] = L"zzz";
    cStrCopy(n, static_cast<const char*>(nullptr));
    EXPECT_STREQ(n, "");
    cStrCopy(w, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(w[0], 0);
    // Refills the buffer, since the first copy left it empty and the bounded copy could otherwise
    // pass without writing anything.
    strcpy(n, "zzz");
    cStrCopy(n, static_cast<const wchar_t*>(nullptr), 4);
    EXPECT_STREQ(n, "");
}

TEST(cString, CopyBetweenWidths) {
    char n[16];
    // The low 8 bits are kept; a character whose low 8 bits are 0 ends the copy.
    cStrCopy(n, L"A\x0142z\x0100tail");
    // 0x0142 keeps 0x42, which is 'B'. 0x0100 keeps 0x00, so the copy ends there and "tail" is
    // never reached.
    EXPECT_STREQ(n, "ABz");
    wchar_t w[8];
    // Bytes widen as unsigned values: 0xE9 stays 0xE9.
    cStrCopy(w, "a\xE9");
    EXPECT_EQ(w[0], L'a');
    EXPECT_EQ(w[1], 0xE9);
    EXPECT_EQ(w[2], 0);
}

TEST(cString, CopyBounded) {
    char n[8];
    memset(n, '#', sizeof n);
    // The capacity includes the terminator: 4 gives three characters and a zero in n[3], and n[4]
    // must still hold the fill character.
    cStrCopy(n, "abcdef", 4);
    EXPECT_STREQ(n, "abc");
    EXPECT_EQ(n[4], '#');

    wchar_t w[8];
    cStrCopy(w, L"abcdef", 4);
    EXPECT_EQ(std::wstring(w), L"abc");
    cStrCopy(w, "abcdef", 3);
    EXPECT_EQ(std::wstring(w), L"ab");
    cStrCopy(n, L"abcdef", 2);
    EXPECT_STREQ(n, "a");

    // No room even for the terminator: nothing is written.
    memset(n, '#', sizeof n);
    cStrCopy(n, "abc", 0);
    cStrCopy(n, "abc", -3);
    EXPECT_EQ(n[0], '#');
    cStrCopy(n, "abc", 1);
    EXPECT_STREQ(n, "");
}

TEST(cString, Cat) {
    char n[16] = "ab";
    cStrCat(n, "cd");
    // Appending null leaves the text as it was, unlike copying null, which empties it.
    cStrCat(n, static_cast<const char*>(nullptr));
    EXPECT_STREQ(n, "abcd");
    wchar_t w[16] = L"ab";
    cStrCat(w, L"cd");
    cStrCat(w, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(std::wstring(w), L"abcd");
}

// --- Comparison -----------------------------------------------------------------------

TEST(cString, Compare) {
    // Null compares equal to an empty text. Case-sensitive comparison gives just -1, 0 or 1, while
    // ignoring case gives the difference of the first unequal lower-case characters, with the
    // terminator counting as 0.
    struct Case {
        const char* a;
        const char* b;
        bool ignoreCase;
        int expect;
    } cases[] = {
        {nullptr, "", false, 0},
        {"", nullptr, false, 0},
        {nullptr, nullptr, true, 0},
        {nullptr, "a", false, -1},
        {"a", nullptr, false, 1},
        {"", "a", false, -1},
        {"abc", "abc", false, 0},
        {"abc", "abd", false, -1},
        {"abd", "abc", false, 1},
        {"ab", "abc", false, -1},
        {"zz", "a", false, 1},           // -1/0/1 only, not the difference
        {"B", "a", false, -1},           // 'B' < 'a'
        {"B", "a", true, 'b' - 'a'},     // folded: positive difference
        {"abc", "ABD", true, 'c' - 'd'},
        {"ab", "ABC", true, -'c'},
        {"HeLLo", "hello", true, 0},
        {"\xE9", "a", false, 1},         // bytes are unsigned
        {"\xE9", "a", true, 0xE9 - 'a'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cStrCompare(c.a, c.b, c.ignoreCase), c.expect)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null") << " ignoreCase " << c.ignoreCase;

    // The wide overload gives 1 for a folded 'b' against 'a', which is also their difference, so
    // this row fits either kind of result.
    EXPECT_EQ(cStrCompare(static_cast<const wchar_t*>(nullptr), L"", false), 0);
    EXPECT_EQ(cStrCompare(static_cast<const wchar_t*>(nullptr), L"a", false), -1);
    EXPECT_EQ(cStrCompare(L"a", static_cast<const wchar_t*>(nullptr), false), 1);
    EXPECT_EQ(cStrCompare(L"B", L"a", true), 1);
    EXPECT_EQ(cStrCompare(L"\x4E2D", L"a", false), 1);
    EXPECT_EQ(cStrCompare(L"abc", L"ABC", true), 0);
    EXPECT_EQ(cStrCompare(L"abc", L"ABC", false), 1);
}

TEST(cString, NCompareReturnsDifference) {
    // Here the case-sensitive result is a difference too, such as 'B' - 'a' = -31, and a text that
    // ends first counts as 0 there: "abc" against "ab" gives 'c'. Null against a non-empty text
    // still gives -1 or 1.
    struct Case {
        const char* a;
        const char* b;
        int n;
        bool ignoreCase;
        int expect;
    } cases[] = {
        {"abcX", "abcY", 3, false, 0},
        {"abcX", "abcY", 4, false, 'X' - 'Y'},
        {"abcX", "abcZ", 0, false, 'X' - 'Z'},   // n <= 0: no limit
        {"abcX", "abcZ", -1, false, 'X' - 'Z'},
        {"B", "a", 1, false, 'B' - 'a'},
        {"ab", "AB", 0, true, 0},
        {"abc", "ab", 5, false, 'c'},
        {nullptr, "", 3, false, 0},
        {nullptr, "a", 3, false, -1},
        {"a", nullptr, 3, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cStrNCompare(c.a, c.b, c.n, c.ignoreCase), c.expect)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null") << " n " << c.n;
    // Both characters are folded before the subtraction, so 'X' against 'y' gives 'x' - 'y' = -1.
    // With a limit of 3 the fourth character is never compared.
    EXPECT_EQ(cStrNCompare(L"abcX", L"ABCy", 4, true), 'x' - 'y');
    EXPECT_EQ(cStrNCompare(L"abcX", L"ABCy", 3, true), 0);
    EXPECT_EQ(cStrNCompare(L"abcX", L"abcY", 0, false), 'X' - 'Y');
}

TEST(cString, Stricmp) {
    EXPECT_EQ(stricmp("Hello", "hELLO"), 0);
    EXPECT_EQ(stricmp("a", "B"), 'a' - 'b');
    EXPECT_EQ(stricmp("abc", "ab"), 'c');
    // Bytes count as unsigned: 0xE9 is 233, so the result is 233 - 97 = 136, where a signed char
    // would make it negative.
    EXPECT_EQ(stricmp("\xE9", "a"), 0xE9 - 'a');
    EXPECT_EQ(stricmp(nullptr, ""), 0);
}

TEST(cString, Chr) {
    const wchar_t* text = L"abcb";
    EXPECT_EQ(cStrChr(text, 'b'), text + 1);
    EXPECT_EQ(cStrChr(text, 'z'), nullptr);
    // The terminator counts as part of the text, so searching for 0 finds the end, not null.
    EXPECT_EQ(cStrChr(text, 0), text + 4);
    EXPECT_EQ(cStrChr(nullptr, 'a'), nullptr);
}

// --- Bounded formatting --------------------------------------------------------------

TEST(cString, FormatIsBoundedByCapacity) {
    char buf[16];
    memset(buf, '#', sizeof buf);
    // Returns the number of characters stored, 3, and not the 5 the whole number would need, as
    // the standard snprintf would report.
    EXPECT_EQ(cStrFormat(buf, 4, "%d", 12345), 3);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(buf[4], '#');

    char arr[8];
    // Without a capacity argument the size comes from the array itself: 8 elements hold seven
    // characters and the terminator.
    EXPECT_EQ(cStrFormat(arr, "%s", "0123456789"), 7);
    EXPECT_STREQ(arr, "0123456");
    EXPECT_EQ(cStrFormat(arr, "%d", 42), 2);
    EXPECT_STREQ(arr, "42");

    memset(buf, '#', sizeof buf);
    EXPECT_EQ(cStrFormat(buf, 0, "%d", 1), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST(cString, AppendIsBoundedByCapacity) {
    // The guard lies directly behind the text, so a write even one byte past the ten shows up in
    // it.
    struct {
        char text[10] = "abc";
        char guard[4] = {'#', '#', '#', '#'};
    } g;
    // Three characters are there already, so six more fit before the terminator. The call returns
    // its destination.
    EXPECT_EQ(cStrAppend(g.text, "%s", "defghijk"), g.text);
    EXPECT_STREQ(g.text, "abcdefghi");
    cStrAppend(g.text, "%s", "more");
    EXPECT_STREQ(g.text, "abcdefghi");
    EXPECT_EQ(memcmp(g.guard, "####", 4), 0);

    char buf[16] = "x";
    // The capacity is that of the whole buffer, not of the added part: 5 leaves room for 987
    // behind the x, plus the terminator.
    cStrAppend(buf, 5, "%d", 98765);
    EXPECT_STREQ(buf, "x987");
    EXPECT_EQ(buf[5], 0);
}

TEST(cString, WideFormatIsBoundedByCapacity) {
    struct {
        wchar_t text[6];
        wchar_t guard = L'#';
    } g;
    EXPECT_EQ(cStrFormat(g.text, L"%ls", L"abcdefgh"), 5);
    EXPECT_EQ(std::wstring(g.text), L"abcde");
    EXPECT_EQ(g.guard, L'#');
    EXPECT_EQ(cStrFormat(g.text, L"%d", -7), 2);
    EXPECT_EQ(std::wstring(g.text), L"-7");

    wchar_t buf[8];
    EXPECT_EQ(cStrFormat(buf, 3, L"%ls", L"xyz"), 2);
    EXPECT_EQ(std::wstring(buf), L"xy");
}

// --- Number conversions -------------------------------------------------------------

TEST(cString, ItoA) {
    // INT_MIN is the hard case: its magnitude does not fit in an int, so negating the value first
    // would overflow.
    struct Case {
        int value;
        const wchar_t* text;
    } cases[] = {
        {-120, L"-120"}, {0, L"0"}, {7, L"7"}, {1000, L"1000"},
        {INT_MAX, L"2147483647"}, {INT_MIN, L"-2147483648"},
    };
    for (const Case& c : cases) {
        wchar_t buf[16];
        EXPECT_EQ(cItoA(c.value, buf), static_cast<int>(wcslen(c.text))) << c.value;
        EXPECT_EQ(std::wstring(buf), c.text) << c.value;
    }
}

TEST(cString, FtoATruncatesWithoutRounding) {
    // Digits past the requested count are cut off. With no decimals -2.9 gives -2, yet -0.5 gives
    // a plain 0 without a sign.
    struct Case {
        float value;
        int decimals;
        const wchar_t* text;
    } cases[] = {
        {3.75f, 2, L"3.75"},
        {2.5f, 0, L"2"},
        {-3.75f, 2, L"-3.75"},
        {-2.9f, 0, L"-2"},
        {1.999f, 2, L"1.99"},     // printf would round to 2.00
        {5.0f, 3, L"5.000"},
        {0.1f, 3, L"0.100"},
        {-0.5f, 1, L"-0.5"},      // the sign survives a zero integer part
        {-0.5f, 0, L"0"},
        {1e10f, 0, L"2147483647"},  // beyond the int range: saturated, no trap
    };
    for (const Case& c : cases) {
        wchar_t buf[32];
        EXPECT_EQ(cFtoA(c.value, buf, c.decimals), static_cast<int>(wcslen(c.text))) << c.value;
        EXPECT_EQ(std::wstring(buf), c.text) << c.value << " with " << c.decimals;
    }
}

TEST(cString, AtoI) {
    // Digits are read up to the first other character. A leading minus is accepted but a plus is
    // not, and no digits at all gives 0.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"-42x", -42}, {"x42", 0}, {"-", 0}, {"", 0}, {nullptr, 0}, {"123", 123},
        {"+5", 0}, {"007", 7}, {"4294967297", 1},  // 2^32 + 1 wraps to 1
    };
    for (const Case& c : cases) EXPECT_EQ(cAtoI(c.text), c.value) << (c.text ? c.text : "null");
    EXPECT_EQ(cAtoI(L"-42x"), -42);
    EXPECT_EQ(cAtoI(L"x42"), 0);
    EXPECT_EQ(cAtoI(static_cast<const wchar_t*>(nullptr)), 0);
}

TEST(cString, AtoFReadsFirst254Characters) {
    EXPECT_EQ(cAtoF(L"2.5"), 2.5f);
    EXPECT_EQ(cAtoF(L"-0.25xyz"), -0.25f);
    EXPECT_EQ(cAtoF(nullptr), 0.0f);
    // The 255th character is never seen.
    std::wstring inside = std::wstring(253, L'0') + L"7";
    // In the first text the 7 is character 254, the last one read. Here it is character 255, so
    // only zeros are seen.
    std::wstring outside = std::wstring(254, L'0') + L"7";
    EXPECT_EQ(cAtoF(inside.c_str()), 7.0f);
    EXPECT_EQ(cAtoF(outside.c_str()), 0.0f);
}

TEST(cString, CharacterClasses) {
    EXPECT_EQ(cToLower('A'), 'a');
    EXPECT_EQ(cToLower('Z'), 'z');
    EXPECT_EQ(cToLower('z'), 'z');
    // '@' and '[' are the neighbours of 'A' and 'Z', as '/' and ':' are of the digits; they catch
    // a range check that is off by one.
    EXPECT_EQ(cToLower('@'), '@');
    EXPECT_EQ(cToLower('['), '[');
    EXPECT_EQ(cToLower('\xC9'), '\xC9');
    EXPECT_TRUE(cIsNumeric('0'));
    EXPECT_TRUE(cIsNumeric('9'));
    EXPECT_FALSE(cIsNumeric('/'));
    EXPECT_FALSE(cIsNumeric(':'));
}

// --- cStringBufferW ---------------------------------------------------------------------

TEST(cStringBufferW, NeverWritesPastCapacity) {
    wchar_t buf[8];
    wmemset(buf, L'#', 8);
    cStringBufferW(buf, 4) << L"abcdef";
    EXPECT_EQ(std::wstring(buf), L"abc");
    EXPECT_EQ(buf[4], L'#');

    wmemset(buf, L'#', 8);
    // Once abc has filled the buffer, further characters are dropped one by one, and a null text
    // adds nothing.
    cStringBufferW(buf, 4) << L"ab" << L'c' << L'd' << static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(std::wstring(buf), L"abc");
    EXPECT_EQ(buf[4], L'#');

    wmemset(buf, L'#', 8);
    // With no capacity not even a terminator may be written.
    cStringBufferW(buf, 0) << L"a" << L'b';
    cStringBufferW(buf, -2) << L"a";
    EXPECT_EQ(buf[0], L'#');
}

TEST(cStringBufferW, NullTextStillTerminates) {
    wchar_t buf[4] = {L'#', L'#', L'#', L'#'};
    cStringBufferW(buf, 4) << static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(buf[0], 0);
}

TEST(cStringBufferW, SkipToEndAppendsBehindExistingText) {
    wchar_t buf[8] = L"xy";
    cStringBufferW b(buf, 8);
    // Moves the write position to the existing terminator. Otherwise writing starts at the front
    // of the buffer, as in the tests above.
    b.SkipToEnd();
    b << L"z" << L'!';
    EXPECT_EQ(std::wstring(buf), L"xyz!");

    // A buffer with no terminator: the last character becomes one.
    wchar_t full[5];
    wmemset(full, L'k', 5);
    cStringBufferW f(full, 4);
    f.SkipToEnd();
    f << L"more";
    // Comparing four characters with an explicit length includes the terminator placed at index 3,
    // which leaves no room for "more".
    EXPECT_EQ(std::wstring(full, 4), std::wstring(L"kkk") + L'\0');
    EXPECT_EQ(full[4], L'k');
}

// --- cParserW --------------------------------------------------------------------------

TEST(cParserW, ValueAnyKeepsMaxMinusOne) {
    const wchar_t* text = L"  hello,x";
    cParserW p(text);
    wchar_t out[8];
    wmemset(out, L'#', 8);
    // Leading blanks are skipped and the value is read up to the comma. Only two characters fit
    // beside the terminator, but all five are consumed: 2 + 5 puts the cursor at text + 7.
    EXPECT_EQ(p.ValueAny(out, 3, L",", L" "), L',');
    EXPECT_EQ(std::wstring(out), L"he");
    EXPECT_EQ(out[3], L'#');
    EXPECT_EQ(p.GetPosition(), text + 7);  // at the comma, not past it
    EXPECT_EQ(p[0], L',');
}

TEST(cParserW, ValueAnyAtEndOfText) {
    cParserW p(L" abc");
    wchar_t out[8];
    EXPECT_EQ(p.ValueAny(out, 8, L",;", L" "), 0);
    EXPECT_EQ(std::wstring(out), L"abc");
    EXPECT_EQ(p[0], 0);

    // No room to store: still consumed.
    cParserW q(L"key=1");
    EXPECT_EQ(q.ValueAny(nullptr, 8, L"=", nullptr), L'=');
    EXPECT_EQ(q[0], L'=');
    wmemset(out, L'#', 8);
    cParserW r(L"key=1");
    EXPECT_EQ(r.ValueAny(out, 0, L"=", nullptr), L'=');
    EXPECT_EQ(out[0], L'#');
}

TEST(cParserW, NextAny) {
    const wchar_t* text = L"  key = value";
    cParserW p(text);
    // Searches forward past "key" as well as the blanks. When the character is not found, the
    // cursor stays behind the skipped blanks and does not run to the end.
    EXPECT_EQ(p.NextAny(L"=", L" "), L'=');
    EXPECT_EQ(p.GetPosition(), text + 7);  // just past the '='

    const wchar_t* none = L"  abc";
    cParserW q(none);
    EXPECT_EQ(q.NextAny(L"=", L" "), 0);
    EXPECT_EQ(q.GetPosition(), none + 2);  // where skipping left it
}

TEST(cParserW, SkipAndIsAny) {
    EXPECT_TRUE(cParserW::IsAny(L'b', L"abc"));
    EXPECT_FALSE(cParserW::IsAny(L'd', L"abc"));
    EXPECT_FALSE(cParserW::IsAny(L'a', nullptr));
    // The terminator is in no set, so a loop over IsAny cannot run past the end of the text.
    EXPECT_FALSE(cParserW::IsAny(0, L"abc"));
    const wchar_t* text = L" \t x";
    cParserW p(text);
    p.Skip(L" \t");
    EXPECT_EQ(p.GetPosition(), text + 3);
    p.Skip(nullptr);
    EXPECT_EQ(p.GetPosition(), text + 3);
    cParserW all(L"   ");
    all.Skip(L" ");
    EXPECT_EQ(all[0], 0);
}

TEST(cParserW, IndexAndIncrementStayInsideText) {
    cParserW p(L"ab");
    EXPECT_EQ(p[0], L'a');
    EXPECT_EQ(p[1], L'b');
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[10], 0);  // past the terminator: not read
    EXPECT_EQ(p[-1], 0);  // before the text
    // Increment returns the character at the new position. At the terminator it stays put and
    // keeps returning 0.
    EXPECT_EQ(++p, L'b');
    EXPECT_EQ(p[-1], L'a');
    EXPECT_EQ(++p, 0);
    EXPECT_EQ(++p, 0);
    EXPECT_EQ(p[0], 0);

    // A null text behaves like an empty one.
    cParserW empty(nullptr);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(++empty, 0);
}
