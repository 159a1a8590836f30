// Drawing tests of widgets through the real draw path over a black frame: the
// layer's frame stood for by a camera whose units are pixels, with the interface
// origin at the centre; flat sprites of one colour; templates read from data.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cManager.h"
#include "platform/eDisplayList.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eMaterialProperty.h"
#include "render/eRenderLoop.h"
#include "render/eSpriteSimple.h"
#include "render/eTexture.h"
#include "sdk/hostcontrol_gx.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/TextureEncoder.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUIEditBox.h"
#include "ui/gcUIFullscreenRenderLoop.h"
#include "ui/gcUIGroup.h"
#include "ui/gcUIMarquee.h"
#include "ui/gcUISprite.h"
#include "ui/gcUIStackDialog.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

namespace uidraw {


using fixture::TemplateData;
using fixture::WidgetData;
namespace ui_id = fixture::ui_id;

class UIDrawTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = StartPixelDraw(GXColor{0, 0, 0, 255});
        ASSERT_NE(config, nullptr);
        mFrustum box;
        box.SetOrtho(0.0f, 1.0f, 0.0f, 640.0f, 480.0f, 0.0f);
        view.SetFrustum(box);
        view.SetViewport(&viewport, false);
        dc.SetCamera(view);
        dc.SetViewport(&viewport, true);
        dc.SetScissor(&viewport, true);
        gcUITemplate::s_pDynamicInstancePool = &instances;
        saved = gcUI::s_pCurrent;
        gcUI::s_pCurrent = &layer;
    }
    void TearDown() override {
        for (gcUITemplateInstance* i : made) gcUITemplate::FreeDynamicInstance(i);
        for (gcUITemplate* t : templates) {
            cManager::Remove(t);
            delete t;
        }
        gcUITemplate::s_pDynamicInstancePool = nullptr;
        gcUI::s_pCurrent = saved;
        eDisplayList::Uninitialize();
        MaterialDataFixture::TearDown();
    }

    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    eTextureMap* Map(uint32_t n, texenc::Rgba colour, int8_t filter = 1) {
        render::TextureMapDesc d;
        d.texture.filter = filter;
        d.texture.width = 4;
        d.texture.height = 4;
        d.format = 3;
        d.mipMapped = false;
        d.width = 4;
        d.height = 4;
        d.image = texenc::EncodeRGBA8(4, 4, std::vector<texenc::Rgba>(16, colour));
        Write(eTexture::Type(), render::kTextureMapTypeId, n,
              [&](DataFileWriter& w) { render::WriteTextureMap(w, d); });
        return Load<eTextureMap>(n);
    }
    // A simple sprite showing one colour, unlit, alpha-blended, without depth test.
    eSpriteSimple* Flat(uint32_t n, texenc::Rgba colour) {
        eSpriteSimple* s = Create<eSpriteSimple>(n + 3);
        s->SetMaterial(cHandleT<eMaterial>(FlatMaterial(n, Map(n, colour))));
        return s;
    }
    // The texture unlit, alpha-blended, without depth test (objects n + 1 and n + 2).
    eMaterial* FlatMaterial(uint32_t n, eTexture* texture) {
        eMaterialTemplate* t = Create<eMaterialTemplate>(n + 1);
        t->GetRenderState()->m_nDepthFunc = 0;
        t->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
        t->GetRenderState()->m_nBlendMode = eMaterialRenderState::kBlendAlpha;
        auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(t), t));
        p->m_texture = cHandleT<eTexture>(texture);
        t->m_properties.Add(p);
        eMaterial* m = Create<eMaterial>(n + 2);
        m->m_template = cHandleT<eMaterialTemplate>(t);
        m->EditPlatformData().textures[0] = cHandleT<eTexture>(texture);
        return m;
    }

    // A plain instance, or with a layer a dialog opened in it.
    gcUITemplateInstance* Build(std::vector<WidgetData> children, gcUI* into = nullptr, unsigned int dialogFlags = 0,
                                gcUIDialogInstance* parent = nullptr) {
        TemplateData d;
        d.root.kind = ui_id::kGroup;
        d.root.name = "Main";
        d.root.sub = ui_id::kRootHandle;
        d.root.children = std::move(children);
        return BuildData(d, into, dialogFlags, parent);
    }
    // The same from a whole template's data.
    gcUITemplateInstance* BuildData(const TemplateData& d, gcUI* into = nullptr, unsigned int dialogFlags = 0,
                                gcUIDialogInstance* parent = nullptr) {
        fixture::DataFileWriter w;
        if (into) {
            fixture::DialogData dd;
            dd.base = d;
            dd.flags = dialogFlags;
            fixture::WriteDialog(w, dd);
        } else {
            fixture::WriteTemplate(w, d);
        }
        const std::string name = "draw" + std::to_string(templates.size()) + ".ui";
        disc.Write(name, w.Finish());
        auto* t = static_cast<gcUITemplate*>(into ? gcUIDialog::New(&instances, nullptr)
                                                   : gcUITemplate::New(&instances, nullptr));
        t->SetGUID(cGUID(0x7E5A0800u, static_cast<unsigned int>(templates.size() + 1)));
        EXPECT_TRUE(cManager::Add(t));
        templates.push_back(t);
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()) && t->Read(f, &instances));
        t->SetFlags(cObject::kLoaded);
        if (into) {
            gcEventParams params;
            return into->OpenDialog(t, parent, nullptr, params, gcEventStackData());
        }
        gcUITemplateInstance* i = t->CreateDynamicInstance(cGUID());
        EXPECT_NE(i, nullptr);
        if (i) made.push_back(i);
        return i;
    }
    // A plain template (no dialog) of no widgets.
    gcUITemplate* ReadPlain() {
        Build({});
        return templates.back();
    }
    static WidgetData W(uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {}) {
        WidgetData d;
        d.kind = kind;
        d.name = name;
        d.sub = (1u << 16) | static_cast<uint32_t>(index);
        d.children = std::move(children);
        return d;
    }
    static gcUIWidgetInstance* Child(gcUIWidgetInstance* w, int k) { return w->GetChildByIndex(k); }
    // Sizes, copies and draws the tree with the interface origin at the centre.
    void Frame(gcUITemplateInstance* i, bool copy = true) {
        i->UpdateSize();
        if (copy) i->UpdateState();
        const mOCS centre(mVec3(320.0f, 0.5f, 240.0f), mOCS::Identity().basis);
        i->GetRoot().Draw(dc, view, centre, 1.0f);
    }
    // x to the right, z up from the bottom row.
    static GXColor Pixel(int x, int z) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(479 - z)); }
    static void ExpectColour(int x, int z, int r, int g, int b) {
        const GXColor got = Pixel(x, z);
        EXPECT_NEAR(got.r, r, 2) << x << "," << z;
        EXPECT_NEAR(got.g, g, 2) << x << "," << z;
        EXPECT_NEAR(got.b, b, 2) << x << "," << z;
    }

    // A fresh context in place of the fixture's: its arrays go back to "CameraBins",
    // as they must before a test that gave that pool its memory takes it back.
    void FreshDrawContext() { drawContext.emplace(); }

    eRendererConfig* config = nullptr;
    std::optional<eDrawContext> drawContext{std::in_place};
    eDrawContext& dc = *drawContext;
    eCamera view{0};
    const eViewport viewport{0, 0, 640, 480};
    cDynamicMemPool instances{"UIDrawInstances", 1u << 20, cMemAllocator::kTolerateFailure, 1.0f};
    gcUI layer{nullptr, 0};
    gcUI* saved = nullptr;
    std::vector<gcUITemplate*> templates;
    std::vector<gcUITemplateInstance*> made;
};

}  // namespace uidraw
