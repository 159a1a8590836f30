// Where the two builds differ in drawing: a material whose template lacks the
// program pair of a draw is drawn with the debug material in the development build
// and not at all in the release build. Built into both flavours' test programs.
#include <gtest/gtest.h>

#include "platform/eConfigWii.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eShader.h"

namespace {

TEST(eMaterialFallback, AMaterialWithoutItsProgramPairDrawsAsTheBuildAllows) {
    eConfigWii engine(nullptr);
    eRendererConfig* config = eRendererConfig::Create();
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->m_renderPasses.SetSize(1, cHandleT<eRenderPass>()));
    auto make = [&](const cType* type, uint32_t n) { return config->CreateObject(type, cGUID(0x7E23, n), false, 0, false); };
    auto* good = static_cast<eMaterialTemplate*>(make(eMaterialTemplate::Type(), 1));
    auto* bad = static_cast<eMaterialTemplate*>(make(eMaterialTemplate::Type(), 2));
    auto* debug = static_cast<eMaterial*>(make(eMaterial::Type(), 3));
    auto* material = static_cast<eMaterial*>(make(eMaterial::Type(), 4));
    ASSERT_TRUE(good && bad && debug && material);
    good->RebuildShaders(cMemPool::GetPoolFromPtr(good));
    bad->RebuildShaders(cMemPool::GetPoolFromPtr(bad));
    eShaderProgram* program = const_cast<eShader*>(bad->GetShader(0))->GetProgram(0, 2, 1);
    delete program->m_pByteCode;
    program->m_pByteCode = nullptr;
    debug->m_template = cHandleT<eMaterialTemplate>(good);
    material->m_template = cHandleT<eMaterialTemplate>(bad);
    config->m_specialMaterials[eRendererConfig::kDebugMaterial] = cHandleT<eMaterial>(debug);

    EXPECT_EQ(eDrawContext::ValidMaterialShader(material, bad, 0, 2, 0), material) << "a pair the template has";
#if ENGINE_DEV
    EXPECT_EQ(eDrawContext::ValidMaterialShader(material, bad, 0, 2, 1), debug);
#else
    EXPECT_EQ(eDrawContext::ValidMaterialShader(material, bad, 0, 2, 1), nullptr);
#endif
    eRendererConfig::Uninitialize();
}

}  // namespace
