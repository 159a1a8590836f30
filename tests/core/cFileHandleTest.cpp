// Disc file handles: the read-ahead windows, direct reads, the compressed
// container and its damage, the ring of open handles and the threads using it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "core/cFileHandle.h"
#include "core/cFileSystem.h"
#include "core/cLZF.h"
#include "core/cMemPool.h"
#include "core/cThread.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Spans = std::vector<std::pair<int, int>>;  // offset, length of each drive read

// Exercises cFileHandle against a simulated disc drive: a test writes files through the fixture's
// disc folder, opens them double-buffered or with flags 0, and checks the bytes delivered, the
// position and, where it matters, the exact drive reads. Plain files come first, then containers
// of 32,768-byte chunks, intact and damaged, then the ring of open handles, drive errors and
// several threads at once. The read log, the drive status and the list of open handles are shared
// state, so the fixture resets the drive around each test and then checks that handles and pool
// buffers are gone.
constexpr unsigned int kDB = cFileHandle::kDoubleBuffered;

// Taking the log also empties it, so each call gives just the reads made since the log was last
// taken. Tests call host::TakeDVDReadLog() alone to drop earlier entries before the step they
// measure.
Spans Reads() {
    Spans out;
    for (const host::DVDReadRecord& r : host::TakeDVDReadLog()) out.push_back({r.offset, r.length});
    return out;
}

// The range must lie inside b: from + n may equal b.size() but not exceed it, since the iterators
// are not checked.
Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Pack(const Bytes& in) {
    // Room for data that does not shrink: LZF spends one control byte on up to 32 literals, so
    // 32,768 bytes can grow by 1,024, and 64 spare bytes come on top.
    Bytes out(in.size() + in.size() / 32 + 64);
    unsigned int n = cLZF::Compress(in.data(), static_cast<unsigned int>(in.size()), out.data(),
                                    static_cast<unsigned int>(out.size()));
    out.resize(n);
    return out;
}

unsigned int PoolUsed() { return g_fileBuffersPool.GetAllocator()->GetUsedSize(); }

// Every test leaves no handle open and every buffer back in the pool.
class cFileHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        usedBefore = PoolUsed();
    }
    void TearDown() override {
        // Handles are locals of the test bodies, so their destructors have run by now and must
        // have unlinked them, closed the drive's files and returned the buffers.
        EXPECT_EQ(cFileHandlePlatform::s_pOpenFileList, nullptr);
        EXPECT_EQ(host::OpenDVDFileCount(), 0);
        EXPECT_EQ(PoolUsed(), usedBefore) << "file buffers leaked";
        host::ResetDVD();
    }

    unsigned int usedBefore = 0;
    fixture::DiscFolder disc;
};

// --- Plain files ----------------------------------------------------------------------

TEST_F(cFileHandleTest, DoubleBufferedWindowsMoveAt32KAnd64KOf70000Bytes) {
    // Two full windows and a short third one, so the test sees a window move with data still ahead
    // and another with nothing left to read.
    Bytes data = fixture::BinaryBytes(70000);
    disc.Write("plain.bin", data);
    host::TakeDVDReadLog();

    cFileHandle f;
    ASSERT_TRUE(f.Open("plain.bin", kDB));
    EXPECT_FALSE(f.IsCompressed());
    EXPECT_EQ(f.GetSize(), 70000u);
    EXPECT_EQ(Reads(), (Spans{{0, 32768}, {32768, 32768}}));  // window 0 waited for, window 1 ahead

    Bytes out(70000);
    // Stops one byte short of the window's end: position 32,767 still belongs to window 0, so the
    // drive stays idle.
    EXPECT_EQ(f.Read(out.data(), 32767), 32767u);
    EXPECT_TRUE(Reads().empty());
    EXPECT_EQ(f.GetCurrentBuffer(), 0);

    // Reaching 32,768 moves on: buffer 0 takes the third window, 70,000 - 65,536 =
    // 4,464 bytes, which the drive moves as 4,480.
    EXPECT_EQ(f.Read(&out[32767], 1), 1u);
    EXPECT_EQ(f.GetCurrentBuffer(), 1);
    EXPECT_EQ(f.GetBufferPos(0), 65536u);
    EXPECT_EQ(f.GetCurrentPos(), 32768u);
    EXPECT_EQ(Reads(), (Spans{{65536, 4480}}));

    // At 65,536 again; the window after it lies past the end and is not read.
    EXPECT_EQ(f.Read(&out[32768], 32768), 32768u);
    EXPECT_EQ(f.GetCurrentBuffer(), 0);
    // Buffer 1 gets the position it would serve, 65,536 + 32,768, although no data is read for it.
    EXPECT_EQ(f.GetBufferPos(1), 98304u);
    EXPECT_TRUE(Reads().empty());

    EXPECT_EQ(f.Read(&out[65536], 10000), 4464u);  // cut at the end
    EXPECT_EQ(f.Read(out.data(), 1), 0u);
    EXPECT_EQ(out, data);

    // Back to 100: neither window holds it, both are filled again.
    f.SetCurrentPos(100);
    EXPECT_EQ(Reads(), (Spans{{0, 32768}, {32768, 32768}}));
    EXPECT_EQ(f.GetBufferPos(0), 0u);
    EXPECT_EQ(f.GetBufferPos(1), 32768u);
    EXPECT_EQ(f.GetCurrentPos(), 100u);
    Bytes ten(10);
    EXPECT_EQ(f.Read(ten.data(), 10), 10u);
    EXPECT_EQ(ten, Slice(data, 100, 10));
}

// A seek chooses its work by where the target lies: in the current window it changes the position
// alone, in the window ahead it moves on, and outside both it fills both again.
TEST_F(cFileHandleTest, SeekingIntoAWindowReadsNothingAndIntoTheNextMovesOn) {
    Bytes data = fixture::TextBytes(70000);
    disc.Write("t.txt", data);
    cFileHandle f;
    ASSERT_TRUE(f.Open("t.txt", kDB));
    host::TakeDVDReadLog();

    f.SetCurrentPos(5000);
    EXPECT_TRUE(Reads().empty());
    f.SetCurrentPos(40000);  // in the window ahead
    // Position 40,000 lies in buffer 1's window, so buffer 1 becomes current and buffer 0, now
    // behind, takes the third window. A sequential read does the same on reaching 32,768.
    EXPECT_EQ(Reads(), (Spans{{65536, 4480}}));
    EXPECT_EQ(f.GetCurrentBuffer(), 1);
    f.SetCurrentPos(32768);
    EXPECT_TRUE(Reads().empty());
    Bytes out(3);
    EXPECT_EQ(f.Read(out.data(), 3), 3u);
    EXPECT_EQ(out, Slice(data, 32768, 3));
    // The last byte sits in the third window, which buffer 0 already holds; asking for 3 bytes
    // there gives 1.
    f.SetCurrentPos(69999);
    EXPECT_EQ(f.Read(out.data(), 3), 1u);
    EXPECT_EQ(out[0], data[69999]);
}

// With flags 0 there are no read-ahead windows. The drive is asked for whole 32-byte units, while
// the caller may use any offset, length and address, so the wanted bytes have to be picked out of
// the units around them.
TEST_F(cFileHandleTest, DirectReadsTakeAnyPositionAndBuffer) {
    Bytes data = fixture::TextBytes(40000);
    disc.Write("t.txt", data);
    host::TakeDVDReadLog();
    cFileHandle f;
    ASSERT_TRUE(f.Open("t.txt", 0));
    EXPECT_EQ(Reads(), (Spans{{0, 32}}));  // the container check: 8 bytes as one unit

    // 7 bytes at 32,765 into an odd address: units 32,736 to 32,800.
    f.SetCurrentPos(32765);
    // The filler shows whether neighbours that share a unit with the wanted bytes spill into the
    // caller's buffer; buf[0] and buf[8] border the seven bytes read.
    Bytes buf(16, 0xCC);
    EXPECT_EQ(f.Read(&buf[1], 7), 7u);
    EXPECT_EQ(Reads(), (Spans{{32736, 64}}));
    EXPECT_EQ(Slice(buf, 1, 7), Slice(data, 32765, 7));
    EXPECT_EQ(buf[0], 0xCC);
    EXPECT_EQ(buf[8], 0xCC);
    EXPECT_EQ(f.GetCurrentPos(), 32772u);

    f.SetCurrentPos(3);
    // Exactly the 40,000 - 3 bytes left, so a read that did not cut the requested 50,000 would run
    // past the vector.
    Bytes out(39997);
    EXPECT_EQ(f.Read(out.data(), 50000), 39997u);
    EXPECT_EQ(out, Slice(data, 3, 39997));
    EXPECT_EQ(f.Read(out.data(), 1), 0u);
}

// A true opens means that Open succeeds and the file reads back as exactly these bytes; a false
// one means that Open fails and the handle stays closed.
struct SmallFile {
    const char* what;
    Bytes bytes;
    bool opens;
};

// A container is recognised by two words in its first 8 bytes. Fewer bytes, or a second word that
// differs, mean a plain file. Both words commit the handle to the container path, where a total of
// 8 or 12 bytes is too short for the size and the chunk count.
TEST_F(cFileHandleTest, FilesTooShortForAContainerAreReadUnchanged) {
    const SmallFile cases[] = {
        {"empty", {}, true},
        {"seven bytes", {'a', 'b', 'c', 'd', 'e', 'f', 'g'}, true},
        {"seven bytes starting like a container", {0x2F, 0xA9, 0xC0, 0x56, 0xCD, 0x33, 0x2E}, true},
        {"first word only", {0x2F, 0xA9, 0xC0, 0x56, 0, 0, 0, 0, 1}, true},
        // The two words promise a header that is not there.
        {"both words, no header", {0x2F, 0xA9, 0xC0, 0x56, 0xCD, 0x33, 0x2E, 0x57}, false},
        {"both words, size, no count", {0x2F, 0xA9, 0xC0, 0x56, 0xCD, 0x33, 0x2E, 0x57, 0, 0, 0, 0}, false},
    };
    for (unsigned int flags : {kDB, 0u}) {
        for (const SmallFile& c : cases) {
            disc.Write("small.bin", c.bytes);
            // Declared inside the loop, so the handle closes before the next case rewrites the
            // same file.
            cFileHandle f;
            ASSERT_EQ(f.Open("small.bin", flags), c.opens) << c.what;
            if (!c.opens) {
                EXPECT_FALSE(f.IsOpen()) << c.what;
                continue;
            }
            EXPECT_FALSE(f.IsCompressed()) << c.what;
            EXPECT_EQ(f.GetSize(), c.bytes.size()) << c.what;
            // Eight bytes more than the file holds, so the read has to be cut at the end, even for
            // the empty file.
            Bytes out(c.bytes.size() + 8, 0xCC);
            EXPECT_EQ(f.Read(out.data(), static_cast<unsigned int>(out.size())), c.bytes.size()) << c.what;
            out.resize(c.bytes.size());
            EXPECT_EQ(out, c.bytes) << c.what;
        }
    }
}

// A failed Open leaves the handle closed but reusable: the same f opens a good path afterwards.
// The name keeps the caller's spelling, backslash included, until Close clears it.
TEST_F(cFileHandleTest, MissingFilesAndOverlongPathsDoNotOpen) {
    disc.Write("Dir/a.bin", "x", 1);
    cFileHandle f;
    EXPECT_FALSE(f.Open("Dir/b.bin", kDB));
    EXPECT_FALSE(f.Open(std::string(300, 'a').c_str(), kDB));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.Open("Dir\\a.bin", kDB));  // '\' is a separator too
    EXPECT_STREQ(f.GetName(), "Dir\\a.bin");
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_STREQ(f.GetName(), "");
}

// Create and Append report failure and Write returns 0, yet Write still advances the position by
// the requested length, so two calls of 4 bytes give 8. Code that tracks its place through
// GetCurrentPos() therefore sees the same numbers as if the data had been stored.
TEST_F(cFileHandleTest, NothingIsCreatedOrWrittenOnThisPlatform) {
    disc.Write("src.bin", fixture::TextBytes(1000));
    cFileHandle f;
    EXPECT_FALSE(f.Create("out.bin", cFileHandle::kCompressOnClose));
    // The name is kept even though the creation failed and the handle is not open.
    EXPECT_STREQ(f.GetName(), "out.bin");
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Append("log.txt"));
    EXPECT_EQ(f.Write("abcd", 4), 0u);
    EXPECT_EQ(f.Write("abcd", 4), 0u);
    EXPECT_EQ(f.GetCurrentPos(), 8u);  // the position moves, nothing is stored
    f.Close();
    EXPECT_EQ(f.GetCurrentPos(), 0u);
    EXPECT_FALSE(cFileSystem::Compress("src.bin", "src.pak", false, false));
    EXPECT_FALSE(cFileSystem::Exists("src.pak"));
    EXPECT_FALSE(cFileSystem::Exists("out.bin"));

    // On a file open for reading, writing moves the position as a seek would.
    Bytes data = fixture::TextBytes(70000);
    disc.Write("t.txt", data);
    ASSERT_TRUE(f.Open("t.txt", kDB));
    Bytes out(5);
    EXPECT_EQ(f.Read(out.data(), 5), 5u);
    // A null source works because no data is taken from it. The move from 5 to 40,005 crosses into
    // the second window, and the read after it must deliver bytes from there, not from the window
    // left behind.
    EXPECT_EQ(f.Write(nullptr, 40000), 0u);
    EXPECT_EQ(f.GetCurrentPos(), 40005u);
    EXPECT_EQ(f.Read(out.data(), 5), 5u);
    EXPECT_EQ(out, Slice(data, 40005, 5));
}

// --- Containers -------------------------------------------------------------------------

class cFileHandleContainer : public cFileHandleTest, public ::testing::WithParamInterface<unsigned int> {
protected:
    // The parameter is the flags value given to Open, so each TEST_P body runs once
    // double-buffered and once direct.
    unsigned int Flags() const { return GetParam(); }
    bool Direct() const { return Flags() == 0; }
};

// 40,000 bytes make chunk 0 of 32,768 bytes and chunk 1 of 7,232. GetBufferPos(2) gives the
// uncompressed position of the chunk now unpacked, so it shows when one is loaded: on opening, on
// a seek into another chunk, and when a read needs a byte beyond the loaded chunk.
TEST_P(cFileHandleContainer, ReadingCrossesIntoChunkOneAfter32768Bytes) {
    Bytes data = fixture::TextBytes(40000);
    Bytes packed = fixture::WriteContainer(data);
    ASSERT_EQ(fixture::GetWord(packed, 12), 3u);  // two chunks and the end entry
    disc.Write("c.pak", packed);

    cFileHandle f;
    ASSERT_TRUE(f.Open("c.pak", Flags()));
    EXPECT_TRUE(f.IsCompressed());
    EXPECT_EQ(f.GetSize(), 40000u);
    EXPECT_EQ(f.GetRawSize(), packed.size());
    EXPECT_EQ(f.GetChunkCount(), 3u);
    EXPECT_EQ(f.GetBufferPos(2), 0u);
    EXPECT_EQ(f.GetCurrentPos(), 0u);

    Bytes out(40000);
    EXPECT_EQ(f.Read(out.data(), 32768), 32768u);
    EXPECT_EQ(f.GetBufferPos(2), 0u);  // ending on the chunk's end loads nothing yet
    EXPECT_EQ(f.GetCurrentPos(), 32768u);
    EXPECT_EQ(f.Read(&out[32768], 40000), 7232u);
    EXPECT_EQ(f.GetBufferPos(2), 32768u);
    EXPECT_EQ(out, data);

    // 32,767 and 32,768 lie in different chunks.
    f.SetCurrentPos(32767);
    // The seek itself brings chunk 0 back, before any read asks for its bytes.
    EXPECT_EQ(f.GetBufferPos(2), 0u);
    Bytes two(2);
    // One byte from each chunk: the read copies the last byte of chunk 0, loads chunk 1 and copies
    // its first byte.
    EXPECT_EQ(f.Read(two.data(), 2), 2u);
    EXPECT_EQ(two, Slice(data, 32767, 2));
    EXPECT_EQ(f.GetBufferPos(2), 32768u);

    // Back inside the loaded chunk only the offset changes.
    host::TakeDVDReadLog();
    f.SetCurrentPos(32773);
    EXPECT_EQ(f.GetBufferPos(2), 32768u);
    // Without read-ahead, a drive read here would mean that the chunk was loaded again. The
    // double-buffered mode may have window reads of its own, so nothing is claimed for it.
    if (Direct()) {
        EXPECT_TRUE(Reads().empty());
    }
    EXPECT_EQ(f.Read(two.data(), 2), 2u);
    EXPECT_EQ(two, Slice(data, 32773, 2));
}

// The second argument gives the storage form for each chunk: chunk 0 packed, chunk 1 raw. The raw
// bit in a chunk's table entry tells the reader to copy the stored bytes instead of unpacking
// them, and one read has to handle both forms.
TEST_P(cFileHandleContainer, ARawChunkIsCopiedAsItIs) {
    Bytes data = fixture::TextBytes(40000);
    Bytes packed = fixture::WriteContainer(data, {false, true});
    EXPECT_EQ(fixture::GetWord(packed, fixture::ContainerEntryAt(0)) & fixture::kRawChunkBit, 0u);
    EXPECT_NE(fixture::GetWord(packed, fixture::ContainerEntryAt(1)) & fixture::kRawChunkBit, 0u);
    disc.Write("c.pak", packed);
    cFileHandle f;
    ASSERT_TRUE(f.Open("c.pak", Flags()));
    Bytes out(40000);
    EXPECT_EQ(f.Read(out.data(), 40000), 40000u);
    EXPECT_EQ(out, data);
}

TEST_P(cFileHandleContainer, IncompressibleDataIsStoredRawAndReadBack) {
    // Chunk 0 is all random and must be stored raw; chunk 2 starts at 65,536, holds nothing but
    // sevens and must be packed. Chunk 1 mixes 17,232 random bytes with 15,536 sevens, and its
    // form is left open.
    Bytes data = Concat(fixture::RandomBytes(50000), Bytes(20000, 7));
    Bytes packed = fixture::WriteContainer(data);
    EXPECT_NE(fixture::GetWord(packed, fixture::ContainerEntryAt(0)) & fixture::kRawChunkBit, 0u);
    EXPECT_EQ(fixture::GetWord(packed, fixture::ContainerEntryAt(2)) & fixture::kRawChunkBit, 0u);
    disc.Write("c.pak", packed);
    cFileHandle f;
    ASSERT_TRUE(f.Open("c.pak", Flags()));
    Bytes out(70000);
    // The piece at 31,968 crosses 32,768 and the one at 64,935 crosses 65,536. The last starts at
    // 69,930 and asks for 999 bytes with room for 70, so it depends on Read stopping at the file's
    // size.
    for (size_t at = 0; at < out.size(); at += 999)  // pieces that straddle every boundary
        EXPECT_EQ(f.Read(&out[at], 999), std::min<size_t>(999, out.size() - at));
    EXPECT_EQ(out, data);
}

TEST_P(cFileHandleContainer, AnEmptyContainerOpensWithoutAChunk) {
    Bytes packed = fixture::WriteContainer(Bytes());
    // Worked out: the two words, size 0, N = 1, one entry pointing just past the table.
    EXPECT_EQ(packed, (Bytes{0x2F, 0xA9, 0xC0, 0x56, 0xCD, 0x33, 0x2E, 0x57, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 20}));
    disc.Write("e.pak", packed);
    cFileHandle f;
    ASSERT_TRUE(f.Open("e.pak", Flags()));
    EXPECT_TRUE(f.IsCompressed());
    EXPECT_EQ(f.GetSize(), 0u);
    // With no chunk to load, the position must stay kEmpty; a 0 would claim that chunk 0 is in the
    // buffer.
    EXPECT_EQ(f.GetBufferPos(2), cFileHandle::kEmpty);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);
    EXPECT_EQ(f.GetCurrentPos(), 0u);
    EXPECT_EQ(f.GetBufferPos(2), cFileHandle::kEmpty);
}

// 65,536 bytes fill two chunks exactly, so position 65,536 falls on index 2, which is the end
// entry and no chunk. A seek there must not try to load it, and chunk 0 from the opening stays in
// the buffer.
TEST_P(cFileHandleContainer, PositionAtTheEndLoadsNothing) {
    Bytes data = fixture::BinaryBytes(65536);
    disc.Write("c.pak", fixture::WriteContainer(data));
    cFileHandle f;
    ASSERT_TRUE(f.Open("c.pak", Flags()));
    EXPECT_EQ(f.GetChunkCount(), 3u);
    host::TakeDVDReadLog();
    f.SetCurrentPos(65536);
    EXPECT_EQ(f.GetCurrentPos(), 65536u);
    EXPECT_EQ(f.GetBufferPos(2), 0u);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);
    // A position past the end is kept as given, not pulled back to the size, and reads from it
    // return 0.
    f.SetCurrentPos(100000);
    EXPECT_EQ(f.GetCurrentPos(), 100000u);
    EXPECT_EQ(f.Read(&c, 1), 0u);
    EXPECT_EQ(f.GetBufferPos(2), 0u);
    if (Direct()) {
        EXPECT_TRUE(Reads().empty());
    }

    // This is the last byte of chunk 1, so the seek does load a chunk. The read asks for 5 bytes
    // with room for one and must be cut to 1.
    f.SetCurrentPos(65535);
    EXPECT_EQ(f.GetBufferPos(2), 32768u);
    EXPECT_EQ(f.Read(&c, 5), 1u);
    EXPECT_EQ(static_cast<uint8_t>(c), data[65535]);
    EXPECT_EQ(f.Read(&c, 1), 0u);
}

// Runs each TEST_P of the class in both modes and puts the mode's name into the test name, so a
// failure tells which mode it came from.
INSTANTIATE_TEST_SUITE_P(Modes, cFileHandleContainer, ::testing::Values(kDB, 0u),
                         [](const ::testing::TestParamInfo<unsigned int>& info) {
                             return std::string(info.param ? "DoubleBuffered" : "Direct");
                         });

// A valid 40,000-byte container (N = 3) to damage.
struct Damage {
    const char* what;
    // Changes the container in place and may shorten it. This is a plain function pointer, so the
    // lambdas in the table cannot capture anything.
    void (*apply)(Bytes& c);
};

// For 40,000 bytes the count must be 3, two chunks and the end entry. A size of 65,537 would need
// 4 and 32,768 would need 2, so size and count contradict each other. The table runs from byte 16
// up to 28, which makes 20 an impossible chunk offset; entries may not run backwards or point past
// the file. Cutting to 20 bytes leaves one entry of three, and 14 ends inside the count.
const Damage kHeaderDamage[] = {
    {"count one short", [](Bytes& c) { fixture::PutWord(c, 12, 2); }},
    {"count one over", [](Bytes& c) { fixture::PutWord(c, 12, 4); }},
    {"count huge", [](Bytes& c) { fixture::PutWord(c, 12, 0x40000000); }},
    {"size needs a third chunk", [](Bytes& c) { fixture::PutWord(c, 8, 65537); }},
    {"size fits one chunk", [](Bytes& c) { fixture::PutWord(c, 8, 32768); }},
    {"size past the largest container", [](Bytes& c) { fixture::PutWord(c, 8, 0xFFFFFFFF); }},
    {"entries run backwards",
     [](Bytes& c) { fixture::PutWord(c, fixture::ContainerEntryAt(1), fixture::GetWord(c, 16) - 1); }},
    {"entry inside the table", [](Bytes& c) { fixture::PutWord(c, fixture::ContainerEntryAt(0), 20); }},
    {"end entry past the file",
     [](Bytes& c) { fixture::PutWord(c, fixture::ContainerEntryAt(2), static_cast<uint32_t>(c.size() + 1)); }},
    {"raw entry past the file",
     [](Bytes& c) {
         // The raw bit shares the word with the offset, so it has to be masked off before the
         // offset is compared with the file's size.
         fixture::PutWord(c, fixture::ContainerEntryAt(1), fixture::kRawChunkBit | static_cast<uint32_t>(c.size() + 64));
     }},
    {"table cut short", [](Bytes& c) { c.resize(20); }},
    {"header cut short", [](Bytes& c) { c.resize(14); }},
};

// Open itself must notice this damage, before any read. Each case starts from a fresh copy of the
// good container, so the damages do not add up.
TEST_F(cFileHandleTest, ADamagedHeaderOrChunkTableFailsTheOpen) {
    Bytes good = fixture::WriteContainer(fixture::TextBytes(40000));
    for (unsigned int flags : {kDB, 0u}) {
        for (const Damage& d : kHeaderDamage) {
            Bytes c = good;
            d.apply(c);
            disc.Write("d.pak", c);
            cFileHandle f;
            EXPECT_FALSE(f.Open("d.pak", flags)) << d.what;
            EXPECT_FALSE(f.IsOpen()) << d.what;
        }
    }
}

// The two lengths still add up to 40,000, so the stored length of chunk 0 is what fails the open.
// Moving one byte over to chunk 1 makes the layout valid, and the same handle then opens it.
TEST_F(cFileHandleTest, AChunkStoredLongerThan32KFailsTheOpen) {
    // Raw chunk 0 of 32,769 bytes: one more than any buffer holds.
    Bytes c = fixture::AssembleContainer(40000, {{Bytes(32769, 1), true}, {Bytes(7231, 2), true}});
    disc.Write("d.pak", c);
    cFileHandle f;
    EXPECT_FALSE(f.Open("d.pak", kDB));
    // The same at 32,768 and 7,232 opens.
    disc.Write("d.pak", fixture::AssembleContainer(40000, {{Bytes(32768, 1), true}, {Bytes(7232, 2), true}}));
    EXPECT_TRUE(f.Open("d.pak", kDB));
}

struct ChunkDamage {
    const char* what;
    fixture::StoredChunk chunk1;  // chunk 1 should unpack to 7,232 bytes
};

// Header and table are valid here, so Open succeeds and the damage shows when chunk 1 is loaded.
// That chunk must give exactly 40,000 - 32,768 = 7,232 bytes. Fewer, more or a broken stream make
// the whole chunk count as missing, and the read ends at 32,768.
TEST_F(cFileHandleTest, AChunkThatDoesNotUnpackToItsLengthMakesTheReadShort) {
    Bytes data = fixture::TextBytes(40000);
    fixture::StoredChunk chunk0{Pack(Slice(data, 0, 32768)), false};
    // In LZF the byte 0x20 starts a back reference, here to one byte before an output that is
    // still empty. 0x1F announces a run of 32 literals, and none follow. The raw cases miss 7,232
    // by 232 bytes below and 8 above.
    const ChunkDamage cases[] = {
        {"unpacks to 100 bytes", {Pack(Slice(data, 32768, 100)), false}},
        {"unpacks to 8,000 bytes", {Pack(fixture::TextBytes(8000, 5)), false}},
        {"reference before the start", {{0x20, 0x00, 0x00}, false}},
        {"token cut off", {Concat(Pack(Slice(data, 32768, 7232)), Bytes{0x1F}), false}},
        {"raw, 7,000 bytes", {Slice(data, 32768, 7000), true}},
        {"raw, 7,240 bytes", {Slice(Concat(data, Bytes(8)), 32768, 7240), true}},
    };
    for (unsigned int flags : {kDB, 0u}) {
        for (const ChunkDamage& c : cases) {
            disc.Write("d.pak", fixture::AssembleContainer(40000, {chunk0, c.chunk1}));
            cFileHandle f;
            ASSERT_TRUE(f.Open("d.pak", flags)) << c.what;
            Bytes out(40000, 0xCC);
            EXPECT_EQ(f.Read(out.data(), 40000), 32768u) << c.what;
            EXPECT_EQ(Slice(out, 0, 32768), Slice(data, 0, 32768)) << c.what;
            // The first byte after chunk 0 keeps its filler, so a chunk that fails its check has
            // not been copied to the caller in part.
            EXPECT_EQ(out[32768], 0xCC) << c.what;
            EXPECT_EQ(f.GetCurrentPos(), 32768u) << c.what;
            EXPECT_EQ(f.Read(out.data(), 10), 0u) << c.what;  // still nothing there
            // A failed load must neither leave the handle stuck nor let the remains of chunk 1
            // pass for chunk 0.
            f.SetCurrentPos(5);
            EXPECT_EQ(f.Read(out.data(), 10), 10u) << c.what;  // the good chunk still reads
            EXPECT_EQ(Slice(out, 0, 10), Slice(data, 5, 10)) << c.what;
        }
    }
    // A damaged first chunk: the file opens, and reads deliver nothing.
    disc.Write("d.pak", fixture::AssembleContainer(40000, {{{0x20, 0x00}, false}, {Slice(data, 32768, 7232), true}}));
    cFileHandle f;
    // Opening loads chunk 0, but a bad one does not fail the Open. Reads at its positions return
    // 0, and a seek to the intact chunk 1 gets past it.
    ASSERT_TRUE(f.Open("d.pak", kDB));
    Bytes out(100);
    EXPECT_EQ(f.Read(out.data(), 100), 0u);
    f.SetCurrentPos(32768);
    EXPECT_EQ(f.Read(out.data(), 100), 100u);
    EXPECT_EQ(out, Slice(data, 32768, 100));
}

// The end entry holds the full stored length, so a cut from 8 bytes up either leaves that entry
// pointing past the file or takes away part of the header or table. Both must fail the open.
TEST_F(cFileHandleTest, AContainerCutAtAnyLengthOpensOnlyWhole) {
    Bytes data = Concat(fixture::TextBytes(40000), fixture::RandomBytes(30000));
    Bytes packed = fixture::WriteContainer(data);
    std::vector<size_t> lengths;
    // Every length is tried through the header and table and over the last 64 bytes, with steps of
    // 61 in between. The subtraction below needs a container longer than 64 bytes, which the
    // random part of the data ensures.
    for (size_t n = 0; n < 96; ++n) lengths.push_back(n);
    for (size_t n = 96; n < packed.size() - 64; n += 61) lengths.push_back(n);
    for (size_t n = packed.size() - 64; n <= packed.size(); ++n) lengths.push_back(n);

    for (unsigned int flags : {kDB, 0u}) {
        for (size_t n : lengths) {
            Bytes cut = Slice(packed, 0, n);
            disc.Write("t.pak", cut);
            cFileHandle f;
            bool opened = f.Open("t.pak", flags);
            if (n < 8) {
                // Too short to be taken for a container: the bytes as they are.
                ASSERT_TRUE(opened) << n;
                Bytes out(16);
                EXPECT_EQ(f.Read(out.data(), 16), n);
                EXPECT_EQ(Slice(out, 0, n), cut);
            } else if (n < packed.size()) {
                EXPECT_FALSE(opened) << n;
            } else {
                ASSERT_TRUE(opened);
                // One byte more than the data, so a read past the uncompressed size would show in
                // the count.
                Bytes out(data.size() + 1);
                EXPECT_EQ(f.Read(out.data(), static_cast<unsigned int>(out.size())), data.size());
                out.resize(data.size());
                EXPECT_EQ(out, data);
            }
        }
    }
}

// A flip may fail the open, change the size, spoil a chunk or go unnoticed. Whatever happens, Read
// may not return more than GetSize() bytes or touch the buffer beyond what it returned.
TEST_F(cFileHandleTest, BitFlipsInAContainerNeverReadPastItsSize) {
    Bytes data = Concat(fixture::TextBytes(40000), fixture::BinaryBytes(30000));
    Bytes packed = fixture::WriteContainer(data);
    // Index N is one past the last entry, so its position is the end of the table: 70,000 bytes
    // give N = 4, and 16 + 4 * 4 = 32.
    const size_t tableEnd = fixture::ContainerEntryAt(fixture::GetWord(packed, 12));
    std::vector<std::pair<size_t, int>> flips;  // byte, bit
    // Each bit of the header and table is flipped once, 32 * 8 = 256 cases. The chunk data is
    // sampled every 89 bytes, with the bit chosen by the position.
    for (size_t i = 0; i < tableEnd; ++i)
        for (int bit = 0; bit < 8; ++bit) flips.push_back({i, bit});
    for (size_t i = tableEnd; i < packed.size(); i += 89) flips.push_back({i, static_cast<int>(i % 8)});

    for (auto [at, bit] : flips) {
        Bytes c = packed;
        c[at] ^= static_cast<uint8_t>(1u << bit);
        disc.Write("f.pak", c);
        cFileHandle f;
        if (!f.Open("f.pak", kDB)) continue;
        // Taken from the handle and not from data: a flip in the size word can leave a container
        // that still opens with another size, and one in the first 8 bytes makes the file a plain
        // one of packed.size() bytes.
        const unsigned int size = f.GetSize();
        Bytes out(size + 64, 0xCC);
        unsigned int got = f.Read(out.data(), size + 64);
        ASSERT_LE(got, size) << at << ":" << bit;
        for (size_t i = got; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << at << ":" << bit;
        // Chunks before the damaged one come through intact.
        if (at >= tableEnd && size == data.size()) {
            // Finds the chunk holding the damaged byte by stepping on while the next entry starts
            // at or before it. GetChunkCount() includes the end entry, so chunk + 1 stays a valid
            // index, and the raw bit is masked off to leave the offset.
            size_t chunk = 0;
            while (chunk + 1 < f.GetChunkCount() &&
                   (fixture::GetWord(c, fixture::ContainerEntryAt(chunk + 1)) & ~fixture::kRawChunkBit) <= at)
                ++chunk;
            // Damage in chunk 2, for example, leaves 65,536 bytes to compare. The damaged chunk is
            // left out, since a flip can unpack to the right length with other bytes.
            size_t intact = std::min<size_t>(chunk * 32768, got);
            EXPECT_EQ(Slice(out, 0, intact), Slice(data, 0, intact)) << at << ":" << bit;
        }
    }
}

// --- The ring of open handles and waiting for the drive --------------------------------

TEST_F(cFileHandleTest, OpenHandlesFormARingTheCallbackSearches) {
    Bytes data = fixture::BinaryBytes(70000);
    disc.Write("a.bin", data);
    disc.Write("b.bin", data);
    {
        cFileHandle a, b;
        ASSERT_TRUE(a.Open("a.bin", kDB));
        ASSERT_TRUE(b.Open("b.bin", kDB));
        // The first handle opened is the head, the second is linked behind it, and the last points
        // back to the head.
        EXPECT_EQ(cFileHandlePlatform::s_pOpenFileList, &a);
        EXPECT_EQ(a.GetNextOpen(), &b);
        EXPECT_EQ(b.GetNextOpen(), &a);
        // Lets the read-ahead of window 1 land for both handles, so that each read below leaves
        // exactly one new drive request.
        EXPECT_EQ(host::WaitForDVDIdle(), 0);
        EXPECT_FALSE(a.IsBusy());

        // Both move to their next window while the drive holds: both busy.
        host::HoldDVDReads(true);
        Bytes out(32768);
        // Returns even though the drive is held: the bytes come from window 0, and reaching 32,768
        // just queues the read of the third window.
        EXPECT_EQ(a.Read(out.data(), 32768), 32768u);
        EXPECT_EQ(b.Read(out.data(), 32768), 32768u);
        EXPECT_TRUE(a.IsBusy());
        EXPECT_TRUE(b.IsBusy());
        // Gives the number of requests still outstanding, one from each handle, instead of
        // blocking until the hold ends.
        EXPECT_EQ(host::WaitForDVDIdle(), 2);
        host::HoldDVDReads(false);
        EXPECT_EQ(host::WaitForDVDIdle(), 0);
        EXPECT_FALSE(a.IsBusy());
        EXPECT_FALSE(b.IsBusy());  // found behind a

        // Closing the head hands that role to the next handle, which is then a ring of one and
        // points to itself.
        a.Close();
        EXPECT_EQ(cFileHandlePlatform::s_pOpenFileList, &b);
        EXPECT_EQ(b.GetNextOpen(), &b);
        // The closed handle reads nothing and closing again is harmless.
        EXPECT_EQ(a.Read(out.data(), 10), 0u);
        a.Close();
    }
    EXPECT_EQ(cFileHandlePlatform::s_pOpenFileList, nullptr);
}

std::vector<cFileSystem::cFileStatus> s_handleStatuses;
// The hook also ends the error: on the third report it makes the drive ready. The waiting read
// reports again and again until then, and without this step it would have nothing to end its wait.
void RecordUntilThirdThenReady(cFileSystem::cFileStatus status) {
    s_handleStatuses.push_back(status);
    if (s_handleStatuses.size() == 3) host::SetDriveStatus(DVD_STATE_END);
}

TEST_F(cFileHandleTest, ADiscErrorWhileThePrimaryThreadWaitsIsReported) {
    Bytes data = fixture::TextBytes(70000);
    disc.Write("t.txt", data);
    s_handleStatuses.clear();
    cFileSystem::cErrorNotifyFunc saved = cFileSystem::s_errorNotify;
    cFileSystem::s_errorNotify = RecordUntilThirdThenReady;
    {
        cFileHandle f;
        ASSERT_TRUE(f.Open("t.txt", kDB));
        // Windows 0 and 1 must be in memory before the cover opens, or the first read would have
        // to wait as well.
        EXPECT_EQ(host::WaitForDVDIdle(), 0);
        host::SetDriveStatus(DVD_STATE_COVER_OPEN);
        Bytes out(70000);
        // Window 1 is loaded; the third window's read now waits for the drive.
        EXPECT_EQ(f.Read(out.data(), 32768), 32768u);
        // No wait, no report: the drive's state goes unnoticed as long as the loaded windows
        // suffice.
        EXPECT_TRUE(s_handleStatuses.empty());
        EXPECT_EQ(f.Read(&out[32768], 70000), 70000u - 32768u);
        EXPECT_EQ(out, data);
    }
    // Put back after the handle's scope has ended, so its close still runs with the recording hook
    // in place.
    cFileSystem::s_errorNotify = saved;
    ASSERT_EQ(s_handleStatuses.size(), 3u);
    for (cFileSystem::cFileStatus s : s_handleStatuses) EXPECT_EQ(s, cFileSystem::kCoverOpen);
}

// Reads the whole file in one call. The flag returned is set after that call, so it stays false if
// the thread ends inside Read.
class ReaderThread : public cThread {
public:
    explicit ReaderThread(cFileHandle* file) : cThread(0, kNormal, 0, nullptr, 0), m_file(file) {}
    void Run() override {
        Bytes out(m_file->GetSize());
        got = m_file->Read(out.data(), static_cast<unsigned int>(out.size()));
        returned = true;
    }
    std::atomic<bool> returned{false};
    unsigned int got = 0;

private:
    cFileHandle* m_file;
};

TEST_F(cFileHandleTest, ABackgroundReaderEndsInsideItsReadWhenTheAppQuits) {
    disc.Write("t.txt", fixture::TextBytes(1000));
    cAppResetStateForTest();
    {
        cFileHandle f;
        ASSERT_TRUE(f.Open("t.txt", kDB));
        // Quitting comes after Open, which has to succeed on this thread first, and before the
        // reader starts, so the reader meets it inside Read.
        cQuitApp();
        // Declared after f and so destroyed before it, which keeps the reader's pointer to the
        // handle valid for its whole life.
        ReaderThread reader(&f);
        reader.Start();
        // Wait for the platform thread itself, not only the engine's flag: the
        // thread record must outlive the thread's exit.
        ASSERT_TRUE(fixture::WaitUntil([&] { return host::ThreadFinished(reader.GetPlatformThread()); }));
        EXPECT_TRUE(reader.HasEnded());
        EXPECT_FALSE(reader.returned);
        // The ending thread has closed the drive's file and taken the handle out of the ring,
        // although f itself still exists.
        EXPECT_FALSE(f.IsPlatformOpen());
        EXPECT_EQ(cFileHandlePlatform::s_pOpenFileList, nullptr);
        EXPECT_EQ(host::OpenDVDFileCount(), 0);
    }  // the handle's own close frees what the thread left
    // Takes the quit request back, so later tests do not run in an app that is quitting.
    cAppResetStateForTest();
}

// --- Threads ---------------------------------------------------------------------------

struct DiscFile {
    const char* name;
    // The uncompressed contents, also for the names ending in .pak, which go to the disc as
    // containers.
    Bytes data;
};

// Opens, reads and compares one file per round with a handle of its own. Failures are counted in
// an atomic, which the test checks once the thread has finished.
class LoaderThread : public cThread {
public:
    LoaderThread(const std::vector<DiscFile>* files, int first)
        : cThread(0, kNormal, 0, nullptr, 0), m_files(files), m_first(first) {}
    void Run() override {
        for (int round = 0; round < 12; ++round) {
            // Threads start at neighbouring files and walk the list in a circle, so they can meet
            // on the same file. Twelve rounds over five files visit each file at least twice.
            const DiscFile& d = (*m_files)[(m_first + round) % m_files->size()];
            cFileHandle f;
            if (!f.Open(d.name, cFileHandle::kDoubleBuffered)) {
                failures.fetch_add(1);
                continue;
            }
            Bytes out(d.data.size());
            // Uneven pieces, so positions drift across windows and chunks.
            size_t at = 0;
            while (at < out.size()) {
                // Pieces of 5,000 bytes in round 0 grow to 15,967 in round 11, and the last piece
                // of a file is cut to what is left.
                unsigned int n = static_cast<unsigned int>(std::min<size_t>(out.size() - at, 5000 + 997 * round));
                if (f.Read(&out[at], n) != n) break;
                at += n;
            }
            if (out != d.data) failures.fetch_add(1);
        }
    }
    std::atomic<int> failures{0};

private:
    const std::vector<DiscFile>* m_files;
    int m_first;
};

TEST_F(cFileHandleTest, ThreadsOpenReadAndCloseFilesTogether) {
    // Initialize installs its own status check, so the current one is saved and put back. Passing
    // the current command line leaves that as it was.
    cFileStatusCheckFunc savedCheck = cGetFileStatusCheck();
    cFileSystem::Initialize(cGetCommandLine());  // makes the buffer pool thread-safe
    cSetFileStatusCheck(savedCheck);
    std::vector<DiscFile> files = {
        {"p0.bin", fixture::BinaryBytes(70000, 1)},
        {"p1.txt", fixture::TextBytes(50000, 2)},
        {"c0.pak", fixture::TextBytes(90000, 3)},
        {"c1.pak", Concat(fixture::RandomBytes(40000, 4), fixture::BinaryBytes(30000, 4))},
        {"c2.pak", fixture::BinaryBytes(100000, 5)},
    };
    for (const DiscFile& d : files) {
        bool container = strstr(d.name, ".pak") != nullptr;
        disc.Write(d.name, container ? fixture::WriteContainer(d.data) : d.data);
    }
    {
        std::vector<LoaderThread*> threads;
        // The main, loader and streamer threads: as many handles as the game keeps
        // open at once (each container holds 96 KB of the 512 KB pool).
        for (int i = 0; i < 3; ++i) threads.push_back(new LoaderThread(&files, i));
        // All threads start before the first is waited for; otherwise they would run one after
        // another and share nothing.
        for (LoaderThread* t : threads) t->Start();
        for (LoaderThread* t : threads) t->WaitForFinish();
        for (LoaderThread* t : threads) {
            EXPECT_EQ(t->failures.load(), 0);
            delete t;
        }
    }
}

}  // namespace
