// LZF codec: tokens decoded by hand, malformed input refused, the compressor's
// output worked out by hand, and both directions against liblzf.
#include <gtest/gtest.h>

#include <liblzf/lzf.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cLZF.h"
#include "tests/support/DiscFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Str(const char* s) { return Bytes(s, s + strlen(s)); }

// Decodes into a buffer larger than the capacity whose tail must stay untouched: past
// the capacity always, and past the decoded length when decoding succeeds.
unsigned int DecodeGuarded(const Bytes& in, unsigned int capacity, Bytes* out) {
    Bytes buf(capacity + 64, 0xCC);
    unsigned int n = cLZF::Decompress(in.data(), static_cast<unsigned int>(in.size()), buf.data(), capacity);
    for (size_t i = n ? n : capacity; i < buf.size(); ++i) {
        EXPECT_EQ(buf[i], 0xCC) << "written past " << (n ? "the decoded length" : "the capacity") << " at " << i;
    }
    out->assign(buf.begin(), buf.begin() + n);
    return n;
}

struct DecodeCase {
    const char* what;
    Bytes in;
    unsigned int capacity;
    Bytes expected;  // empty: the decoder must fail with 0
};

TEST(cLZF, DecodesTokensWorkedOutByHand) {
    const DecodeCase cases[] = {
        {"literal run of three", {0x02, 'a', 'b', 'c'}, 16, Str("abc")},
        {"run of one, then length field 1 at distance 1", {0x00, 'a', 0x20, 0x00}, 16, Str("aaaa")},
        {"distance 2 repeats a pair", {0x01, 'a', 'b', 0x40, 0x01}, 16, Str("ababab")},
        {"length byte: 7 + 5 + 2 copies", {0x00, 'x', 0xE0, 0x05, 0x00}, 32, Str("xxxxxxxxxxxxxxx")},
        {"exactly the capacity", {0x02, 'a', 'b', 'c'}, 3, Str("abc")},
        {"nothing in, nothing out", {}, 8, {}},
    };
    for (const DecodeCase& c : cases) {
        Bytes out;
        EXPECT_EQ(DecodeGuarded(c.in, c.capacity, &out), c.expected.size()) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(cLZF, WritesNothingPastTheDecodedLength) {
    // Ample capacity, so that a decoder copying in fixed-size pieces has room to spill.
    Bytes shortRuns = {0x01, 'a', 'b'};
    for (int i = 0; i < 15; ++i) shortRuns.insert(shortRuns.end(), {0x00, 'c'});
    const DecodeCase cases[] = {
        {"a run of two, then fifteen runs of one", shortRuns, 64, Str("abccccccccccccccc")},
        {"eight literals, then a match of ten at distance eight",
         {0x07, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE0, 0x01, 0x07}, 64, Str("abcdefghabcdefghab")},
        {"eight literals, then a match of nine at distance eight",
         {0x07, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE0, 0x00, 0x07}, 64, Str("abcdefghabcdefgha")},
        {"nine literals, then a match of three at distance nine",
         {0x08, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x20, 0x08}, 64, Str("abcdefghiabc")},
        {"two literals, then a match of five at distance two", {0x01, 'a', 'b', 0x60, 0x01}, 64, Str("abababa")},
    };
    for (const DecodeCase& c : cases) {
        Bytes out;
        EXPECT_EQ(DecodeGuarded(c.in, c.capacity, &out), c.expected.size()) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(cLZF, RefusesMalformedInput) {
    const DecodeCase cases[] = {
        {"reference before the output start", {0x20, 0x00}, 16, {}},
        {"reference one byte too far back", {0x00, 'a', 0x20, 0x01}, 16, {}},
        {"literal run past the capacity", {0x02, 'a', 'b', 'c'}, 2, {}},
        {"reference past the capacity", {0x00, 'a', 0x20, 0x00}, 3, {}},
        {"literal run past the input end", {0x05, 'a', 'b'}, 16, {}},
        {"reference without its distance byte", {0x00, 'a', 0x20}, 16, {}},
        {"long reference without its length byte", {0x00, 'a', 0xE0}, 16, {}},
        {"long reference without its distance byte", {0x00, 'a', 0xE0, 0x01}, 16, {}},
        {"good tokens, then a cut one", {0x00, 'a', 0x20, 0x00, 0x03, 'b'}, 16, {}},
    };
    for (const DecodeCase& c : cases) {
        Bytes out;
        EXPECT_EQ(DecodeGuarded(c.in, c.capacity, &out), 0u) << c.what;
    }
    EXPECT_EQ(cLZF::Decompress(nullptr, 4, nullptr, 4), 0u);
}

TEST(cLZF, ReachesBackTheFullDistanceOf8192) {
    // 256 runs of 32 literals, then length field 1 with distance bits all set.
    Bytes in, expected;
    for (int run = 0; run < 256; ++run) {
        in.push_back(31);
        for (int i = 0; i < 32; ++i) {
            uint8_t b = static_cast<uint8_t>(run * 7 + i * 13);
            in.push_back(b);
            expected.push_back(b);
        }
    }
    in.insert(in.end(), {0x3F, 0xFF});
    for (int i = 0; i < 3; ++i) expected.push_back(expected[i]);
    Bytes out;
    EXPECT_EQ(DecodeGuarded(in, 8195, &out), 8195u);
    EXPECT_EQ(out, expected);
    // One byte less of history puts the source before the start.
    Bytes shortIn(in.begin() + 1, in.end());
    shortIn[0] = 30;
    EXPECT_EQ(DecodeGuarded(shortIn, 8195, &out), 0u);
}

struct EncodeCase {
    const char* what;
    Bytes in;
    Bytes expected;
};

TEST(cLZF, CompressesAsWorkedOutByHand) {
    const EncodeCase cases[] = {
        // The first position never matches; at 2 a match of 4 (two bytes kept back).
        {"eight a", Str("aaaaaaaa"), {0x01, 'a', 'a', 0x40, 0x00, 0x01, 'a', 'a'}},
        // At 4, "bca" matches position 1 at distance 3; the rest is too short.
        {"abc thrice", Str("abcabcabc"), {0x03, 'a', 'b', 'c', 'a', 0x20, 0x02, 0x01, 'b', 'c'}},
        // 264 bytes at most per match, with the length byte; then 32 more.
        {"300 zeros", Bytes(300, 0), {0x01, 0, 0, 0xE0, 0xFF, 0x00, 0xE0, 0x17, 0x00, 0x01, 0, 0}},
        {"short input is one run", Str("xy"), {0x01, 'x', 'y'}},
    };
    for (const EncodeCase& c : cases) {
        Bytes out(c.expected.size() + 64);
        unsigned int n = cLZF::Compress(c.in.data(), static_cast<unsigned int>(c.in.size()), out.data(),
                                        static_cast<unsigned int>(out.size()));
        out.resize(n);
        EXPECT_EQ(out, c.expected) << c.what;
        // The exact size is enough room, a byte less is not.
        Bytes exact(c.expected.size());
        EXPECT_EQ(cLZF::Compress(c.in.data(), static_cast<unsigned int>(c.in.size()), exact.data(),
                                 static_cast<unsigned int>(exact.size())),
                  c.expected.size())
            << c.what;
        EXPECT_EQ(cLZF::Compress(c.in.data(), static_cast<unsigned int>(c.in.size()), exact.data(),
                                 static_cast<unsigned int>(exact.size() - 1)),
                  0u)
            << c.what;
    }
}

TEST(cLZF, CompressRefusesEmptyInputAndNoRoom) {
    Bytes in = Str("abc"), out(16);
    EXPECT_EQ(cLZF::Compress(in.data(), 0, out.data(), 16), 0u);
    EXPECT_EQ(cLZF::Compress(in.data(), 3, out.data(), 0), 0u);
    // Random bytes do not shrink: into 32,767 bytes they do not fit.
    Bytes random = fixture::RandomBytes(32768);
    Bytes packed(32767);
    EXPECT_EQ(cLZF::Compress(random.data(), 32768, packed.data(), 32767), 0u);
}

enum LZFInput { kTextInput, kBinaryInput, kZerosInput, kRandomInput };

class cLZFInterop : public ::testing::TestWithParam<LZFInput> {
protected:
    Bytes Chunk(uint32_t seed) const {
        switch (GetParam()) {
            case kTextInput:
                return fixture::TextBytes(32768, seed);
            case kBinaryInput:
                return fixture::BinaryBytes(32768, seed);
            case kZerosInput:
                return Bytes(32768, 0);
            default: return fixture::RandomBytes(32768, seed);
        }
    }
    // Room for data that does not shrink: one control byte per 32 literals.
    static constexpr unsigned int kRoom = 32768 + 32768 / 32 + 64;
};

TEST_P(cLZFInterop, EngineOutputDecodesWithLiblzf) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Bytes in = Chunk(seed), packed(kRoom), out(32768 + 64);
        unsigned int n = cLZF::Compress(in.data(), 32768, packed.data(), kRoom);
        ASSERT_GT(n, 0u);
        if (GetParam() != kRandomInput) {
            EXPECT_LE(n, 32767u) << "should fit a container chunk";
        }
        EXPECT_EQ(lzf_decompress(packed.data(), n, out.data(), 32768), 32768u);
        out.resize(32768);
        EXPECT_EQ(out, in) << "seed " << seed;
    }
}

TEST_P(cLZFInterop, LiblzfOutputDecodesWithTheEngine) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Bytes in = Chunk(seed), packed(kRoom), out;
        unsigned int n = lzf_compress(in.data(), 32768, packed.data(), kRoom);
        ASSERT_GT(n, 0u);
        packed.resize(n);
        EXPECT_EQ(DecodeGuarded(packed, 32768, &out), 32768u);
        EXPECT_EQ(out, in) << "seed " << seed;
        // And the decoder needs every byte of it.
        Bytes cut(packed.begin(), packed.end() - 1);
        EXPECT_EQ(DecodeGuarded(cut, 32768, &out), 0u) << "seed " << seed;
        EXPECT_EQ(DecodeGuarded(packed, 32767, &out), 0u) << "seed " << seed;
    }
}

TEST(cLZF, StreamsOfEverySizeLeaveNothingBehindTheirEnd) {
    // Whatever token ends a stream, with room to spare behind it: liblzf's streams of
    // text and binary records from 1 to 600 bytes, decoded into 64 bytes more.
    for (uint32_t size = 1; size <= 600; ++size) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(testing::Message() << "size " << size << (kind ? " binary" : " text"));
            const Bytes in = kind ? fixture::BinaryBytes(size, size) : fixture::TextBytes(size, size);
            Bytes packed(size + size / 32 + 64), out;
            const unsigned int n = lzf_compress(in.data(), size, packed.data(), static_cast<unsigned int>(packed.size()));
            ASSERT_GT(n, 0u);
            packed.resize(n);
            ASSERT_EQ(DecodeGuarded(packed, size + 64, &out), size);
            ASSERT_EQ(out, in);
        }
    }
}

std::string KindName(const ::testing::TestParamInfo<LZFInput>& info) {
    static const char* const kNames[] = {"Text", "Binary", "Zeros", "Random"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Chunks, cLZFInterop, ::testing::Values(kTextInput, kBinaryInput, kZerosInput, kRandomInput),
                         KindName);

}  // namespace
