// Immediate-mode geometry: a chunk of vertices (position, colour, texture
// coordinate) recorded straight into the current display list and drawn in place.
#pragma once

class eDrawContext;
struct mVec2;
struct mVec3;

class eVertChunk {
public:
    enum eVertChunkType {
        kQuads = 0,          // 4 vertices a primitive
        kTriangleStrip = 1,  // n + 2
        kTriangleFan = 2,    // n + 2
        kTriangles = 3,      // 3 n
        kLines = 4,          // 2 n
    };

    // Component mask bits of Begin.
    enum {
        kPosition = 1,
        kTexCoord = 2,
        kColor = 4,
    };

    eVertChunk();

    // Reserves the vertices of `count` primitives of `type` in the current display
    // list. Position, colour and texture coordinate together (mask 7), or position
    // and texture coordinate (mask 3, recorded with a white colour), with no flags;
    // false for anything else, for an unknown type, and when the list is full (the
    // caller then skips its drawing this frame).
    bool Begin(eVertChunkType type, int count, int unused, int components, int flags);
    // Each writes one vertex's value and moves on; writes past the reserved
    // vertices are dropped.
    void AddPosition(const mVec3& position);
    // Red in the top byte down to alpha in the bottom (eColor::GetABGR).
    void AddColor(unsigned int color);
    void AddTexCoord(const mVec2& texCoord);
    // Writes the block back from the data cache for the graphics processor.
    void End();
    void Draw(eDrawContext& context);

    unsigned char* GetBlock() const { return m_pBlock; }
    int GetVertexCount() const { return m_nVertexCount; }
    int GetPrimitive() const { return m_nPrimitive; }
    int GetFrame() const { return m_nFrame; }

    // Module entry points (engine module 3): nothing to set up.
    static bool Initialize();
    static void Uninitialize();
    static void Flip();

private:
    // Where the next value of a kind goes (and moves its cursor on), or null when
    // the reservation is used up.
    unsigned char* Next(unsigned char*& cursor, unsigned char* start);

    unsigned char* m_pBlock;
    unsigned char* m_pPositionStart;
    unsigned char* m_pTexCoordStart;
    unsigned char* m_pColorStart;
    unsigned char* m_pPositionCursor;
    unsigned char* m_pTexCoordCursor;
    unsigned char* m_pColorCursor;
    int m_nVertexCount;
    int m_nPrimitive;
    int m_nFrame;
};
