// The collision test fixture.
#include "tests/collision/CollisionFixture.h"

#include "core/cManager.h"
#include "core/cReadBlock.h"

namespace coltest {

void CollisionTest::SetUp() {
    // Taken before the data set exists, so TearDown's comparison also counts handles that the set
    // registers and leaves behind.
    m_registered = cManager::GetCount();
    set = static_cast<tCollisionSet*>(tCollisionSet::New(&pool, nullptr));
    set->CreateGroups(false, false, false, AddCollisionGroups);
    pool.SetFactory(set);
}

void CollisionTest::TearDown() {
    file.Close(false);
    // ReadNew makes these with no owner, so they are deleted here, ahead of the data set and the
    // handle count.
    for (cBase* object : made) delete object;
    made.clear();
    pool.SetFactory(nullptr);
    delete set;
    EXPECT_EQ(cManager::GetCount(), m_registered) << "handles left registered";
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, nullptr) << "a table outlived its test";
}

cObject* CollisionTest::Load(const cType* type, uint32_t guidLow, const std::function<void(DataFileWriter&)>& body) {
    const cGUID guid = Guid(type, guidLow);
    // The same GUID names the file and the object inside it, and the file must be on disc before
    // LoadObject asks for it.
    disc.Write(fixture::DiscName(type, guid), fixture::ObjectFile(false, type->GetTypeId(), guid, "File", 0, body));
    return set->LoadObject(type, guid, 0, nullptr, false);
}

void CollisionTest::Open(const Bytes& bytes) {
    file.Close(false);
    disc.Write("t.dat", bytes);
    // A failed assertion returns from this function only; the calling test carries on.
    ASSERT_TRUE(file.Open("t.dat"));
}

// Reads the next block, so a reader that stopped short of its own block's end or ran past it gives
// a mismatch.
bool CollisionTest::SentinelFollows() {
    cReadBlock block(file);
    unsigned int word = 0;
    block.Read(word);
    return block.GetVersion() == 77 && word == 0x5E7;
}

}  // namespace coltest
