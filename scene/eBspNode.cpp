// The stored forms of BSP nodes.
#include "scene/eBspNode.h"

#include "core/cEndian.h"

namespace {

// Unpacks stored BSP nodes into memory, with ReadRun choosing the record size and the unpacking
// function by block version. In the narrow form the child bytes 0xFF and 0xFE widen to the end
// values, so 0xFD, node 253, is the highest child it can name.
unsigned short WidenChild(unsigned char b) {
    if (b == 0xFF) return eBspNode::kOutside;
    if (b == 0xFE) return eBspNode::kInside;
    return b;
}

void StoreNarrow(const unsigned char* p, void* dst, int i) {
    eBspNode& n = static_cast<eBspNode*>(dst)[i];
    // Plane bytes have no end values, so 0xFF here is simply plane 255.
    n.plane = p[0];
    n.back = WidenChild(p[1]);
    n.front = WidenChild(p[2]);
}

void StoreWide(const unsigned char* p, void* dst, int i) {
    eBspNode& n = static_cast<eBspNode*>(dst)[i];
    n.plane = cGetU16BE(p);
    n.back = cGetU16BE(p + 2);
    n.front = cGetU16BE(p + 4);
}

}  // namespace

void cBlockForm<eBspNode>::ReadRun(cReadBlock& block, int count, eBspNode* values) {
    if (block.GetVersion() == 1)
        block.ReadRun(count, 3, values, StoreNarrow);
    else
        block.ReadRun(count, 6, values, StoreWide);
}
