// One node of a convex-cell BSP volume and its stored form: three 16-bit words, or
// three bytes in version-1 blocks.
#pragma once
#include <type_traits>

#include "core/cBlockReaders.h"

struct eBspNode {
    // Child values that end a walk instead of naming a node.
    static constexpr unsigned short kOutside = 0xFFFF;  // on the back side
    static constexpr unsigned short kInside = 0xFFFE;   // on the front side

    unsigned short plane = 0;
    unsigned short back = 0;
    unsigned short front = 0;
};

static_assert(sizeof(eBspNode) == 6, "a node is three 16-bit words");
static_assert(std::is_trivially_copyable_v<eBspNode>);

// The stored form follows the version of the block the array is read from: version
// 1 keeps each word in one byte, with the child bytes 0xFF and 0xFE standing for the
// two end values; every other version stores the three words.
template <>
struct cBlockForm<eBspNode> {
    static unsigned int MinSize(const cReadBlock& block) { return block.GetVersion() == 1 ? 3 : 6; }
    static void ReadRun(cReadBlock& block, int count, eBspNode* values);
};
