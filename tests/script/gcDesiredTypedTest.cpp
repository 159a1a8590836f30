// The typed selectors: the class test, the default primaries, the old sound form,
// the entity-template selector, cameras and surface properties.
#include "collision/eSurfaceProperty.h"
#include "game/gcCamera.h"
#include "game/gcTimer.h"
#include "navigation/ePath.h"
#include "navigation/ePoint.h"
#include "script/gcDesiredTyped.h"
#include "entity/gcDesiredEntityTemplate.h"
#include "game/gcDesiredTimer.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcValNumber.h"
#include "tests/collision/CollisionData.h"
#include "tests/script/SelectionFixture.h"
#include "ui/gcViewport.h"

namespace selecttest {
namespace {

namespace id = fixture::select_id;

class gcDesiredTypedTest : public SelectionTest {
protected:
    // A surface-property table of `count` of the ground table's properties, GUID n.
    eSurfacePropertyTable* Table(unsigned int n, int count) {
        // The table goes through a data file and its own reader, so it is filled the way Read
        // fills it. The file name contains n, which keeps several tables in one test from
        // overwriting each other.
        eSurfacePropertyTable* t = Make<eSurfacePropertyTable>(n);
        coltest::TableData data = coltest::GroundTable();
        // Keeps the first `count` properties; 0 gives a table that exists but has nothing to pick.
        data.properties.resize(static_cast<size_t>(count));
        fixture::DataFileWriter w;
        coltest::WriteTable(w, 3, "Table", data);
        const std::string name = "table" + std::to_string(n) + ".dat";
        disc.Write(name, w.Finish());
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        EXPECT_TRUE(t->Read(file, &objects));
        file.Close(true);
        return t;
    }
};

TEST_F(gcDesiredTypedTest, NamedObjectMustBeOfTheSelectorsClass) {
    ePath* path = Make<ePath>(1);
    Make<ePoint>(2);
    EXPECT_EQ(ReadAs<gcDesiredPath>(fixture::Desired(id::kDesiredPath, 1, 7, R<ePath>(1)))->Get(true), path);
    // A point's record is refused by the path selector's handle, and a point given
    // as a participant fails the class test.
    gcDesiredPath* byPoint = ReadAs<gcDesiredPath>(fixture::Desired(id::kDesiredPath, 1, 7, R<ePoint>(2)));
    EXPECT_EQ(byPoint->Get(true), nullptr);
    ePoint* point = static_cast<ePoint*>(set->FindObject(ePoint::Type(), G(2), false));
    // The point is participant 1 and the path participant 2. The path selector rejects the first
    // and accepts the second, while the point selector accepts that same first participant, so the
    // class alone decides.
    Frame frame({point, path});
    EXPECT_EQ(ReadAs<gcDesiredPath>(fixture::Desired(id::kDesiredPath, 1, 1))->Get(true), nullptr);
    EXPECT_EQ(ReadAs<gcDesiredPath>(fixture::Desired(id::kDesiredPath, 1, 2))->GetObject(true), path);
    EXPECT_EQ(ReadAs<gcDesiredPoint>(fixture::Desired(id::kDesiredPoint, 1, 1))->Get(true), point);
}

TEST_F(gcDesiredTypedTest, NewSelectorsStartWithTheirDefaultPrimary) {
    gcTimer* timer = Make<gcTimer>(1);
    ePath* path = Make<ePath>(2);
    Frame frame({timer, path});
    auto* paths = static_cast<gcDesiredPath*>(gcDesiredPath::New(&pool, nullptr));
    auto* timers = static_cast<gcDesiredTimer*>(gcDesiredTimer::New(&pool, nullptr));
    read.push_back(paths);
    read.push_back(timers);
    EXPECT_EQ(paths->Get(true), nullptr) << "named, and no name";
    EXPECT_EQ(timers->Get(true), timer) << "participant 1";
    // A block of another version is refused and leaves the defaults.
    bool ok = true;
    // The block asks for participant 2, yet the selector keeps its default of 1: nothing from a
    // refused block is taken over.
    gcDesiredTimer* refused = ReadAs<gcDesiredTimer>(fixture::Desired(id::kDesiredTimer, 1, 2), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(refused->m_selection.m_primary, 1);
}

TEST_F(gcDesiredTypedTest, OldSoundFormReadsPastTheNamedSound) {
    eSoundEffect* sound = Make<eSoundEffect>(1);
    bool ok = false;
    gcDesiredSoundEffect* v1 =
        ReadAs<gcDesiredSoundEffect>(fixture::Desired(id::kDesiredSoundEffect, 1, 7, R<eSoundEffect>(1)), &ok);
    EXPECT_TRUE(ok);
    // The version 1 read succeeds but drops the reference, so primary 7 is left with no name to
    // find. The same data as version 2 keeps the sound.
    EXPECT_TRUE(v1->m_selection.m_named.IsNull());
    EXPECT_EQ(v1->Get(true), nullptr);
    EXPECT_EQ(ReadAs<gcDesiredSoundEffect>(fixture::Desired(id::kDesiredSoundEffect, 2, 7, R<eSoundEffect>(1)))
                  ->Get(true),
              sound);
    // A version 1 block is still usable with a primary that needs no name: the participant is
    // found although the stored sound was passed over.
    gcDesiredSoundEffect* byParticipant =
        ReadAs<gcDesiredSoundEffect>(fixture::Desired(id::kDesiredSoundEffect, 1, 1, R<eSoundEffect>(1)));
    Frame frame({sound});
    EXPECT_EQ(byParticipant->Get(true), sound);
}

TEST_F(gcDesiredTypedTest, EntityTemplateSelectorPrefersItsEntitySelector) {
    cEnumeration* set = MakeEnum(1, 3);
    gcEntity* friendly = MakeEntity(2);
    gcEntityTemplate* named = MakeTemplate(3, set, {friendly});
    gcEntityTemplate* other = MakeTemplate(4, set);
    gcEntity* e = MakeEntity(5, other);
    // Primary 7 alone finds the named template.
    EXPECT_EQ(ReadAs<gcDesiredEntityTemplate>(fixture::DesiredEntityTemplate(7, R<gcEntityTemplate>(3), nullptr))
                  ->Get(true),
              named);
    // Both ways are filled in: primary 7 names template 3, and the entity selector takes
    // participant 2, whose template is 4. The entity wins in the first frame, and when it is
    // missing in the second there is no return to the named template.
    gcDesiredEntityTemplate* viaEntity =
        ReadAs<gcDesiredEntityTemplate>(fixture::DesiredEntityTemplate(7, R<gcEntityTemplate>(3), fixture::DesiredEntity(2)));
    {
        Frame frame({nullptr, e});
        EXPECT_EQ(viaEntity->Get(true), other);
    }
    Frame frame({nullptr, nullptr});
    EXPECT_EQ(viaEntity->Get(true), nullptr) << "the entity selector finds nothing";
}

TEST_F(gcDesiredTypedTest, EntityTemplateQueriesAnswerFromTheTemplate) {
    cEnumeration* set = MakeEnum(1, 3);
    cEnumeration* categories = MakeEnum(2, 1);
    gcEntity* friendly = MakeEntity(3);
    // Two defaults for a set of three entries: entry 0 has an object, entry 1 is null and entry 2
    // has no place at all. With false, HasRelationship is satisfied by the set being there; with
    // true it also wants an object, so only entry 0 passes.
    gcEntityTemplate* t = MakeTemplate(4, set, {friendly, nullptr});
    t->AddCategory(categories->Get(0));
    gcDesiredEntityTemplate* s =
        ReadAs<gcDesiredEntityTemplate>(fixture::DesiredEntityTemplate(7, R<gcEntityTemplate>(4), nullptr));
    EXPECT_TRUE(s->HasRelationship(set->Get(0), true));
    EXPECT_TRUE(s->HasRelationship(set->Get(2), false));
    // Slot 2 lies past the two defaults the template holds.
    EXPECT_FALSE(s->HasRelationship(set->Get(2), true));
    EXPECT_FALSE(s->HasRelationship(set->Get(1), true));
    EXPECT_TRUE(s->HasCategory(categories->Get(0)));
    // The array is left unset on purpose of the check: all 3 places are counted as filled, and the
    // entry past the template's defaults must be written as null.
    cObject* out[3];
    EXPECT_EQ(s->GetRelationships(cHandleT<cEnumeration>(set), 3, out), 3);
    EXPECT_EQ(out[0], friendly);
    EXPECT_EQ(out[2], nullptr);
}

TEST_F(gcDesiredTypedTest, CameraModes) {
    gcViewport::InitializeViewports();
    gcEntity* e = MakeEntity(1);
    gcDesiredCamera camera(nullptr);
    const struct {
        int mode;
        // Modes 1 and 2 both mean viewport 0, and 3 to 5 mean viewports 1 to 3. Mode 6 is the
        // current camera, tested apart below, so 7 and 8 carry on with viewports 4 and 5. Other
        // values give null.
        int viewport;  // -1 none
    } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {7, 4}, {8, 5}, {9, -1}, {-1, -1}};
    for (const auto& c : cases) {
        camera.m_nMode = c.mode;
        EXPECT_EQ(camera.Get(true), c.viewport >= 0 ? &gcViewport::Get(c.viewport)->GetCamera() : nullptr) << c.mode;
    }
    gcCamera current;
    gcCamera::s_pCurCamera = &current;
    camera.m_nMode = 6;
    EXPECT_EQ(camera.Get(true), &current);

    // Mode 0: the viewport whose camera is assigned to the entity, else its player's
    // camera, else the viewport following it.
    camera.m_nMode = 0;
    // The sources are added from weakest to strongest and none is taken away: following in
    // viewport 5, then the player's viewport 2, then assignment in viewport 3. Each change of
    // answer therefore proves that the newer source takes precedence.
    Frame frame({e});
    EXPECT_EQ(camera.Get(true), nullptr);
    gcViewport::Get(5)->SetActive(true);
    gcViewport::Get(5)->GetCamera().SetFollowed(e);
    EXPECT_EQ(camera.Get(true), &gcViewport::Get(5)->GetCamera());
    gcPlayer::Get(1)->SetViewport(2);
    gcPlayer::Get(1)->SetEntity(e);
    EXPECT_EQ(camera.Get(true), &gcViewport::Get(2)->GetCamera());
    gcViewport::Get(3)->GetCamera().SetEntity(e);
    EXPECT_EQ(camera.Get(true), &gcViewport::Get(3)->GetCamera());
    // All three sources are still in place, so this flag alone turns the answer to null.
    e->SetLocallyControlled(false);
    EXPECT_EQ(camera.Get(true), nullptr);
    gcViewport::UninitializeViewports();
    camera.m_nMode = 1;
    EXPECT_EQ(camera.Get(true), nullptr) << "no viewports";
}

TEST_F(gcDesiredTypedTest, SurfacePropertySourcesAndPicks) {
    eSurfacePropertyTable* one = Table(1, 1);
    eSurfacePropertyTable* empty = Table(2, 0);
    eSurfacePropertyTable* three = Table(3, 3);
    cEnumeration* notTable = MakeEnum(4, 1);
    gcDesiredSurfacePropertyHelper helper;
    eSurfacePropertyTable::Pair out;
    // Source 1 is the stored pair, so participants start at source 2: the enumeration is 2, and
    // the tables are 3, 4 and 5.
    Frame frame({notTable, one, empty, three});
    const struct {
        // Pick 0 gives the table without a property, 1 its first property and 2 its last; 9 acts
        // like 2. For the table of three, pick 2 gives property 2. An empty table is still
        // returned, with a null property.
        int source, pick;
        const eSurfacePropertyTable* table;
        int property;  // -1: none
    } cases[] = {
        {2, 0, nullptr, -1}, {2, 1, nullptr, -1},  // not a table
        {3, 0, one, -1},     {3, 2, one, 0},        {4, 1, empty, -1}, {4, 2, empty, -1},
        {5, 1, three, 0},    {5, 2, three, 2},      {5, 9, three, 2},  {0, 1, nullptr, -1}, {11, 1, nullptr, -1},
    };
    for (const auto& c : cases) {
        helper.m_source = static_cast<signed char>(c.source);
        helper.m_pick = static_cast<signed char>(c.pick);
        // `out` is reused from row to row, so Get has to clear what the row before left in it.
        helper.Get(&out);
        EXPECT_EQ(out.Get(), c.table) << c.source << " " << c.pick;
        if (c.property < 0)
            EXPECT_TRUE(out.GetSubHandle().IsNull()) << c.source << " " << c.pick;
        else
            EXPECT_EQ(out.GetSubHandle(), c.table->GetProperty(c.property)->GetSubHandle()) << c.source;
    }
    // The stored pair, stepped by the offset in the same table.
    gcDesiredSurfaceProperty selector(nullptr);
    selector.m_selection.m_source = 1;
    selector.m_selection.m_property = three->Get(0);
    // Property 0 plus 2 is the last of three. An offset of 3 or -1 leaves the table, and then the
    // whole pair is emptied, where the helper would have kept the table.
    selector.m_offset = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 2.0f);
    selector.Get(&out);
    EXPECT_EQ(out.GetSubHandle(), three->GetProperty(2)->GetSubHandle());
    selector.m_offset = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 3.0f);
    selector.Get(&out);
    EXPECT_TRUE(out.IsEmpty()) << "past the end";
    selector.m_offset = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, -1.0f);
    selector.Get(&out);
    EXPECT_TRUE(out.IsEmpty()) << "negative";
}

TEST_F(gcDesiredTypedTest, ScoreboardAndGraphSelectorsTakeAWantedSubclass) {
    eDataGraphObject* graph = Make<eDataGraphObject>(1);
    gcDesiredGraph* s = ReadAs<gcDesiredGraph>(fixture::Desired(9512, 1, 7, R<eDataGraphObject>(1)));
    EXPECT_EQ(s->Get(true), graph);
    EXPECT_EQ(s->Get(eDataGraphObject::Type(), true), graph);
    // The graph is found but is not of the narrower class asked for, so the result is null.
    EXPECT_EQ(s->Get(eColorGraphObject::Type(), true), nullptr);
    auto* boards = static_cast<gcDesiredScoreboard*>(gcDesiredScoreboard::New(&pool, nullptr));
    read.push_back(boards);
    char text[64] = "";
    boards->GetText(text);
    EXPECT_STREQ(text, "<none>");  // a null named board
    boards->m_selection.m_primary = 5;
    // Emptied first so that the earlier text cannot end up in the comparison.
    text[0] = '\0';
    boards->GetText(text);
    EXPECT_STREQ(text, "<LoopIterator>");
}

TEST_F(gcDesiredTypedTest, ClassesStillToComeAreFoundByTheirIds) {
    auto* environments = static_cast<gcDesiredEnvironment*>(gcDesiredEnvironment::New(&pool, nullptr));
    read.push_back(environments);
    // The wanted class is reached through its id and not through a C++ type. An object of another
    // class must still fail the test, as the participant below does.
    EXPECT_EQ(environments->GetDesiredType(), cType::GetTypeFromId(794));
    cEnumeration* notEnvironment = MakeEnum(1, 0);
    environments->m_selection.m_primary = 1;
    Frame frame({notEnvironment});
    EXPECT_EQ(environments->Get(true), nullptr);
}

}  // namespace
}  // namespace selecttest
