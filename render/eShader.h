// Shader containers that material templates fill per render pass: a shader holds
// two grids of programs (vertex format by pixel format), and a draw of a format
// pair is possible when both grids' programs of that cell have byte code.
#pragma once
#include <cstddef>

#include "core/cArray.h"
#include "core/cPoolObject.h"

class cMemPool;

// Records of a program's constant and stream tables. This platform's programs carry
// neither constants nor streams; a constant entry still names the template property
// it reads, which is how drawing finds procedural textures.
struct eConstantEntry {
    int property = 0;
};
struct eStreamInfo {};

// A program's code: a block taken from a given pool and given back to it.
class eShaderByteCode {
public:
    static void* operator new(std::size_t size, cMemPool* pool, const char* file, int line);
    static void operator delete(void* p);
    static void operator delete(void* p, cMemPool*, const char*, int);
};

class eShaderProgram {
public:
    static constexpr int kNumConstantLists = 4;

    eShaderProgram() = default;
    eShaderProgram(const eShaderProgram&) = delete;
    eShaderProgram& operator=(const eShaderProgram&) = delete;

    cArray<eConstantEntry> m_constants[kNumConstantLists];
    cArray<eStreamInfo> m_streams;
    eShaderByteCode* m_pByteCode = nullptr;  // owned by the template that filled it
    int m_nWord = 1;
};

// Made in a template's pool, one per render pass.
class eShader : public cPoolObject {
public:
    enum eVertexFormat : int { kNumVertexFormats = 3 };
    enum ePixelFormat : int { kNumPixelFormats = 3 };
    static constexpr int kNumCells = int{kNumVertexFormats} * int{kNumPixelFormats};

    eShader() = default;
    eShader(const eShader&) = delete;
    eShader& operator=(const eShader&) = delete;

    // The program of table 0 or 1 for the format pair; null outside the grids.
    eShaderProgram* GetProgram(int table, int vertexFormat, int pixelFormat);
    const eShaderProgram* GetProgram(int table, int vertexFormat, int pixelFormat) const;
    // Both tables' programs of the cell have byte code.
    bool HasByteCode(int vertexFormat, int pixelFormat) const;

private:
    eShaderProgram m_programs[2][kNumCells];
};
