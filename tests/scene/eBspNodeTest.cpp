// BSP nodes in blocks: three bytes widened in version 1 (child bytes 0xFF and 0xFE
// standing for the end values), three 16-bit words in every other version.
#include "scene/eBspNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cFile.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using fixture::DataFileWriter;

struct BspNodeRecord {
    unsigned short plane, back, front;
};

class eBspNodeTest : public ::testing::Test {
protected:
    // Reads a node array from a block of the version, then the int after it.
    void ReadNodes(const DataFileWriter& w, cArray<eBspNode>& nodes, int* tail, bool* damaged) {
        std::vector<uint8_t> bytes = w.Bytes();
        bytes.insert(bytes.end(), {0, 0, 0, 0});  // trailer
        disc.Write("bsp.dat", bytes);
        cFile f;
        ASSERT_TRUE(f.Open("bsp.dat"));
        cReadBlock block(f);
        block.Read(nodes);
        if (tail) block.Read(*tail);
        *damaged = block.IsDamaged();
    }
    static void Expect(const cArray<eBspNode>& nodes, std::initializer_list<BspNodeRecord> want) {
        ASSERT_EQ(nodes.GetSize(), static_cast<int>(want.size()));
        int i = 0;
        for (const BspNodeRecord& n : want) {
            SCOPED_TRACE(i);
            EXPECT_EQ(nodes[i].plane, n.plane);
            EXPECT_EQ(nodes[i].back, n.back);
            EXPECT_EQ(nodes[i].front, n.front);
            ++i;
        }
    }

    fixture::DiscFolder disc;
};

TEST_F(eBspNodeTest, VersionOneBytesWidenWithTheChildEndValues) {
    DataFileWriter w;
    w.Begin(1).S32(3);
    w.U8(3).U8(0xFF).U8(0xFE);
    w.U8(0xFF).U8(0x05).U8(0xFE);  // a plane byte 0xFF is plane 255
    w.U8(0xFE).U8(0xFE).U8(0xFF);
    w.S32(-4).End();               // the next field follows at once, unaligned
    cArray<eBspNode> nodes;
    int tail = 0;
    bool damaged = true;
    ReadNodes(w, nodes, &tail, &damaged);
    EXPECT_FALSE(damaged);
    Expect(nodes, {{3, 0xFFFF, 0xFFFE}, {0x00FF, 5, 0xFFFE}, {0x00FE, 0xFFFE, 0xFFFF}});
    EXPECT_EQ(tail, -4);
}

TEST_F(eBspNodeTest, OtherVersionsStoreThreeWords) {
    for (uint32_t version : {0u, 2u, 3u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        w.Begin(version).S32(2);
        w.U16(0x0102).U16(0xFFFF).U16(0x00FE);
        w.U16(0x0000).U16(0x00FF).U16(0xFFFE);
        w.S32(77).End();
        cArray<eBspNode> nodes;
        int tail = 0;
        bool damaged = true;
        ReadNodes(w, nodes, &tail, &damaged);
        EXPECT_FALSE(damaged);
        Expect(nodes, {{0x0102, 0xFFFF, 0x00FE}, {0, 0x00FF, 0xFFFE}});
        EXPECT_EQ(tail, 77);
    }
}

TEST_F(eBspNodeTest, TheCountIsBoundedByTheBlocksNodeSize) {
    // Six bytes follow the count: two narrow nodes or one wide one.
    struct Case {
        uint32_t version;
        int32_t count;
        bool accepted;
    };
    const Case cases[] = {{1, 2, true}, {1, 3, false}, {2, 1, true}, {2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " count " << c.count);
        DataFileWriter w;
        w.Begin(c.version).S32(c.count).Zeros(6).End();
        cArray<eBspNode> nodes;
        nodes.SetSize(1, eBspNode());
        bool damaged = false;
        ReadNodes(w, nodes, nullptr, &damaged);
        EXPECT_EQ(damaged, !c.accepted);
        EXPECT_EQ(nodes.GetSize(), c.accepted ? c.count : 0);
    }
}

}  // namespace
