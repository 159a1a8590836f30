// Set-up the light tests share: a data set whose groups hold templates, curves,
// textures and light instances, objects made in it under chosen GUIDs (so that the
// reference records of the files the tests write find them), light files read into
// them, curves built in code, and updates of 20 ticks.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "effects/eLight.h"
#include "effects/eLocalLights.h"
#include "effects/eLightInstance.h"
#include "effects/eLightTemplate.h"
#include "math/eGraphObject.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/LightWriter.h"

namespace fixture {

class tLightSet : public cFactory {
    cDECLARE_TYPE(tLightSet)

    explicit tLightSet(cBase* owner) : cFactory(owner) {}
    ~tLightSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

class LightTest : public ::testing::Test {
protected:
    static constexpr unsigned int kGuid = 0x4C170000u;
    static constexpr int kStep = 20;  // ticks per update

    void SetUp() override {
        host::ResetDVD();
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        set = static_cast<tLightSet*>(tLightSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
    }
    void TearDown() override {
        pool.SetFactory(nullptr);
        delete set;
        cFile::SetDataDirectory(m_dataDir);
        EXPECT_EQ(eLightInstance::s_pFirstActive, nullptr) << "an instance stayed in the ring";
    }

    static cGUID G(unsigned int n) { return cGUID(kGuid, n); }
    static light::Ref R(uint32_t type, unsigned int n) { return {type, kGuid, n}; }

    // A loaded object of the type with test GUID n, in the data set.
    template <typename T>
    T* Make(unsigned int n) {
        cObject* made = set->CreateObject(T::Type(), G(n), false, 0, false);
        EXPECT_NE(made, nullptr);
        if (made) made->SetFlags(cObject::kLoaded);
        return static_cast<T*>(made);
    }
    // Makes the object and reads the file's block into it; `ok` gets Read's answer.
    template <typename T>
    T* Load(unsigned int n, const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
        T* object = Make<T>(n);
        const bool read = ReadInto(object, bytes);
        if (ok) *ok = read;
        return object;
    }
    bool ReadInto(cBase* object, const std::vector<uint8_t>& bytes) {
        disc.Write("read.bin", bytes);
        cFile file;
        EXPECT_TRUE(file.Open("/read.bin"));
        const bool ok = object->Read(file, &pool);
        file.Close(false);
        return ok;
    }

    // Curves of two or more keys, every segment of the one type.
    eColorGraphObject* ColorCurve(unsigned int n, std::vector<std::pair<float, eColor>> keys,
                                  int type = eGraph::kLinear) {
        eColorGraphObject* o = Make<eColorGraphObject>(n);
        for (const auto& [x, c] : keys) o->GetColorGraph().AddPoint(x, c);
        for (int i = 0; i + 1 < o->GetColorGraph().GetNumPoints(); ++i) o->GetColorGraph().SetCurveType(i, type);
        return o;
    }
    eDataGraphObject* DataCurve(unsigned int n, std::vector<std::pair<float, float>> keys) {
        eDataGraphObject* o = Make<eDataGraphObject>(n);
        for (const auto& [x, v] : keys) o->GetDataGraph().AddPoint(x, v);
        for (int i = 0; i + 1 < o->GetDataGraph().GetNumPoints(); ++i)
            o->GetDataGraph().SetCurveType(i, eGraph::kLinear);
        return o;
    }

    // An omni light made from an omni type template, settled by its first update.
    eOmniLight* NewOmni() {
        if (!omniTemplate) omniTemplate = Make<eOmniLightTemplate>(900);
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, omniTemplate, &geom);
        EXPECT_NE(dcast<eOmniLight*>(geom), nullptr);
        eOmniLight* light = static_cast<eOmniLight*>(geom);
        EXPECT_TRUE(light->NeedsUpdate()) << "a reset dirties every update";
        Step(light);
        return light;
    }

    // One update of 20 ticks as the instances' update runs it: only a dirty light.
    static void Step(eLight* light, int steps = 1) {
        for (int i = 0; i < steps; ++i)
            if (light->NeedsUpdate()) light->Update(cTimeValue(kStep), cTimeValue(kStep));
    }

    cDynamicMemPool pool{"LightTest", 8u << 20, 0, 1.0f};
    tLightSet* set = nullptr;
    DiscFolder disc;
    eOmniLightTemplate* omniTemplate = nullptr;

private:
    cStr m_dataDir;
};

}  // namespace fixture
