// Quads read back from a vertex chunk recorded in a display list: each quad's
// corners, texture coordinates and colours as the graphics processor will get them
// (big-endian position, colour and texture coordinate per vertex).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/eDisplayList.h"

namespace fixture {

struct RecordedVertex {
    float x, y, z;
    uint32_t colour;  // red in the top byte down to alpha
    float u, v;
};

struct RecordedQuad {
    RecordedVertex v[4];  // in the order written
    float Left() const { return v[0].x; }
    float Right() const { return v[1].x; }
    // Text and sprites lie in the plane y = 0: their y is the vertex z.
    float Bottom() const { return v[0].z; }
    float Top() const { return v[2].z; }
};

inline uint32_t BigWord(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline float BigFloat(const unsigned char* p) {
    const uint32_t w = BigWord(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// The quads of a block of `vertices` vertices (a multiple of 4); none for null.
inline std::vector<RecordedQuad> ReadQuads(const unsigned char* block, int vertices) {
    std::vector<RecordedQuad> quads;
    if (!block) return quads;
    const unsigned char* p = block + 4;
    for (int q = 0; q + 4 <= vertices; q += 4) {
        RecordedQuad quad;
        for (RecordedVertex& v : quad.v) {
            v = {BigFloat(p), BigFloat(p + 4), BigFloat(p + 8), BigWord(p + 12), BigFloat(p + 16), BigFloat(p + 20)};
            p += eDisplayList::kVertexSize;
        }
        quads.push_back(quad);
    }
    return quads;
}

// The vertex blocks recorded into a display list so far, in order, each read as
// quads (a block of another primitive gives its vertices in fours all the same).
inline std::vector<std::vector<RecordedQuad>> ReadListQuads(const eDisplayList& list) {
    std::vector<std::vector<RecordedQuad>> blocks;
    for (const unsigned char* p = list.GetBegin(); p && p + 4 <= list.GetCursor();) {
        const int count = p[2] << 8 | p[3];
        blocks.push_back(ReadQuads(p, count));
        p += eDisplayList::GetPaddedSize(count);
    }
    return blocks;
}

// A recorded vertex block of any primitive: the header's primitive and format
// byte and every vertex in the order written.
struct RecordedBlock {
    int primitive;
    std::vector<RecordedVertex> v;
};

inline std::vector<RecordedBlock> ReadListBlocks(const eDisplayList& list) {
    std::vector<RecordedBlock> blocks;
    for (const unsigned char* p = list.GetBegin(); p && p + 4 <= list.GetCursor();) {
        const int count = p[2] << 8 | p[3];
        RecordedBlock b{p[1], {}};
        const unsigned char* v = p + 4;
        for (int i = 0; i < count; ++i, v += eDisplayList::kVertexSize)
            b.v.push_back({BigFloat(v), BigFloat(v + 4), BigFloat(v + 8), BigWord(v + 12), BigFloat(v + 16),
                           BigFloat(v + 20)});
        blocks.push_back(b);
        p += eDisplayList::GetPaddedSize(count);
    }
    return blocks;
}

}  // namespace fixture
