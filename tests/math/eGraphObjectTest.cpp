// Curve assets: their type records and group, loading data and colour curves from
// their own files in both block versions, failed loads, copies and reference visits.
#include "math/eGraphObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/ObjectFiles.h"

namespace {

using fixture::DataFileWriter;
using Region = eGraph::eLoopRegion;

using mathtest::SmoothStep;

// The object file frame with the header block, then the object's data.
std::vector<uint8_t> ObjectFile(uint32_t typeId, const cGUID& guid, const std::function<void(DataFileWriter&)>& body) {
    // The name in the header is the same for every file and differs from those in the object
    // blocks, so a check of an asset's name shows which of the two it came from.
    return fixture::ObjectFile(false, typeId, guid, "Header", 0, body);
}

using fixture::WriteObjectBlock;

// The parts of a curve other than its values. There is one type for each span between neighbouring
// keys, so n keys go with n - 1 types. The values are written separately, because their form
// depends on the asset's class.
struct Curve {
    std::vector<float> keys;
    std::vector<int> types;
    std::vector<Region> regions;
    bool looping = false;
};

// Keys, types (bytes, or s32 in the old asset form) and regions.
void WriteArrays(DataFileWriter& w, const Curve& c, bool wideTypes) {
    // Each array starts with its own count, so a reader takes the lengths from the file, and a
    // damaged count has to be caught.
    w.S32(static_cast<int32_t>(c.keys.size()));
    for (float k : c.keys) w.F32(k);
    w.S32(static_cast<int32_t>(c.types.size()));
    // The wide form lets a type such as 0x102 reach the file whole, so the narrowing to a byte is
    // left to the loading code. The byte form would already cut it here.
    for (int t : c.types) wideTypes ? w.S32(t) : w.U8(static_cast<uint8_t>(t));
    w.S32(static_cast<int32_t>(c.regions.size()));
    for (const Region& r : c.regions) w.S32(r.first).S32(r.last).S32(r.count);
}

// The eGraphObject block: version 2 the cObject block alone, version 1 the curve's
// arrays after it.
void WriteGraphObject(DataFileWriter& w, uint32_t version, const std::string& name, const Curve& c) {
    w.Begin(version);
    WriteObjectBlock(w, name);
    // The arrays go in before End and so belong to the graph object's block. The old form has no
    // looping byte.
    if (version == 1) WriteArrays(w, c, true);
    w.End();
}

// A whole asset of the current form: the asset block (v2), the eGraphObject block
// (v2), then the curve's own block (v1, around eGraphT v1, around eGraph v2) whose
// values `values` writes.
void WriteAssetV2(DataFileWriter& w, const std::string& name, const Curve& c,
                  const std::function<void(DataFileWriter&)>& values) {
    w.Begin(2);
    WriteGraphObject(w, 2, name, c);
    // Three nested blocks are opened at once. The End after the looping byte closes the innermost,
    // so the values land in the middle one; the last three Ends then close the middle block, the
    // curve's own block and the asset.
    w.Begin(1).Begin(1).Begin(2);
    WriteArrays(w, c, false);
    w.U8(c.looping ? 1 : 0).End();
    values(w);
    w.End().End().End();
}

// The returned writer owns its numbers, since it runs only later, when the file is put together.
// The count comes from these numbers and not from the keys, which lets a test write too few values
// on purpose.
std::function<void(DataFileWriter&)> Floats(std::vector<float> v) {
    return [v = std::move(v)](DataFileWriter& w) {
        w.S32(static_cast<int32_t>(v.size()));
        for (float f : v) w.F32(f);
    };
}

class eGraphObjectTest : public ::testing::Test {
protected:
    // Each test starts from a freshly reset DVD layer, so nothing is carried over from the test
    // before.
    void SetUp() override { host::ResetDVD(); }

    // Load is given no path, so the GUID set here is what leads to the file: it has to match the
    // name under which the test wrote it. The caller owns the object and deletes it.
    template <typename T>
    T* Make(const cGUID& guid) {
        T* t = static_cast<T*>(T::New(&pool, nullptr));
        t->SetGUID(guid);
        return t;
    }

    // Members are destroyed in reverse order, so the pool goes first and the disc folder last.
    // Objects from the pool must be deleted before the test ends.
    fixture::DiscFolder disc;
    fixture::EmptyDataDirectory dataDirectory;
    cDynamicMemPool pool{"eGraphObject", 1u << 17, 0, 1.0f};
};

TEST(eGraphObjectTypes, Records) {
    struct Case {
        const cType* type;
        unsigned int id;
        const char* name;
        const char* display;
        const cType* parent;
        const char* dir;
        const char* ext;
        unsigned int flags;
        bool abstract;
    };
    // The ids are the ones stored in asset files: 13 and 21 come back below as the type id given
    // to ObjectFile. The group has no friendly name and no directory, which its null entries stand
    // for.
    const Case cases[] = {
        {eGraphObject::Type(), 8, "eGraphObject", "Graph Object", cObject::Type(), "Graphs", "gr", 5, true},
        {eDataGraphObject::Type(), 13, "eDataGraphObject", "Data Graph Object", eGraphObject::Type(), "DataGraphs",
         "dgr", 5, false},
        {eColorGraphObject::Type(), 21, "eColorGraphObject", "Color Graph Object", eGraphObject::Type(),
         "ColorGraphs", "cgr", 5, false},
        {eGraphObjectGroup::Type(), 9, "eGraphObjectGroup", nullptr, cGroup::Type(), nullptr, nullptr, 0x10, false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.type, nullptr) << c.name;
        // Looking the id up must give the very same record, not just an equal one.
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type) << c.name;
        EXPECT_STREQ(c.type->GetName(), c.name);
        if (c.display) {
            EXPECT_STREQ(c.type->GetFriendlyName(), c.display);
        } else {
            EXPECT_EQ(c.type->GetFriendlyName(), nullptr) << c.name;
        }
        EXPECT_EQ(c.type->GetParent(), c.parent) << c.name;
        if (c.dir) {
            EXPECT_STREQ(c.type->GetDataDirectory(), c.dir);
            EXPECT_STREQ(c.type->GetFileExtension(), c.ext);
        }
        EXPECT_EQ(c.type->GetFlags(), c.flags) << c.name;
        EXPECT_EQ(c.type->IsAbstract(), c.abstract) << c.name;
    }
}

TEST_F(eGraphObjectTest, TheGroupManagesExternalGraphAssets) {
    // Made through the type record and not the class, so the record's way of creating objects is
    // checked too; the cast then confirms what it made.
    cBase* made = eGraphObjectGroup::Type()->New(&pool, nullptr);
    ASSERT_NE(made, nullptr);
    eGraphObjectGroup* group = dcast<eGraphObjectGroup*>(made);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetManagedType(), eGraphObject::Type());
    EXPECT_STREQ(group->GetDataDirectory(), "Graphs");
    EXPECT_STREQ(group->GetFileExtension(), "gr");
    EXPECT_TRUE(group->IsManagedTypeExternal());
    EXPECT_FALSE(group->IsInternal());
    EXPECT_EQ(eGraphObject::Type()->New(&pool, nullptr), nullptr) << "abstract";
    delete group;
}

TEST_F(eGraphObjectTest, ADataCurveAssetLoadsFromItsFileAndEvaluates) {
    const cGUID guid(0x0123ABCDu, 0x42u);
    Curve c;
    // The first span, 0 to 2, is linear, and the second, 2 to 4, is smooth.
    c.keys = {0, 2, 4};
    c.types = {1, 2};
    // The file name is the GUID's two words, each as eight hex digits, with the extension of the
    // asset's type.
    disc.Write("DataGraphs/0123ABCD00000042.dgr", ObjectFile(13, guid, [&](DataFileWriter& w) {
                   WriteAssetV2(w, "Fade", c, Floats({10, 30, 50}));
               }));
    eDataGraphObject* a = Make<eDataGraphObject>(guid);
    ASSERT_TRUE(a->Load());
    EXPECT_FALSE(a->DidLoadFail());
    const eDataGraph& g = a->GetDataGraph();
    ASSERT_EQ(g.GetNumPoints(), 3);
    // The curve is embedded in the asset and must point back to it; its name is taken from there
    // as well.
    EXPECT_EQ(g.GetOwner(), a);
    EXPECT_FLOAT_EQ(g.Evaluate(1.0f), 20.0f);                   // linear, halfway
    // SmoothStep(0.5) = 0.25 * 2 = 0.5, so the expected value is 30 + 20 * 0.5 = 40.
    EXPECT_FLOAT_EQ(g.Evaluate(3.0f), 30.0f + 20.0f * SmoothStep(0.5f));  // smooth, halfway
    EXPECT_FLOAT_EQ(g.Evaluate(4.0f), 50.0f);
    char name[cName::kSize];
    g.GetName(name);
    EXPECT_STREQ(name, "Fade") << "the curve is named after its asset";
    delete a;
}

TEST_F(eGraphObjectTest, TheOldFormCarriesKeysInTheGraphObjectBlock) {
    // Version 1: keys, s32 curve types and regions sit in the eGraphObject block and
    // the values follow it. The region (2, 1, 1) does not fit and is dropped.
    const cGUID guid(0x10, 0x20);
    Curve c;
    c.keys = {0, 1, 2};
    c.types = {1, 0x102};  // narrowed to 2, smooth
    c.regions = {Region(1, 2, 3), Region(2, 1, 1)};
    disc.Write("DataGraphs/0000001000000020.dgr", ObjectFile(13, guid, [&](DataFileWriter& w) {
                   w.Begin(1);
                   // The graph object's block is closed before the values are written, so they
                   // stand behind it but still inside the asset's block.
                   WriteGraphObject(w, 1, "Old", c);
                   Floats({10, 20, 40})(w);
                   w.End();
               }));
    eDataGraphObject* a = Make<eDataGraphObject>(guid);
    ASSERT_TRUE(a->Load());
    const eDataGraph& g = a->GetDataGraph();
    EXPECT_EQ(g.GetCurveType(1), eGraph::kSmooth);
    ASSERT_EQ(g.GetNumLoopRegions(), 1);
    // The kept region runs from key 1 to key 2, is one unit long and is passed three times. Two
    // extra passes move the end from 2 to 4. At 3.5 two passes are taken off, which leaves 1.5.
    EXPECT_FLOAT_EQ(g.GetMaxXLooped(), 4.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(3.5f), 30.0f);  // as x = 1.5: 20 + 20 * SmoothStep(0.5)
    EXPECT_FALSE(g.IsLooping());
    delete a;
}

TEST_F(eGraphObjectTest, AColourCurveAssetLoadsAndBlends) {
    const cGUID guid(0xFEDCBA98u, 0x76543210u);
    Curve c;
    c.keys = {0, 2};
    c.types = {1};
    c.looping = true;
    disc.Write("ColorGraphs/FEDCBA9876543210.cgr", ObjectFile(21, guid, [&](DataFileWriter& w) {
                   WriteAssetV2(w, "Glow", c, [](DataFileWriter& v) {
                       // The second word splits into 0x80 = 128, 0xC8 = 200, 0x64 = 100 and 0x32 =
                       // 50.
                       v.S32(2).U32(0xFF000000u).U32(0x80C86432u);  // alpha, red, green, blue
                   });
               }));
    eColorGraphObject* a = Make<eColorGraphObject>(guid);
    ASSERT_TRUE(a->Load());
    const eColorGraph& g = a->GetColorGraph();
    EXPECT_TRUE(g.IsLooping());
    EXPECT_EQ(g.GetValue(1), eColor(128, 200, 100, 50));
    // At the last key the curve still gives its last value and does not jump back to the first.
    // Beyond it the length of 2 is taken off, so 3 is read as 1.
    EXPECT_EQ(g.Evaluate(2.0f), eColor(128, 200, 100, 50));
    EXPECT_EQ(g.Evaluate(1.0f), g.Evaluate(3.0f)) << "the whole curve repeats";
    delete a;
}

TEST_F(eGraphObjectTest, BadAssetsFailAndLeaveAnEmptyPlaceholder) {
    Curve c;
    c.keys = {0, 1, 2};
    c.types = {1, 1};
    struct Case {
        const char* what;
        std::function<void(DataFileWriter&)> body;
    };
    const Case cases[] = {
        {"asset version 3", [&](DataFileWriter& w) { w.Begin(3).S32(0).End(); }},
        {"graph object version 3",
         [&](DataFileWriter& w) {
             w.Begin(2).Begin(3);
             WriteObjectBlock(w, "X");
             w.End().End();
         }},
        {"fewer values than keys, old form",
         [&](DataFileWriter& w) {
             // Two values stand against three keys, with a block that is otherwise well formed, so
             // the counts alone must make the load fail.
             w.Begin(1);
             WriteGraphObject(w, 1, "X", c);
             Floats({1, 2})(w);
             w.End();
         }},
        {"fewer values than keys", [&](DataFileWriter& w) { WriteAssetV2(w, "X", c, Floats({1})); }},
        {"key count past the block",
         [&](DataFileWriter& w) {
             w.Begin(1).Begin(1);
             WriteObjectBlock(w, "X");
             // Announces 1000 keys with nothing behind the count in this block, so a reader that
             // trusted it would run past the end.
             w.S32(1000).End();
             Floats({})(w);
             w.End();
         }},
    };
    unsigned int n = 0;
    for (const Case& k : cases) {
        // Every case gets its own GUID, and with it a file of its own.
        const cGUID guid(0xBAD, ++n);
        char text[cGUID::kTextSize];
        disc.Write(std::string("DataGraphs/") + guid.GetText(text) + ".dgr", ObjectFile(13, guid, k.body));
        eDataGraphObject* a = Make<eDataGraphObject>(guid);
        EXPECT_FALSE(a->Load()) << k.what;
        EXPECT_TRUE(a->DidLoadFail()) << k.what;
        // A failed load must not leave half a curve: no points remain, even where the keys had
        // been read well, and evaluating the empty curve gives 0.
        EXPECT_EQ(a->GetDataGraph().GetNumPoints(), 0) << k.what;
        EXPECT_EQ(a->GetDataGraph().Evaluate(1.0f), 0.0f) << k.what;
        delete a;
    }
}

TEST_F(eGraphObjectTest, CutOrFlippedFilesLeaveAUsableCurve) {
    const cGUID guid(0xC0, 0xDE);
    Curve c;
    c.keys = {0, 1, 2};
    c.types = {1, 2};
    c.regions = {Region(1, 2, 3)};
    const std::string path = "DataGraphs/000000C0000000DE.dgr";
    const std::vector<uint8_t> forms[] = {
        ObjectFile(13, guid, [&](DataFileWriter& w) { WriteAssetV2(w, "A", c, Floats({10, 20, 40})); }),
        ObjectFile(13, guid,
                   [&](DataFileWriter& w) {
                       w.Begin(1);
                       WriteGraphObject(w, 1, "A", c);
                       Floats({10, 20, 40})(w);
                       w.End();
                   }),
    };
    // Writes the bytes over the same file, loads them into a new asset and checks that the curve
    // holds together. Only with mustFail is the result of Load itself checked, because a damaged
    // byte may also lie in a plain value and load without complaint.
    auto check = [&](const std::vector<uint8_t>& bytes, bool mustFail, size_t at) {
        disc.Write(path, bytes);
        eDataGraphObject* a = Make<eDataGraphObject>(guid);
        const bool ok = a->Load();
        if (mustFail) {
            EXPECT_FALSE(ok) << at;
        }
        const eDataGraph& g = a->GetDataGraph();
        // Holds for a failed load as well, where there are no points. Each key needs a value, or
        // evaluating would read past the values.
        EXPECT_GE(g.GetNumValues(), g.GetNumPoints()) << at;
        for (int i = 0; i < g.GetNumLoopRegions(); ++i) {
            const Region& r = g.GetLoopRegion(i);
            // A region is kept only if it spans at least one key interval, lies within the keys
            // and is passed at least once. By the same rule the region (2, 1, 1) was dropped in
            // the test of the old form.
            EXPECT_TRUE(r.first >= 0 && r.first < r.last && r.last < g.GetNumPoints() && r.count >= 1) << at;
        }
        // The results do not matter; the calls must merely get through. In an undamaged curve 1.5
        // lies between the keys, and 3.5 lies past the last key, in the repeats of the loop
        // region.
        g.Evaluate(1.5f);
        g.Evaluate(3.5f);
        delete a;
    };
    for (const std::vector<uint8_t>& good : forms) {
        check(good, false, 0);
        // Cuts that lose part of the asset's data (the trailer word is not needed).
        for (size_t size = 8; size + 8 < good.size(); size += 3)
            check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)), true, size);
        // Damages one byte at a time, each from offset 8 to the end, the trailer included, and
        // always starts again from the good file.
        for (size_t at = 8; at < good.size(); ++at) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= 0xA5;
            check(bad, false, at);
        }
    }
}

TEST_F(eGraphObjectTest, CopiesTakeTheCurveOnlyFromTheSameClass) {
    eDataGraphObject* a = Make<eDataGraphObject>(cGUID(1, 1));
    eDataGraphObject* b = Make<eDataGraphObject>(cGUID(1, 2));
    eColorGraphObject* c = Make<eColorGraphObject>(cGUID(1, 3));
    a->GetDataGraph().AddPoint(0.0f, 1.0f);
    a->GetDataGraph().AddPoint(2.0f, 5.0f);
    a->GetDataGraph().SetLooping(true);
    b->AssignCopy(a);
    // The owner is not copied with the curve: it stays the asset in which the curve is embedded.
    EXPECT_EQ(b->GetDataGraph().GetOwner(), b);
    ASSERT_EQ(b->GetDataGraph().GetNumPoints(), 2);
    // Halfway between the values 1 and 5 on the copied points.
    EXPECT_FLOAT_EQ(b->GetDataGraph().Evaluate(1.0f), 3.0f);
    EXPECT_TRUE(b->GetDataGraph().IsLooping());
    // Changes the source after the copy was made; the copy must keep its 5.
    a->GetDataGraph().SetValue(1, 9.0f);
    EXPECT_FLOAT_EQ(b->GetDataGraph().GetValue(1), 5.0f) << "a deep copy";
    // The classes differ although both derive from the same base, so the colour curve stays empty.
    c->AssignCopy(a);
    EXPECT_EQ(c->GetColorGraph().GetNumPoints(), 0);
    delete c;
    delete b;
    delete a;
}

TEST_F(eGraphObjectTest, AVisitReachesTheEmbeddedCurveFromItsAsset) {
    eColorGraphObject* a = Make<eColorGraphObject>(cGUID(2, 1));
    std::vector<std::pair<cBase*, cBase*>> seen;
    // The callback is a plain function without captures, so the list of visited pairs travels
    // through the user pointer and is cast back inside.
    a->VisitReferences(0, nullptr,
                       [](cBase* from, cBase* to, void* user) {
                           static_cast<std::vector<std::pair<cBase*, cBase*>>*>(user)->push_back({from, to});
                       },
                       &seen, 0);
    ASSERT_EQ(seen.size(), 2u);
    // The visit starts at the asset itself, which has no referrer, and then goes to the curve with
    // the asset as its referrer.
    EXPECT_EQ(seen[0], std::make_pair(static_cast<cBase*>(nullptr), static_cast<cBase*>(a)));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<cBase*>(a), static_cast<cBase*>(a->GetGraph())));
    delete a;
}

}  // namespace
