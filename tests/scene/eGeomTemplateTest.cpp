// Geom templates: the factory from template to geom, and the template blocks of
// every version read from their own files, including damaged ones.
#include "scene/eGeomTemplate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::DataFileWriter;

// Follows one geom pointer through the four outcomes of CreateAndResetInstance: made, reset in
// place, replaced, and deleted. The order matters, as each call starts from the geom the previous
// one left, and the reset counter runs on across them.
TEST(eGeomTemplateFactory, SameTemplateResetsAnotherReplacesNoneDeletes) {
    cDynamicMemPool pool("eGeomTemplateFactory", 1u << 16, 0, 1.0f);
    // The hook counters are shared between tests, so the counts below hold only from a fresh
    // start.
    fixture::Hooks().Reset();
    tDynamicGeomTemplate dynamicTemplate(nullptr);
    tStaticGeomTemplate staticTemplate(nullptr);
    tStaticGeom owner(nullptr);
    // Baseline for the leak check further down. The templates and the owner live on the stack, and
    // no geom has been made yet.
    const unsigned int before = pool.GetAllocator()->GetUsedSize();

    eGeom* geom = nullptr;
    eGeomTemplate::CreateAndResetInstance(&pool, &owner, &dynamicTemplate, &geom);
    ASSERT_NE(geom, nullptr);
    EXPECT_TRUE(geom->IsExactlyA(tDynamicGeom::Type()));
    EXPECT_EQ(geom->GetTemplate(), &dynamicTemplate);
    EXPECT_EQ(geom->GetOwner(), &owner);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(geom), &pool);
    EXPECT_EQ(fixture::Hooks().resets, 1);

    // Keeps the address, since a geom that was deleted and made again would also have the right
    // type and template.
    eGeom* first = geom;
    eGeomTemplate::CreateAndResetInstance(&pool, &owner, &dynamicTemplate, &geom);
    EXPECT_EQ(geom, first) << "the same template only resets";
    EXPECT_EQ(fixture::Hooks().resets, 2);

    eGeomTemplate::CreateAndResetInstance(&pool, &owner, &staticTemplate, &geom);
    ASSERT_NE(geom, nullptr);
    EXPECT_TRUE(geom->IsExactlyA(tStaticGeom::Type()));
    EXPECT_EQ(geom->GetTemplate(), &staticTemplate);
    // The replacement is reset once as well, which takes the count from 2 to 3.
    EXPECT_EQ(fixture::Hooks().resets, 3);

    // Without a template the old geom is deleted and the caller's pointer cleared. There is
    // nothing to reset, so the count stays at 3.
    eGeomTemplate::CreateAndResetInstance(&pool, &owner, nullptr, &geom);
    EXPECT_EQ(geom, nullptr);
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), before) << "every geom made was deleted";
    // With neither a template nor a geom the call must do nothing.
    eGeomTemplate::CreateAndResetInstance(&pool, &owner, nullptr, &geom);
    EXPECT_EQ(geom, nullptr);
    EXPECT_EQ(fixture::Hooks().resets, 3);
}

// File builds the bytes of a template file and Load puts them on the test disc, then loads a new
// template through its GUID. The two share m_files, which gives each loaded file its own GUID.
// Load returns the template even when loading failed, and the test that called it has to delete
// it.
class eGeomTemplateFileTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }

    // Writes the template's file and loads a fresh template of the type from it.
    template <typename T>
    T* Load(const std::vector<uint8_t>& bytes, bool* ok) {
        // Counting up first gives 1 for the first file, the same number File used when it ran as
        // an argument of this call. A new GUID each time also keeps a load from finding an earlier
        // file.
        const cGUID guid(0x6E0, ++m_files);
        disc.Write(fixture::DiscName(T::Type(), guid), bytes);
        T* t = static_cast<T*>(T::New(&pool, nullptr));
        t->SetGUID(guid);
        *ok = t->Load();
        return t;
    }

    template <typename T>
    std::vector<uint8_t> File(const std::function<void(DataFileWriter&)>& body) const {
        // File does not count up itself. It uses the number the next Load will take, so it has to
        // run before that Load.
        return fixture::ObjectFile(false, T::Type()->GetTypeId(), cGUID(0x6E0, m_files + 1), "Template", 0, body);
    }

    fixture::DiscFolder disc;
    fixture::EmptyDataDirectory dataDirectory;
    cDynamicMemPool pool{"eGeomTemplateFile", 1u << 18, 0, 1.0f};

private:
    unsigned int m_files = 0;
};

// The eGeomTemplate block: the cObject block, then from version 2 the mask.
void WriteGeomTemplate(DataFileWriter& w, uint32_t version, uint32_t mask) {
    w.Begin(version);
    fixture::WriteObjectBlock(w, "Template");
    // Version 1 ends after the object block and the mask argument is ignored. Versions above 2
    // still get a mask, so that just the version number is wrong in them.
    if (version >= 2) w.U32(mask);
    w.End();
}

// A dynamic template: its own block around the eGeomTemplate block, with the
// float that version 2 carries.
std::function<void(DataFileWriter&)> Dynamic(uint32_t version, uint32_t templateVersion, uint32_t mask) {
    // Captures by value, because the returned function runs after the arguments of this call are
    // gone.
    return [=](DataFileWriter& w) {
        w.Begin(version);
        WriteGeomTemplate(w, templateVersion, mask);
        // Exactly version 2 has the float. It follows the inner block, so a reader that forgot it
        // would stop short of the end of the outer block.
        if (version == 2) w.F32(12.5f);
        w.End();
    };
}

std::function<void(DataFileWriter&)> Static(uint32_t version, uint32_t templateVersion, uint32_t mask) {
    // Same nesting as the dynamic template but with no extra float in any version. The captures
    // are by value here too.
    return [=](DataFileWriter& w) {
        w.Begin(version);
        WriteGeomTemplate(w, templateVersion, mask);
        w.End();
    };
}

TEST_F(eGeomTemplateFileTest, EveryVersionReadsItsVisibilityMask) {
    // A template block without a mask must come out with every bit set, visible to all. The mask
    // 0x80000001 has its highest and lowest bits set, so a value cut or shifted on the way would
    // show.
    struct {
        const char* what;
        bool dynamic;
        std::function<void(DataFileWriter&)> body;
        unsigned int mask;
    } cases[] = {
        {"dynamic 3, template 2", true, Dynamic(3, 2, 0x00FF00FFu), 0x00FF00FFu},
        {"dynamic 2 with its dropped float", true, Dynamic(2, 2, 5), 5},
        {"template 1 has no mask", true, Dynamic(3, 1, 0), 0xFFFFFFFFu},
        {"static 1, template 2", false, Static(1, 2, 0x80000001u), 0x80000001u},
        {"static 1, template 1", false, Static(1, 1, 0), 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        // The cast gives both branches the common base type that the conditional needs. Just the
        // chosen branch runs, so each case uses up one file number.
        eGeomTemplate* t = c.dynamic ? static_cast<eGeomTemplate*>(Load<tDynamicGeomTemplate>(
                                           File<tDynamicGeomTemplate>(c.body), &ok))
                                     : Load<tStaticGeomTemplate>(File<tStaticGeomTemplate>(c.body), &ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(t->DidLoadFail());
        EXPECT_EQ(t->GetVisibilityMask(), c.mask);
        char name[cName::kSize];
        t->GetName(name);
        // The name lies in the object block ahead of the mask, so this shows that the inner block
        // was read as well.
        EXPECT_STREQ(name, "Template");
        delete t;
    }
}

TEST_F(eGeomTemplateFileTest, VersionsOutsideTheirWindowsFail) {
    // Each case breaks a single version and keeps the blocks around it valid. Accepted are dynamic
    // 2 and 3, static 1, and template 1 and 2. The last case builds its blocks by hand, since the
    // bad version sits in the object block inside the template block.
    struct {
        const char* what;
        bool dynamic;
        std::function<void(DataFileWriter&)> body;
    } cases[] = {
        {"dynamic 1", true, Dynamic(1, 2, 0)},
        {"dynamic 4", true, Dynamic(4, 2, 0)},
        {"template 3", true, Dynamic(3, 3, 0)},
        {"template 0", false, Static(1, 0, 0)},
        {"static 2", false, Static(2, 2, 0)},
        {"object block 3", true,
         [](DataFileWriter& w) { w.Begin(3).Begin(2).Begin(3).Begin(1).Name("X").End().U16(0).End().End().End(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = true;
        eGeomTemplate* t = c.dynamic ? static_cast<eGeomTemplate*>(Load<tDynamicGeomTemplate>(
                                           File<tDynamicGeomTemplate>(c.body), &ok))
                                     : Load<tStaticGeomTemplate>(File<tStaticGeomTemplate>(c.body), &ok);
        EXPECT_FALSE(ok);
        // A failed load still leaves a usable object that remembers the failure, which is why it
        // can be asked and deleted here.
        EXPECT_TRUE(t->DidLoadFail());
        delete t;
    }
}

TEST_F(eGeomTemplateFileTest, CutOrFlippedFilesFailCleanly) {
    // Dynamic version 2 has both the mask and the trailing float, so the cuts below also fall
    // inside the data after the inner block.
    const std::vector<uint8_t> good = File<tDynamicGeomTemplate>(Dynamic(2, 2, 0x1234));
    bool ok = false;
    // The whole file must load first, otherwise the failures below would prove nothing about the
    // cuts.
    delete Load<tDynamicGeomTemplate>(good, &ok);
    ASSERT_TRUE(ok);
    // Every cut that loses part of the template's data (the trailer word is not needed).
    for (size_t size = 0; size + 4 < good.size(); ++size) {
        tDynamicGeomTemplate* t =
            Load<tDynamicGeomTemplate>(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)), &ok);
        EXPECT_FALSE(ok) << size;
        delete t;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        // Changes four bits of one byte. The result is not checked, since a changed value byte
        // need not make a file unreadable; the load just has to return and leave an object that
        // can be deleted.
        bad[at] ^= 0x5A;
        delete Load<tDynamicGeomTemplate>(bad, &ok);
    }
}

}  // namespace
