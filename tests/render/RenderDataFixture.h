// Renderer data on a test disc: an engine configuration to size the renderer
// configuration's pools, the configuration's file and the files it names written
// with the shared writers, the configuration created and loaded from them, and
// the graphics processor up for the draws. The draw context's current renderer is
// put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "platform/eConfigWii.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RenderStateFixture.h"
#include "tools/lib/RenderWriter.h"

class RenderDataFixture : public RenderStateFixture {
protected:
    static constexpr uint32_t kGuid = 0x7E21D000u;

    void SetUp() override {
        RenderStateFixture::SetUp();
        host::ResetDVD();
        m_engine.emplace(nullptr);
        m_savedRenderer = eDrawContext::s_hCurrentRenderer;
        m_savedHook = eDrawContext::s_pOnRendererChanged;
        eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>();
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        eVideo::s_videoMode = eVideo::kVideoModeNTSC;
    }
    void TearDown() override {
        eRendererConfig::Uninitialize();
        eDrawContext::s_hCurrentRenderer = m_savedRenderer;
        eDrawContext::s_pOnRendererChanged = m_savedHook;
        m_engine.reset();
        m_video.Restore();
        RenderStateFixture::TearDown();
    }

    // A reference to an object of the test's data set, loaded when read (a missing
    // file gives a placeholder).
    static render::Ref R(uint32_t type, uint32_t n, bool loadNow = true) { return {type, kGuid, n, loadNow}; }
    static cGUID G(uint32_t n) { return cGUID(kGuid, n); }

    // Writes the configuration's file and creates and loads the configuration; `ok`
    // gets what the load answered.
    eRendererConfig* LoadConfig(const render::RendererConfigDesc& desc, uint32_t version = 99, bool* ok = nullptr) {
        WriteConfig(desc, version);
        eRendererConfig* config = eRendererConfig::Create();
        const bool loaded = config && config->Load();
        if (ok) *ok = loaded;
        return config;
    }
    void WriteConfig(const render::RendererConfigDesc& desc, uint32_t version = 99) const {
        disc.Write("RenderConfig/0000000100000001.rcfg",
                   fixture::ObjectFileBytes(false, render::kRendererConfigTypeId, 1, 1, "RendererConfig", 0,
                                            [&](fixture::DataFileWriter& w) { WriteRendererConfig(w, desc, version); }));
    }
    // A renderer's own file, loaded when a reference names it with loadNow.
    void WriteRenderer(uint32_t n, const render::RendererDesc& desc, uint32_t version = 12) const {
        disc.Write(fixture::DiscName(eRenderer::Type(), G(n)),
                   fixture::ObjectFileBytes(false, render::kRendererTypeId, kGuid, n, desc.name, 0,
                                            [&](fixture::DataFileWriter& w) { render::WriteRenderer(w, desc, version); }));
    }
    // The loaded object of the type with the test GUID n, or null.
    template <typename T>
    static T* Find(uint32_t n) {
        const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
        return config ? static_cast<T*>(config->FindObject(T::Type(), G(n), false)) : nullptr;
    }

    // The file of the object of type T with the test GUID n, loaded through the
    // configuration `c` that names it: the good bytes read, every cut fails the
    // object, and no flipped bit may crash or overrun.
    template <typename T>
    void ExpectDamageFailsCleanly(uint32_t n, const render::RendererConfigDesc& c, const std::vector<uint8_t>& good,
                                  size_t cutStep, size_t flipStep) {
        auto load = [&](const std::vector<uint8_t>& bytes) {
            disc.Write(fixture::DiscName(T::Type(), G(n)), bytes);
            LoadConfig(c);
            const T* loaded = Find<T>(n);
            const bool ok = loaded && !loaded->DidLoadFail();
            eRendererConfig::Uninitialize();
            return ok;
        };
        ASSERT_TRUE(load(good));
        for (size_t size = 0; size + 4 < good.size(); size += cutStep)
            EXPECT_FALSE(load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)))) << size;
        for (size_t at = 0; at < good.size(); at += flipStep) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= static_cast<uint8_t>(0x80 >> (at % 8));
            load(bad);
        }
    }

    fixture::DiscFolder disc;
    fixture::EmptyDataDirectory dataDirectory;

private:
    std::optional<eConfigWii> m_engine;
    cHandleT<eRenderer> m_savedRenderer;
    void (*m_savedHook)(cHandleT<eRenderer>, cHandleT<eRenderer>) = nullptr;
    fixture::SavedVideo m_video;
};
