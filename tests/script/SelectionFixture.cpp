// The selection tests' harness.
#include "tests/script/SelectionFixture.h"

#include "core/cFile.h"

namespace selecttest {

// Builds the world that selector tests resolve against: a factory with object groups, made in one
// pool, while events and records are read into another pool that looks references up in that
// factory. Helpers fill the groups, read single records from numbered files, and run actions with
// chosen participants. TearDown takes it apart in order and ends by checking that the pools are
// empty.
cDEFINE_TYPE(tSelectionSet, cFactory, 0x7E5A0480u, "Test Selection Set", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tWidget, gcUIWidget, 0x7E5A0481u, "Test Widget", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tWidgetInstance, gcUIWidgetInstance, 0x7E5A0482u, "Test Widget Instance", nullptr, nullptr, 4, 0);
const cType* tWidget::GetInstanceType() const { return tWidgetInstance::Type(); }

void SelectionTest::SetUp() {
    ScriptTest::SetUp();
    set = static_cast<tSelectionSet*>(tSelectionSet::New(&objects, nullptr));
    set->CreateGroups(true, true, true, nullptr);
    // Must come before anything is read from this pool, so that references in the records find the
    // set's objects.
    pool.SetFactory(set);
}

void SelectionTest::TearDown() {
    // These nodes live in the pool that ScriptTest::TearDown expects to be empty, so they go
    // before that call.
    for (cBase* b : read) delete b;
    for (cBase* b : live) delete b;
    pool.SetFactory(nullptr);
    delete set;
    gcPlayer::ResetAll();
    gcMap::s_pMap = nullptr;
    gcViewport::UninitializeViewports();
    gcCamera::s_pCurCamera = nullptr;
    ScriptTest::TearDown();
    EXPECT_EQ(objects.GetAllocator()->GetUsedSize(), 0u) << "objects left behind";
}

cEnumeration* SelectionTest::MakeEnum(unsigned int n, int count) {
    cEnumeration* e = Make<cEnumeration>(n);
    for (int i = 0; i < count; ++i) EXPECT_NE(e->CreateSubObject(cEnumerationEntry::Type(), nullptr), nullptr);
    return e;
}

gcEntity* SelectionTest::MakeEntity(unsigned int n, const gcEntityTemplate* t) {
    gcEntity* e = Make<gcEntity>(n);
    e->SetTemplate(t);
    return e;
}

gcEntityTemplate* SelectionTest::MakeTemplate(unsigned int n, const cEnumeration* relationships,
                                              std::vector<const cObject*> defaults) {
    gcEntityTemplate* t = Make<gcEntityTemplate>(n);
    const int index = t->AddRelationshipSet(relationships);
    for (size_t i = 0; i < defaults.size(); ++i)
        if (defaults[i]) {
            // The position in the list is the slot, so {null, x} sets slot 1 alone.
            EXPECT_TRUE(t->SetDefaultRelationship(index, static_cast<int>(i), defaults[i]));
        }
    return t;
}

std::vector<uint8_t> SelectionTest::RecordFile(const fixture::Node& node) {
    fixture::DataFileWriter w;
    // This wrapper is the version 1 block that ReadRecordFile opens as its outer block.
    w.Begin(1);
    node(w);
    w.End();
    return w.Finish();
}

cBase* SelectionTest::ReadRecord(const fixture::Node& node, const cType* type, bool* ok) {
    return ReadRecordFile(RecordFile(node), type, ok);
}

cBase* SelectionTest::ReadRecordFile(const std::vector<uint8_t>& bytes, const cType* type, bool* ok) {
    const std::string name = "record" + std::to_string(files++) + ".dat";
    disc.Write(name, bytes);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    cBase* object = nullptr;
    bool result = false;
    {
        // The inner scope ends the block while the file is still open. The result stays false if
        // no object was created.
        cReadBlock outer(file, 1);
        if (outer.CreateBase(&pool, nullptr, object, type) && object) result = object->Read(file, &pool);
        outer.Skip();
    }
    file.Close(true);
    if (ok) *ok = result;
    // Kept even when Read failed, so that TearDown frees it.
    if (object) read.push_back(object);
    return object;
}

float SelectionTest::RunWith(const Nodes& actions, std::vector<cBase*> participants, const gcEventStackData& data) {
    gcEventParams params;
    // Participants past the fourth are ignored; slots not given keep their default.
    for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
    return Load(2, actions)->Apply(params, data);
}

namespace {

gcEventParams Params(const std::vector<cBase*>& participants) {
    gcEventParams params;
    for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
    return params;
}

}  // namespace

// The stack is built from the members, not the arguments. Members initialise in declaration order,
// so params and data must stay declared ahead of stack.
Frame::Frame(std::vector<cBase*> participants, const gcEventStackData& d)
    : params(Params(participants)), data(d), stack(params, data, nullptr) {}

}  // namespace selecttest
