// Relationship references into entities and templates from their version-1 blocks,
// and their copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "entity/gcEntityRelationship.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using fixture::DataFileWriter;

// Writes small hand-built records to a disc folder, reads them back as relationship objects, and
// checks the selector fields, the answer of Read and the result of AssignCopy. Wrapped puts the
// outer block and type id around a body, Relationship writes the nested block that comes first in
// that body, and ReadRecord turns the bytes into an object. Objects read or newly created from the
// pool go into `made`, which TearDown empties before it measures the pool.
class gcEntityRelationshipBlockTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (cBase* b : made) delete b;
        // Also catches memory that a read or a copy took from the pool and the destructors did not
        // give back, not just an object left out of `made`.
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }
    // The record read as the type's object; `ok` gets Read's answer.
    cBase* ReadRecord(const std::vector<uint8_t>& bytes, const cType* type, bool* ok) {
        // The counter gives each read its own file, r0.dat, r1.dat and so on, so a later case
        // never sees the bytes of an earlier one.
        const std::string name = "r" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        cBase* object = nullptr;
        *ok = false;
        {
            cReadBlock outer(file, 1);
            // `ok` stays false when the object can't be created. A failed Read still leaves an
            // object, which is recorded and returned like a good one.
            if (outer.CreateBase(&pool, nullptr, object, type) && object) *ok = object->Read(file, &pool);
            outer.Skip();
        }
        file.Close(false);
        if (object) made.push_back(object);
        return object;
    }
    static void Relationship(DataFileWriter& w) {
        w.Begin(2);
        fixture::WriteEntrySel(w, fixture::EntrySel{});
        w.End();
    }

    cDynamicMemPool pool{"RelationshipBlocks", 1u << 18, 0, 1.0f};
    fixture::DiscFolder disc;
    int files = 0;
    std::vector<cBase*> made;
};

// The body must close the blocks it opens, because the End after it is meant for the outer block.
std::vector<uint8_t> Wrapped(uint32_t typeId, const std::function<void(DataFileWriter&)>& body) {
    DataFileWriter w;
    w.Begin(1);
    w.Object(typeId);
    body(w);
    w.End();
    return w.Finish();
}

TEST_F(gcEntityRelationshipBlockTest, EntityKindReadsItsSelectorAndCopies) {
    // Only the version of the relationship block varies. Versions 0 and 2 must still give an
    // object, but Read has to answer false.
    const struct {
        uint32_t version;
        bool ok;
    } cases[] = {{1, true}, {2, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        auto* r = static_cast<gcEntityRelationship*>(ReadRecord(Wrapped(306, [&](DataFileWriter& w) {
            w.Begin(c.version);
            Relationship(w);
            w.Begin(2).U8(3).U8(1).U8(2).Reference(0, 0, 0).End();
            w.End();
        }), gcEntityRelationship::Type(), &ok));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r->m_entity.m_primary, 3);
        EXPECT_EQ(r->m_entity.m_first, 1);
        EXPECT_EQ(r->m_entity.m_second, 2);
        auto* copy = static_cast<gcEntityRelationship*>(gcEntityRelationship::New(&pool, nullptr));
        made.push_back(copy);
        // Looked at before AssignCopy, so the values found afterwards can be set against those of
        // a new object.
        EXPECT_EQ(copy->m_entity.m_primary, gcDesiredEntityHelper::kParticipant1) << "a new one selects participant 1";
        EXPECT_EQ(copy->m_entity.m_first, gcDesiredEntityHelper::kNoStep);
        copy->AssignCopy(r);
        EXPECT_EQ(copy->m_entity.m_primary, 3);
        EXPECT_EQ(copy->m_entity.m_second, 2);
    }
}

TEST_F(gcEntityRelationshipBlockTest, TemplateKindTakesItsSelectorBlockOfAnyVersion) {
    // The relationship block stays at version 1 while its selector block takes 3, 1 and 9; each
    // must give the same primary value, 4.
    for (uint32_t selectorVersion : {3u, 1u, 9u}) {
        SCOPED_TRACE(selectorVersion);
        bool ok = false;
        auto* r = static_cast<gcEntityTemplateRelationship*>(ReadRecord(Wrapped(518, [&](DataFileWriter& w) {
            w.Begin(1);
            Relationship(w);
            w.Begin(selectorVersion).S32(4).Reference(0, 0, 0).End();
            w.End();
        }), gcEntityTemplateRelationship::Type(), &ok));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(r->m_template.m_primary, 4);
        auto* copy = static_cast<gcEntityTemplateRelationship*>(gcEntityTemplateRelationship::New(&pool, nullptr));
        made.push_back(copy);
        EXPECT_EQ(copy->m_template.m_primary, 7) << "a new one names its template";
        copy->AssignCopy(r);
        EXPECT_EQ(copy->m_template.m_primary, 4);
    }
}

TEST_F(gcEntityRelationshipBlockTest, CutBlocksFail) {
    DataFileWriter w;
    // The same bytes as the accepted version-1 case above, so a failure below comes from the cut
    // alone.
    w.Begin(1).Object(306).Begin(1);
    Relationship(w);
    w.Begin(2).U8(3).U8(1).U8(2).Reference(0, 0, 0).End();
    w.End().End();
    const std::vector<uint8_t> whole = w.Finish();
    // Cuts fall every 4 bytes from 12 and stop short of the last 12 bytes. Adding 12 to `cut`
    // avoids subtracting from an unsigned size, which would wrap for a short record.
    for (size_t cut = 12; cut + 12 < whole.size(); cut += 4) {
        bool ok = true;
        ReadRecord(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)),
                   gcEntityRelationship::Type(), &ok);
        EXPECT_FALSE(ok) << "cut at " << cut;
    }
}

}  // namespace
