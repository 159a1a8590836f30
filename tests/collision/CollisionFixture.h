// The collision test fixture: a disc folder, a pool and a data set with the
// collision groups, loading and direct reading of the collision assets.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "tests/collision/CollisionData.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"

namespace coltest {

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the object's own file and loads it through the data set.
    cObject* Load(const cType* type, uint32_t guidLow, const std::function<void(DataFileWriter&)>& body);
    template <typename T>
    T* Load(uint32_t guidLow, const std::function<void(DataFileWriter&)>& body) {
        return static_cast<T*>(Load(T::Type(), guidLow, body));
    }
    // A registered object of the data set made at run time.
    template <typename T>
    T* Create(uint32_t guidLow) {
        return static_cast<T*>(set->FindGroup(T::Type())->CreateObject(T::Type(), Guid(T::Type(), guidLow), &pool,
                                                                         false, false));
    }
    static cGUID Guid(const cType* type, uint32_t guidLow) { return cGUID(type->GetTypeId(), guidLow); }

    // Opens the bytes as a data file for direct reads.
    void Open(const Bytes& bytes);
    // Reads the file's next block as an object of the type made in the pool; the
    // object is deleted at the end of the test.
    template <typename T>
    T* ReadNew(bool* ok) {
        T* object = static_cast<T*>(T::New(&pool, nullptr));
        made.push_back(object);
        *ok = object->Read(file, &pool);
        return object;
    }
    // The next block holds a version 77 and the word 0x5E7; reports where a reader
    // left the file.
    static void WriteSentinel(DataFileWriter& w) { w.Begin(77).U32(0x5E7).End(); }
    bool SentinelFollows();

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"CollisionTest", 1u << 22, 0, 1.0f};
    tCollisionSet* set = nullptr;
    cFile file;
    std::vector<cBase*> made;

private:
    fixture::EmptyDataDirectory m_root;
    int m_registered = 0;
};

}  // namespace coltest
