// Shader containers: which format pairs are drawable, and byte code that goes
// back to the pool it came from.
#include "render/eShader.h"

#include <gtest/gtest.h>

#include "core/cMemPool.h"

TEST(eShader, AFormatPairIsDrawableOnlyWithByteCodeInBothTables) {
    cDynamicMemPool pool("ShaderTest", 4096, 0, 1.0f);
    eShader shader;
    eShaderByteCode* a = new (&pool, __FILE__, __LINE__) eShaderByteCode;
    eShaderByteCode* b = new (&pool, __FILE__, __LINE__) eShaderByteCode;
    shader.GetProgram(0, 2, 1)->m_pByteCode = a;
    EXPECT_FALSE(shader.HasByteCode(2, 1)) << "one table only";
    shader.GetProgram(1, 2, 1)->m_pByteCode = b;
    EXPECT_TRUE(shader.HasByteCode(2, 1));
    // The grids are vertex format by pixel format: the transposed cell is another one.
    EXPECT_FALSE(shader.HasByteCode(1, 2));
    for (int v : {-1, 3})
        for (int p : {-1, 0, 3}) {
            EXPECT_FALSE(shader.HasByteCode(v, p));
            EXPECT_EQ(shader.GetProgram(0, v, p), nullptr);
        }
    EXPECT_EQ(shader.GetProgram(2, 0, 0), nullptr);
    EXPECT_EQ(shader.GetProgram(0, 0, 0)->m_nWord, 1);
    delete a;
    delete b;
}

TEST(eShader, ByteCodeGoesBackToItsPool) {
    cDynamicMemPool pool("ShaderTest", 4096, 0, 1.0f);
    const unsigned int before = pool.GetAllocator()->GetUsedSize();
    eShaderByteCode* code = new (&pool, __FILE__, __LINE__) eShaderByteCode;
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(code), &pool);
    EXPECT_GT(pool.GetAllocator()->GetUsedSize(), before);
    delete code;
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), before);
}
