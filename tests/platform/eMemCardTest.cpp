// Save service: the save file's header and chained check value, loading and its
// mismatches, overwrite, sizes and free space, the save banner and its pictures,
// deletion, the finder, the status mapping, and failures injected into the flash.
#include "platform/eMemCard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cCRC.h"
#include "core/cCommandLine.h"
#include "core/cConfigBase.h"
#include "core/cStr.h"
#include "platform/eEngine.h"
#include "sdk/hostcontrol_nand.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/nand.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tools/lib/TplWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using S = eMemCard::eStatus;

// The record is 0xA0 bytes of flags and text, then the 192 x 64 banner and the 48 x 48 icon at two
// bytes a texel: 0xA0 + 0x6000 + 0x1200 = 0x72A0.
constexpr size_t kBannerSize = 0x72A0;
constexpr size_t kPixelStart = 64;  // where the writer puts a TPL's texels

// Built from shifts, so the result does not depend on the host's byte order. Nothing checks the
// range: `at + 3` must lie inside `b`, which is why tests assert the file's size first.
uint32_t BE32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A picture whose texels differ from place to place, so misplaced bytes show.
Bytes CardPicture(uint16_t width, uint16_t height, uint16_t seed) {
    std::vector<uint16_t> texels(size_t{width} * height);
    // 37 is odd, so the low 15 bits repeat only after 32768 texels. The largest picture here has
    // 192 x 64 = 12288, so no two texels within one picture are equal, and another seed gives a
    // different picture.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(0x8000 | ((i * 37 + seed) & 0x7FFF));
    return tpl::WriteTpl(width, height, texels);
}

// A good 48 x 48 picture with one offset field replaced: the file header's image
// table offset (8), the table's image header offset (12), the texel offset (28).
Bytes Patched(size_t at, uint32_t value) {
    // The rest of the file stays well formed, so a refusal can be put down to the one replaced
    // field. The value goes in big-endian, and `at + 3` must stay inside the file.
    Bytes b = tpl::WriteSolidTpl(48, 48, 0x8001);
    b[at] = static_cast<uint8_t>(value >> 24);
    b[at + 1] = static_cast<uint8_t>(value >> 16);
    b[at + 2] = static_cast<uint8_t>(value >> 8);
    b[at + 3] = static_cast<uint8_t>(value);
    return b;
}

// Needs a file of at least kPixelStart bytes; with a shorter one the range would start past its
// end.
Bytes Texels(const Bytes& tplFile) { return Bytes(tplFile.begin() + kPixelStart, tplFile.end()); }

// The record's text at `offset`: UTF-16 big-endian up to its zero.
std::u16string Text(const Bytes& banner, size_t offset) {
    std::u16string s;
    // Testing `i + 1` keeps the second byte of each pair in range. Text with no closing zero runs
    // to the end of the record, and an offset past the end gives an empty string.
    for (size_t i = offset; i + 1 < banner.size(); i += 2) {
        char16_t c = static_cast<char16_t>(banner[i] << 8 | banner[i + 1]);
        if (!c) break;
        s += c;
    }
    return s;
}

class eMemCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedLine = cGetCommandLine();
        // The command line can carry a region, which changes the banner's subtitle, so each test
        // starts without one. TearDown puts the saved pointer back.
        cSetCommandLine(nullptr);
        cAppResetStateForTest();
        host::SetSCLanguage(SC_LANG_ENGLISH);
        icon = CardPicture(48, 48, 1);
        banner = CardPicture(192, 64, 2);
        // The pictures must be on the disc before Initialize, which is what loads them into
        // s_iconData and s_bannerData. A test that changes a picture or the language afterwards
        // has to call Initialize again.
        disc.Write("icon_eng.tpl", icon);
        disc.Write("banner_eng.tpl", banner);
        ASSERT_TRUE(eMemCard::Initialize());
        home = eMemCardPlatform::s_sHomeDir;
    }
    void TearDown() override {
        // These checks run after every test, so a path that returns early without closing its file
        // or releasing its hold on reset fails here even when the test itself did not look for it.
        EXPECT_EQ(host::OpenNANDFileCount(), 0) << "a save file was left open";
        EXPECT_EQ(cResetDisabler::s_nRefCount, 0);
        cSetCommandLine(m_savedLine);
        cAppResetStateForTest();
        host::ResetSC();
    }

    // The outcome is read from slot 0's status. The name is copied because the parameters take a
    // writable pointer, and the copy lives until the status has been read. An empty payload may
    // pass a null pointer with size 0.
    S Save(const char* name, uint32_t id, const Bytes& payload, bool overwrite = false) {
        std::string n = name;
        eMemCard::eSaveParams p(0, n.data(), L"title", L"description", id, const_cast<uint8_t*>(payload.data()),
                                static_cast<uint32_t>(payload.size()), overwrite, false);
        eMemCard::Save(p);
        return eMemCard::GetStatus(0);
    }
    // The size of `out` on entry is the size asked for, and it must equal the saved size exactly.
    // The vector is never resized, so callers allocate it first and can fill it with a marker to
    // see what was written.
    S Load(const char* name, uint32_t id, Bytes* out) {
        std::string n = name;
        eMemCard::eSaveParams p(0, n.data(), id, out->data(), static_cast<uint32_t>(out->size()));
        eMemCard::Load(p);
        return eMemCard::GetStatus(0);
    }
    S Delete(const char* name) {
        std::string n = name;
        eMemCard::Delete(eMemCard::eSaveParams(0, n.data(), false));
        return eMemCard::GetStatus(0);
    }
    // Takes the name as it stands on the flash. The service adds ".SAV" itself, so a save made as
    // "00000001" is looked up here as "00000001.SAV".
    std::string File(const char* name) const { return home + "/" + name; }
    Bytes Read(const char* name) const { return nand.Read(File(name).c_str()); }
    bool Exists(const char* name) const { return nand.Exists(File(name).c_str()); }

    fixture::NandFolder nand;
    fixture::DiscFolder disc;
    Bytes icon, banner;
    std::string home;
    const char* m_savedLine = nullptr;
};

const Bytes kAbc = {'a', 'b', 'c'};

// --- The save file ---------------------------------------------------------------------------

TEST_F(eMemCardTest, SaveWritesHeaderChainedCheckAndPaddingToThirtyTwoBytes) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    Bytes file = Read("00000001.SAV");
    // 32 bytes of header, then 3 bytes of payload filled up to the next multiple of 32.
    ASSERT_EQ(file.size(), 64u);
    EXPECT_EQ(BE32(file, 0), 0x9A88BD3Fu);
    EXPECT_EQ(BE32(file, 4), 1u);
    EXPECT_EQ(BE32(file, 8), 3u);
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 32), Bytes(20, 0));
    EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 35), kAbc);
    EXPECT_EQ(Bytes(file.begin() + 35, file.end()), Bytes(29, 0));
    // The check value starts from the header's own CRC with its check field zero.
    Bytes header(file.begin(), file.begin() + 32);
    // The check value occupies the header's first four bytes and cannot cover itself, so they
    // count as zero. The CRC below differs from the stored 0x9A88BD3F because the stored value
    // goes on over the payload.
    memset(header.data(), 0, 4);
    EXPECT_EQ(cCRC::Calc(header.data(), 32), 0xC79F4740u);
    NANDStatus status;
    ASSERT_EQ(NANDGetStatus(File("00000001.SAV").c_str(), &status), NAND_RESULT_OK);
    EXPECT_EQ(status.permission, 0x34);
}

TEST_F(eMemCardTest, PayloadsRoundTripAcrossPieces) {
    // The sizes cover no payload, less than one 32-byte unit, exactly one with no padding, a large
    // multiple of 32, and a larger size that is not a multiple.
    for (size_t size : {size_t{0}, size_t{1}, size_t{32}, size_t{0x8000}, size_t{70001}}) {
        SCOPED_TRACE(size);
        Bytes payload = fixture::RandomBytes(size, static_cast<uint32_t>(size));
        // The name is reused on each pass, so overwrite must be on; without it the second pass
        // would report kStatusExists.
        ASSERT_EQ(Save("12345678", 0xABCD0123u, payload, true), eMemCard::kStatusOk);
        // An earlier, longer save's tail may stay behind the new one; nothing reads it.
        EXPECT_GE(Read("12345678.SAV").size(), 32 + (size + 31) / 32 * 32);
        // The buffer starts as 0xEE so that bytes the load fails to fill show up in the
        // comparison.
        Bytes back(size, 0xEE);
        EXPECT_EQ(Load("12345678", 0xABCD0123u, &back), eMemCard::kStatusOk);
        EXPECT_EQ(back, payload);
    }
    // A new name has no earlier file behind it, so here the size can be checked exactly: 70001
    // rounds up to 2188 x 32 = 70016, plus the 32-byte header.
    Save("00000009", 9, Bytes(70001, 1));
    EXPECT_EQ(Read("00000009.SAV").size(), 32u + 70016u);
}

TEST_F(eMemCardTest, ALoadWithAnotherIdOrSizeReportsSevenWithoutReadingThePayload) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    Bytes out(3, 0xEE);
    EXPECT_EQ(Load("00000001", 2, &out), eMemCard::kStatusBadFile);
    // The marker bytes are still there, so the header was compared before any payload reached the
    // caller's buffer.
    EXPECT_EQ(out, Bytes(3, 0xEE));
    // One byte more than was saved. The size has to match exactly; a larger buffer is not partly
    // filled.
    Bytes longer(4, 0xEE);
    EXPECT_EQ(Load("00000001", 1, &longer), eMemCard::kStatusBadFile);
    EXPECT_EQ(longer, Bytes(4, 0xEE));
    Bytes missing(3);
    EXPECT_EQ(Load("00000002", 1, &missing), eMemCard::kStatusNoFile);
}

TEST_F(eMemCardTest, AFlippedBitInHeaderOrPayloadMakesTheLoadReportSeven) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    const Bytes good = Read("00000001.SAV");
    // Covers the 32 header bytes and the 3 payload bytes, 280 bits in all. Each pass starts again
    // from the good file, so exactly one bit is wrong, including in the header's 20 zero bytes,
    // which the check value covers too.
    for (size_t bit = 0; bit < (32 + 3) * 8; ++bit) {
        Bytes bad = good;
        // Bit 37, for example, is byte 4 with mask 0x20, which falls in the id's first byte.
        bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        nand.Write(File("00000001.SAV").c_str(), bad);
        Bytes out(3);
        ASSERT_EQ(Load("00000001", 1, &out), eMemCard::kStatusBadFile) << "bit " << bit;
    }
    // The padding is not looked at.
    Bytes padded = good;
    padded[40] ^= 0x10;
    nand.Write(File("00000001.SAV").c_str(), padded);
    Bytes out(3);
    EXPECT_EQ(Load("00000001", 1, &out), eMemCard::kStatusOk);
    EXPECT_EQ(out, kAbc);
}

TEST_F(eMemCardTest, ATruncatedFileFailsTheLoad) {
    ASSERT_EQ(Save("00000001", 1, Bytes(100, 5)), eMemCard::kStatusOk);
    const Bytes good = Read("00000001.SAV");
    // The 100-byte payload is padded to 128, so the whole file is 160 bytes. The cuts leave
    // nothing, a partial header, the header alone, 68 bytes of payload, and everything but the
    // last padding byte. The last case still fails, so the padding must be present even though its
    // contents are not checked.
    for (size_t keep : {size_t{0}, size_t{31}, size_t{32}, size_t{100}, good.size() - 1}) {
        nand.Write(File("00000001.SAV").c_str(), Bytes(good.begin(), good.begin() + static_cast<long>(keep)));
        Bytes out(100);
        EXPECT_EQ(Load("00000001", 1, &out), eMemCard::kStatusFatal) << keep << " bytes kept";
    }
}

TEST_F(eMemCardTest, OverwriteFalseOntoAnExistingFileReportsTenAndLeavesIt) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    const Bytes before = Read("00000001.SAV");
    EXPECT_EQ(Save("00000001", 1, {'x', 'y', 'z'}), eMemCard::kStatusExists);
    // Comparing the whole file shows that the refused save changed neither the header nor the
    // payload.
    EXPECT_EQ(Read("00000001.SAV"), before);
    EXPECT_EQ(Save("00000001", 1, {'x', 'y', 'z'}, true), eMemCard::kStatusOk);
    Bytes out(3);
    EXPECT_EQ(Load("00000001", 1, &out), eMemCard::kStatusOk);
    EXPECT_EQ(out, (Bytes{'x', 'y', 'z'}));
}

TEST_F(eMemCardTest, BadRequestsAreRefusedAsInvalid) {
    eMemCard::Save(eMemCard::eSaveParams(0, nullptr, 1, nullptr, 0));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusCorrupt);
    std::string name = "00000001";
    // Null data with a size of 10 is refused, while a payload of size 0 is accepted in the
    // round-trip test.
    eMemCard::Save(eMemCard::eSaveParams(0, name.data(), 1, nullptr, 10));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusCorrupt);
    // A name that makes the path longer than the flash allows.
    std::string longName(60, '1');
    Bytes out(3);
    EXPECT_EQ(Load(longName.c_str(), 1, &out), eMemCard::kStatusCorrupt);
    // An invalid request is no damaged flash: reset stays on.
    cForceRestart();
    // A damaged flash also reports kStatusCorrupt but turns reset off, so the status alone does
    // not tell the two cases apart; the reset state does.
    EXPECT_TRUE(cCheckResetState());
}

// --- Sizes and free space --------------------------------------------------------------------

TEST_F(eMemCardTest, SaveSizesCountSixteenKilobyteBlocksAndTheMissingBanner) {
    ASSERT_FALSE(Exists("banner.bin"));
    // Even an empty save needs one block for its header, and the 29344-byte banner needs two more.
    EXPECT_EQ(eMemCard::GetSaveSize(0), 3);
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    ASSERT_TRUE(Exists("banner.bin"));
    // The 32-byte header is counted in. 16352 + 32 fills one block of 16384 exactly; 16353 is
    // padded to 16384, which makes 16416 with the header and needs a second block.
    const int cases[][2] = {{0, 1}, {16352, 1}, {16353, 2}, {32736, 2}, {32737, 3}};
    for (const auto& c : cases) EXPECT_EQ(eMemCard::GetSaveSize(c[0]), c[1]) << c[0] << " bytes";
}

TEST_F(eMemCardTest, FreeSpaceIsTheTitlesRoomInBlocksRoundedUp) {
    // Ten whole blocks and 100 bytes over count as 11.
    host::SetNANDHomeSpace(10 * 16384 + 100, 5);
    EXPECT_EQ(eMemCard::GetCardFreeSpace(0), 11);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
    host::SetNANDHomeSpace(10 * 16384, 0);  // no entry left: no room at all
    EXPECT_EQ(eMemCard::GetCardFreeSpace(0), 0);
    // The room is set back to ten blocks below, so the answer 0 can come only from the failed
    // call. The status is what separates a failed query from a full title.
    host::InjectNANDResult(host::NANDCall::FreeBlocks, NAND_RESULT_BUSY);
    host::SetNANDHomeSpace(10 * 16384, 5);
    EXPECT_EQ(eMemCard::GetCardFreeSpace(0), 0);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBusy);
}

TEST_F(eMemCardTest, RequiredFreeSpaceAnswersWhatIsMissing) {
    std::string name = "00000001";
    // 100000 bytes: 100032 in the file, 7 blocks, and 2 more for the banner not yet written.
    eMemCard::eSaveParams big(0, name.data(), 100000u);
    ASSERT_EQ(eMemCard::GetSaveSize(100000), 9);

    EXPECT_EQ(eMemCard::GetRequiredFreeSpace(big), 0);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);

    host::SetNANDHomeSpace(4 * 16384, 100);  // short of space: ceil(9 / 8) of the 128 KB blocks
    // The answer is worked out from all 9 blocks the save needs, not from the 5 that are missing,
    // which would round up to 1.
    EXPECT_EQ(eMemCard::GetRequiredFreeSpace(big), 2);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusNoSpace);

    host::SetNANDHomeSpace(100 * 16384, 1);  // a save and a banner need two entries
    EXPECT_EQ(eMemCard::GetRequiredFreeSpace(big), 1);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusNoEntries);

    host::SetNANDHomeSpace(100 * 16384, 100);
    // The title still has plenty of room here, but the system as a whole has one block left. Both
    // limits must be met.
    host::SetNANDSystemFree(16384, 100);
    EXPECT_EQ(eMemCard::GetRequiredFreeSpace(big), 2);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusNoSpace);
    host::SetNANDSystemFree(1ull << 40, 1u << 30);

    host::InjectNANDResult(host::NANDCall::Check, NAND_RESULT_FATAL_ERROR);
    // When the check itself fails, the answer is the full size in 16 KB blocks rather than a count
    // of 128 KB ones, so the status has to be read before the number is used.
    EXPECT_EQ(eMemCard::GetRequiredFreeSpace(big), 9);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusFatal);

    // An existing file needs nothing more, whatever the room.
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    host::SetNANDHomeSpace(0, 0);
    // The match is by name alone: `big` asks for 100000 bytes while the file on the flash holds 3.
    EXPECT_EQ(eMemCard::GetRequiredFreeSpace(big), 0);
    EXPECT_TRUE(eMemCard::FileExists(big, nullptr));
    std::string other = "00000002";
    EXPECT_FALSE(eMemCard::FileExists(eMemCard::eSaveParams(0, other.data(), 3u), nullptr));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusNoFile);
}

// --- The banner ------------------------------------------------------------------------------

TEST_F(eMemCardTest, TheFirstSaveWritesTheBannerRecord) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    Bytes b = Read("banner.bin");
    ASSERT_EQ(b.size(), kBannerSize);
    // The record is first written under /tmp and then moved into the title's directory, so nothing
    // may remain at the temporary path.
    EXPECT_FALSE(nand.Exists("/tmp/banner.bin"));
    EXPECT_EQ(BE32(b, 4), 0x10u);  // flags 0 with bit 0x10
    EXPECT_EQ(b[8], 0);
    EXPECT_EQ(b[9], 3);  // frame 0 at speed 3, frame 1 ends
    EXPECT_EQ(Text(b, 0x20), u"VOLTARIX\u2122 2");
    EXPECT_EQ(Text(b, 0x60), u"KESTRAVEL Games");
    EXPECT_EQ(Bytes(b.begin() + 0xA0, b.begin() + 0x60A0), Texels(banner));
    EXPECT_EQ(Bytes(b.begin() + 0x60A0, b.end()), Texels(icon));
    // Later saves leave it alone.
    nand.Write(File("banner.bin").c_str(), Bytes{1});
    ASSERT_EQ(Save("00000002", 2, kAbc), eMemCard::kStatusOk);
    EXPECT_EQ(Read("banner.bin"), Bytes{1});
}

TEST_F(eMemCardTest, TheSubtitleFollowsTheRegion) {
    struct Case {
        const char* line;
        const char16_t* subtitle;
    } cases[] = {
        {"/region=ww ", u"KESTRAVEL Games"},
        {"/region=na ", u"Pomaret of America, Inc."},
        {"/region=eu ", u"KESTRAVEL Games Europe"},
        {"/region=jp ", u"KESTRAVEL Games"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        cSetCommandLine(c.line);
        // Clearing the flag makes CheckBanner write the record again. Each case's subtitle differs
        // from the one before it, so a record left over from the previous pass would be noticed.
        eMemCardPlatform::s_bBannerExists = false;
        eMemCardPlatform::CheckBanner(true);
        ASSERT_TRUE(eMemCardPlatform::s_bBannerExists);
        Bytes b = Read("banner.bin");
        ASSERT_EQ(b.size(), kBannerSize);
        EXPECT_EQ(Text(b, 0x20), u"VOLTARIX\u2122 2");
        EXPECT_EQ(Text(b, 0x60), c.subtitle);
    }
    cSetCommandLine(nullptr);
    {
        cConfigBase config(nullptr);
        // A region outside the four above leaves both texts empty, yet the record keeps its full
        // size.
        config.SetRegion(static_cast<cConfigBase::cRegion>(7));
        eMemCardPlatform::s_bBannerExists = false;
        eMemCardPlatform::CheckBanner(true);
        Bytes b = Read("banner.bin");
        ASSERT_EQ(b.size(), kBannerSize);
        EXPECT_EQ(Text(b, 0x20), u"");
        EXPECT_EQ(Text(b, 0x60), u"");
    }
}

TEST_F(eMemCardTest, StartUpRewritesAnExistingBanner) {
    nand.Write(File("banner.bin").c_str(), Bytes(10, 0xAB));
    ASSERT_TRUE(eMemCard::Initialize());
    EXPECT_TRUE(eMemCardPlatform::s_bBannerExists);
    // The banner is now known to exist, so its two blocks are no longer added.
    EXPECT_EQ(eMemCard::GetSaveSize(0), 1);
    Bytes b = Read("banner.bin");
    ASSERT_EQ(b.size(), kBannerSize);
    EXPECT_EQ(Text(b, 0x20), u"VOLTARIX\u2122 2");
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
}

TEST_F(eMemCardTest, PicturesComeInTheSystemLanguageOrElseTheDefaultOne) {
    disc.Write("icon_ger.tpl", CardPicture(48, 48, 7));
    host::SetSCLanguage(SC_LANG_GERMAN);
    ASSERT_TRUE(eMemCard::Initialize());
    // 4608 is 48 x 48 texels at two bytes each; the banner's 24576 below is 192 x 64 x 2.
    EXPECT_EQ(Bytes(eMemCardPlatform::s_iconData, eMemCardPlatform::s_iconData + 4608), Texels(CardPicture(48, 48, 7)));
    // No German banner picture: the default language's.
    EXPECT_EQ(Bytes(eMemCardPlatform::s_bannerData, eMemCardPlatform::s_bannerData + 24576), Texels(banner));
}

// Some offsets are chosen so that a 32-bit sum would wrap: 0xFFFFFFE0 + 4608 gives 0x11E0, which
// lies inside the 4672-byte file. The bounds check must not add before it compares. Offset 65 is
// the nearest miss, since the texels then end one byte past the file.
TEST_F(eMemCardTest, DamagedPicturesAreRefusedAndLeaveTheImageZero) {
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"two images", tpl::WriteSolidTpl(48, 48, 0x8001, {.imageCount = 2})},
        {"wrong width", tpl::WriteSolidTpl(48, 48, 0x8001, {.headerWidth = 47})},
        {"wrong height", tpl::WriteSolidTpl(48, 48, 0x8001, {.headerHeight = 64})},
        {"wrong format", tpl::WriteSolidTpl(48, 48, 0x8001, {.format = tpl::kFormatRGBA8})},
        {"table past the end", Patched(8, 0xFFFFFFFCu)},
        {"header past the end", Patched(12, 0x7FFFFFF0u)},
        {"texels past the end", Patched(28, 0xFFFFFFE0u)},
        {"texels one byte short", Patched(28, 65)},
        {"truncated texels", tpl::WriteSolidTpl(48, 48, 0x8001, {.truncateTo = 64 + 4607})},
        {"truncated header", tpl::WriteSolidTpl(48, 48, 0x8001, {.truncateTo = 10})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disc.Write("icon_eng.tpl", c.file);
        std::vector<char> out(4608, 'Q');
        EXPECT_FALSE(eMemCardPlatform::ReadTPL("icon_%s.tpl", out.data(), 48, 48));
        // A bad picture does not fail start-up. SetUp had already loaded a good icon, so the zeros
        // below also show that the earlier image is not kept.
        ASSERT_TRUE(eMemCard::Initialize());
        EXPECT_EQ(Bytes(eMemCardPlatform::s_iconData, eMemCardPlatform::s_iconData + 4608), Bytes(4608, 0));
    }
    std::vector<char> out(16);
    EXPECT_FALSE(eMemCardPlatform::ReadTPL("nothing_%s.tpl", out.data(), 2, 2));
}

// --- Delete ----------------------------------------------------------------------------------

TEST_F(eMemCardTest, DeletingTheLastSaveRemovesTheBannerAndTheNextSaveWritesItAgain) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    ASSERT_EQ(Save("00000002", 2, kAbc), eMemCard::kStatusOk);
    EXPECT_EQ(Delete("00000001"), eMemCard::kStatusOk);
    // Another save remains, so the banner must stay until that one is deleted too.
    EXPECT_TRUE(Exists("banner.bin"));
    EXPECT_EQ(Delete("00000002"), eMemCard::kStatusOk);
    EXPECT_FALSE(Exists("00000002.SAV"));
    EXPECT_FALSE(Exists("banner.bin"));
    EXPECT_EQ(eMemCard::GetSaveSize(0), 3);
    ASSERT_EQ(Save("00000003", 3, kAbc), eMemCard::kStatusOk);
    EXPECT_EQ(Read("banner.bin").size(), kBannerSize);
}

TEST_F(eMemCardTest, AFailedDeleteKeepsItsStatusAndTheBanner) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    EXPECT_EQ(Delete("00000005"), eMemCard::kStatusNoFile);
    // This is the only save left, so a successful delete would have taken the banner with it. The
    // injected failure must stop both steps.
    host::InjectNANDResult(host::NANDCall::Delete, NAND_RESULT_BUSY);
    EXPECT_EQ(Delete("00000001"), eMemCard::kStatusBusy);
    EXPECT_TRUE(Exists("00000001.SAV"));
    EXPECT_TRUE(Exists("banner.bin"));
}

// --- The finder ------------------------------------------------------------------------------

TEST_F(eMemCardTest, TheFinderWalksFilesWhoseNamesBeginWithThePattern) {
    ASSERT_EQ(Save("00000002", 2, kAbc), eMemCard::kStatusOk);
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    ASSERT_EQ(Save("10000000", 3, kAbc), eMemCard::kStatusOk);
    // Writing a file below it is what creates the directory. It must not appear among the results
    // for "0".
    nand.Write((home + "/0dir/x").c_str(), {});  // a directory whose name matches

    struct Case {
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {"0", {"00000001", "00000002"}},
        {"1", {"10000000"}},
        {"ban", {"banner"}},
        {"banner.bin", {}},
        {"x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        eMemCardFinder finder(0, c.pattern);
        // Find answers false once at the end, and the call after that begins a new walk. The
        // expected lists are in name order although the saves were made in another order, and the
        // names come without their extension, which is why the pattern "banner.bin" matches
        // nothing.
        for (int pass = 0; pass < 2; ++pass) {  // an exhausted finder starts over
            std::vector<std::string> found;
            cStr name;
            while (finder.Find(&name, nullptr)) found.push_back(name.Get());
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
        }
    }
}

TEST_F(eMemCardTest, TheFinderHoldsTwoHundredFiftySixNamesOfTwelveCharacters) {
    for (int i = 0; i < 256; ++i) {
        char name[16];
        snprintf(name, sizeof name, "%08d.SAV", i);
        // Written straight to the flash rather than through Save, which would add banner.bin as an
        // extra entry.
        nand.Write(File(name).c_str(), {});
    }
    eMemCardFinder finder(0, "0");
    cStr name;
    int found = 0;
    while (finder.Find(&name, nullptr)) {
        char expected[16];
        snprintf(expected, sizeof expected, "%08d", found);
        ASSERT_STREQ(name.Get(), expected);
        ++found;
    }
    EXPECT_EQ(found, 256);
    // One entry more and the directory is not walked at all.
    nand.Write(File("banner.bin").c_str(), {});
    eMemCardFinder tooMany(0, "0");
    EXPECT_FALSE(tooMany.Find(&name, nullptr));
}

TEST_F(eMemCardTest, TheFinderStopsOnADirectoryError) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    host::InjectNANDResult(host::NANDCall::ReadDir, NAND_RESULT_CORRUPT);
    eMemCardFinder finder(0, "0");
    cStr name;
    // Find answers false both at the end of a walk and on an error; the status tells them apart.
    EXPECT_FALSE(finder.Find(&name, nullptr));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusCorrupt);
    EXPECT_TRUE(finder.Find(&name, nullptr));  // not started, so the next call tries again
}

// --- Statuses --------------------------------------------------------------------------------

TEST_F(eMemCardTest, FlashResultsMapToStatusesInSlotZero) {
    const long cases[][2] = {
        {0, 0},    {-1, 1},   {-8, 3},   {-10, 4},  {-14, 4},  {-12, 6},  {-15, 7},
        {-5, 7},   {-128, 9}, {-64, 9},  {-7, 9},   {-99, 9},  {12, 9},   {-6, 10},
        {-13, 10}, {-3, 14},  {-2, 14},  {-9, 15},  {-11, 17},
    };
    for (const auto& c : cases) {
        // A status outside the expected ones is set first, so a result left over from the previous
        // case cannot pass for a new one. Both the return value and slot 0 are then checked.
        eMemCard::SetStatus(0, eMemCard::kStatusListEnd);
        EXPECT_EQ(eMemCardPlatform::UpdateStatus(c[0]), c[1]) << c[0];
        EXPECT_EQ(eMemCard::GetStatus(0), c[1]) << c[0];
    }
    // None of the results in the table may turn reset off. NAND_RESULT_CORRUPT does, so it is
    // absent there and has its own test.
    cForceRestart();
    EXPECT_TRUE(cCheckResetState());
}

TEST_F(eMemCardTest, ACorruptFlashTurnsResetOffForTheRun) {
    EXPECT_EQ(eMemCardPlatform::UpdateStatus(NAND_RESULT_CORRUPT), eMemCard::kStatusCorrupt);
    cForceRestart();
    EXPECT_FALSE(cCheckResetState());
}

TEST_F(eMemCardTest, InitializeClearsStatusesAndSwitchesAutoSaveOnAndIsTheModules) {
    // Every slot is first put in the wrong state, so the checks below show what Initialize itself
    // sets.
    for (int i = 0; i < eMemCard::kMaxSlots; ++i) {
        eMemCard::SetStatus(i, eMemCard::kStatusFatal);
        eMemCard::s_bAutoSaveEnabled[i] = false;
    }
    ASSERT_TRUE(eMemCard::Initialize());
    for (int i = 0; i < eMemCard::kMaxSlots; ++i) {
        EXPECT_EQ(eMemCard::GetStatus(i), eMemCard::kStatusOk);
        EXPECT_TRUE(eMemCard::s_bAutoSaveEnabled[i]);
    }
    eMemCard::SetStatus(16, eMemCard::kStatusFatal);  // outside the slots: ignored
    EXPECT_EQ(eMemCard::GetStatus(16), eMemCard::kStatusOk);
    EXPECT_EQ(eMemCard::GetStatus(-1), eMemCard::kStatusOk);
    EXPECT_EQ(eEngine::GetModuleFunctions(eEngine::kMemCard).initialize, &eMemCard::Initialize);

    host::InjectNANDResult(host::NANDCall::Init, NAND_RESULT_FATAL_ERROR);
    EXPECT_FALSE(eMemCard::Initialize());
    host::InjectNANDResult(host::NANDCall::GetHomeDir, NAND_RESULT_FATAL_ERROR);
    EXPECT_FALSE(eMemCard::Initialize());
}

// --- Injected failures -----------------------------------------------------------------------

// A first save that fails leaves no file behind: an empty one would read as damaged
// and stand in the way of a later save that may not overwrite.
TEST_F(eMemCardTest, AFailedWriteOrCloseReportsItsStatusAndLeavesNoFileNorBanner) {
    struct Case {
        const char* what;
        host::NANDCall call;
        s32 result;
        int skip;
        S status;
    } cases[] = {
        {"header write", host::NANDCall::Write, NAND_RESULT_MAXBLOCKS, 0, eMemCard::kStatusBlockLimit},
        {"short header write", host::NANDCall::Write, 16, 0, eMemCard::kStatusFatal},
        {"payload write", host::NANDCall::Write, NAND_RESULT_ECC_CRIT, 1, eMemCard::kStatusBadFile},
        {"close", host::NANDCall::Close, NAND_RESULT_FATAL_ERROR, 0, eMemCard::kStatusFatal},
        {"open", host::NANDCall::Open, NAND_RESULT_MAXFD, 0, eMemCard::kStatusNoSpace},
        {"create", host::NANDCall::Create, NAND_RESULT_MAXFILES, 0, eMemCard::kStatusFileLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The skip count lets that many calls of the kind through before the injected result is
        // returned, so 1 on Write spares the header and hits the payload. A result that is not
        // negative stands for the bytes written: 16 of the header's 32 is a short write.
        host::InjectNANDResult(c.call, c.result, c.skip);
        EXPECT_EQ(Save("00000001", 1, kAbc), c.status);
        EXPECT_FALSE(Exists("00000001.SAV"));
        EXPECT_FALSE(Exists("banner.bin"));
        EXPECT_FALSE(nand.Exists("/tmp/banner.bin"));
        EXPECT_EQ(eMemCard::GetSaveSize(0), 3);
        // TearDown checks this too, but only once at the end; checking on each pass shows which
        // failure left a file open.
        EXPECT_EQ(host::OpenNANDFileCount(), 0);
    }
    // Then the first save without overwrite goes through.
    EXPECT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
}

// A save over an earlier one that fails part way, whether the flash refuses a piece
// (out of room, damaged) or takes only part of it, leaves the earlier save whole: it
// still loads.
TEST_F(eMemCardTest, ASaveThatFailsPartWayLeavesTheEarlierSaveWhole) {
    ASSERT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    const Bytes earlier = Read("00000001.SAV");
    struct Case {
        const char* what;
        s32 result;  // the payload write's answer
        S status;
    } cases[] = {
        {"no room for the payload", NAND_RESULT_MAXBLOCKS, eMemCard::kStatusBlockLimit},
        {"a damaged block", NAND_RESULT_ECC_CRIT, eMemCard::kStatusBadFile},
        {"a short payload write", 10, eMemCard::kStatusFatal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::InjectNANDResult(host::NANDCall::Write, c.result, 1);  // the header goes, the payload not
        EXPECT_EQ(Save("00000001", 1, Bytes(64, 'q'), true), c.status);
        // The header write goes through before the payload fails, so writing in place would have
        // left a header for 64 bytes over the old payload. Comparing every byte rules that out.
        EXPECT_EQ(Read("00000001.SAV"), earlier);
        Bytes out(3);
        EXPECT_EQ(Load("00000001", 1, &out), eMemCard::kStatusOk);
        EXPECT_EQ(out, kAbc);
    }
}

TEST_F(eMemCardTest, AFailedBannerCloseOrMoveLeavesTheBannerMissingAndTheSaveSucceeded) {
    struct Case {
        const char* what;
        host::NANDCall call;
        int skip;
    } cases[] = {
        {"close", host::NANDCall::Close, 1},  // the save's own close goes through
        {"move", host::NANDCall::Move, 0},
        {"write", host::NANDCall::Write, 2},  // header, payload, then the banner
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char name[16];
        // The saves themselves succeed and do not overwrite, so each pass needs a new name.
        snprintf(name, sizeof name, "%08d", ++n);
        host::InjectNANDResult(c.call, NAND_RESULT_FATAL_ERROR, c.skip);
        // A failed banner does not fail the save. The caller sees kStatusOk, and the missing
        // record shows only in the flag and in the two blocks GetSaveSize still adds.
        EXPECT_EQ(Save(name, 1, kAbc), eMemCard::kStatusOk);
        EXPECT_FALSE(eMemCardPlatform::s_bBannerExists);
        EXPECT_FALSE(Exists("banner.bin"));
        EXPECT_FALSE(nand.Exists("/tmp/banner.bin"));
        EXPECT_EQ(eMemCard::GetSaveSize(0), 3);
    }
    // The next save writes it.
    EXPECT_EQ(Save("00000009", 1, kAbc), eMemCard::kStatusOk);
    EXPECT_EQ(Read("banner.bin").size(), kBannerSize);
    EXPECT_EQ(eMemCard::GetSaveSize(0), 1);
}

TEST_F(eMemCardTest, ATemporaryBannerLeftBehindDoesNotBlockTheNextOne) {
    // The leftover is only 5 bytes long, so the full size below shows that a new record was
    // written rather than the old file moved.
    nand.Write("/tmp/banner.bin", Bytes(5, 1));
    EXPECT_EQ(Save("00000001", 1, kAbc), eMemCard::kStatusOk);
    EXPECT_EQ(Read("banner.bin").size(), kBannerSize);
}

}  // namespace
