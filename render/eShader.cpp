// Shader containers: the programs' grids and the byte-code blocks.
#include "render/eShader.h"

#include "core/cMemPool.h"

// Places byte-code blocks in a caller's pool and looks up programs in a shader's two grids. The
// const GetProgram and HasByteCode both go through the one bounds check, so a format pair outside
// the grids counts as having no code.
void* eShaderByteCode::operator new(std::size_t size, cMemPool* pool, const char* file, int line) {
    // An empty object still takes a byte, and needs no more than byte alignment.
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size ? size : 1), 1, file, line);
}

void eShaderByteCode::operator delete(void* p) { cMemPool::FreeToOwner(p); }

void eShaderByteCode::operator delete(void* p, cMemPool*, const char*, int) { cMemPool::FreeToOwner(p); }

eShaderProgram* eShader::GetProgram(int table, int vertexFormat, int pixelFormat) {
    if (table < 0 || table > 1 || vertexFormat < 0 || vertexFormat >= kNumVertexFormats || pixelFormat < 0 ||
        pixelFormat >= kNumPixelFormats)
        return nullptr;
    // A vertex format's cells lie next to each other: with three pixel formats, the pair (2, 1) is
    // cell 2 * 3 + 1 = 7 of nine.
    return &m_programs[table][vertexFormat * kNumPixelFormats + pixelFormat];
}

const eShaderProgram* eShader::GetProgram(int table, int vertexFormat, int pixelFormat) const {
    return const_cast<eShader*>(this)->GetProgram(table, vertexFormat, pixelFormat);
}

bool eShader::HasByteCode(int vertexFormat, int pixelFormat) const {
    const eShaderProgram* a = GetProgram(0, vertexFormat, pixelFormat);
    const eShaderProgram* b = GetProgram(1, vertexFormat, pixelFormat);
    return a && b && a->m_pByteCode && b->m_pByteCode;
}
