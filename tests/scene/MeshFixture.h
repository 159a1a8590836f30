// Mesh tests' fixture: a disc folder for the bytes under test, a loading pool that
// names its video pool, direct reads of the next block, and an engine configuration.
#pragma once
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tools/lib/MeshWriter.h"

namespace meshtest {

// One node and one group holding a right triangle of one model unit (1024 steps)
// along x and y, each vertex coloured `colour`; the caller adds the triangle list.
inline fixture::StaticMeshData UnitTriangleMesh(uint16_t colour) {
    fixture::StaticMeshData data;
    data.nodes = {{0, 1, 0}};
    data.nodeBoxes = {{0, 0, 0, 1, 1, 0}};
    data.groupWords = {0x8000};
    data.groupBoxes = data.nodeBoxes;
    data.nodeLists = {{0, 1}};
    data.positions = {0, 0, 0, 1024, 0, 0, 0, 1024, 0};
    data.texCoords = {0, 0, 0, 0, 0, 0};
    data.colours = {colour, colour, colour};
    return data;
}

using fixture::DataFileWriter;
using Bytes = std::vector<uint8_t>;

// A data set with groups for meshes, the assets static models name, and the curves
// enumerations and skins model templates name.
class tMeshSet : public cFactory {
    cDECLARE_TYPE(tMeshSet)
    explicit tMeshSet(cBase* owner) : cFactory(owner) {}
    ~tMeshSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
int AddMeshGroups(const cType** out);

// The pools, the data set and the file, for fixtures of any kind.
struct MeshSetup {
    // Big fixtures (a benchmark's world) ask for a larger loading pool.
    explicit MeshSetup(unsigned int poolBytes = 1u << 22);
    ~MeshSetup();
    MeshSetup(const MeshSetup&) = delete;
    MeshSetup& operator=(const MeshSetup&) = delete;

    // A registered object of the data set made at run time.
    template <typename T>
    T* Create(const cGUID& guid) {
        return static_cast<T*>(Create(T::Type(), guid));
    }
    cObject* Create(const cType* type, const cGUID& guid);

    void Open(const Bytes& bytes) {
        file.Close(false);
        disc.Write("t.dat", bytes);
        ASSERT_TRUE(file.Open("t.dat"));
    }
    // Reads the file's next block into a fresh T of the pool; deleted with the test.
    template <typename T>
    T* ReadNew(bool* ok) {
        T* object = static_cast<T*>(T::New(&pool, nullptr));
        made.push_back(object);
        *ok = object->Read(file, &pool);
        return object;
    }
    // Writes, opens and reads one block.
    template <typename T, typename F>
    T* ReadBlock(F write, bool* ok) {
        DataFileWriter w;
        write(w);
        WriteSentinel(w);
        Open(w.Finish());
        T* object = ReadNew<T>(ok);
        sentinelFollows = SentinelFollows();
        return object;
    }
    // Reads cut-off copies of a whole file (each must fail) and copies with one bit
    // flipped in turn (each may read or fail), handing every object read to `use`,
    // which must find it safe to walk.
    template <typename T, typename F>
    void ReadDamaged(const Bytes& whole, F use) {
        // The last word is the file's trailer, not the object's.
        for (size_t cut = 8; cut < whole.size() - 4; cut += 3) {
            Open(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
            bool ok = true;
            const T* object = ReadNew<T>(&ok);
            EXPECT_FALSE(ok) << "cut at " << cut;
            use(object);
        }
        for (size_t at = 8; at < whole.size(); at += 2) {
            Bytes flipped = whole;
            flipped[at] ^= static_cast<uint8_t>(1u << (at * 5 % 8));
            Open(flipped);
            bool ok = false;
            use(static_cast<const T*>(ReadNew<T>(&ok)));
            for (cBase* object : made) delete object;
            made.clear();
        }
    }
    static void WriteSentinel(DataFileWriter& w) { w.Begin(77).U32(0x5E7).End(); }
    bool SentinelFollows() {
        cReadBlock block(file);
        unsigned int word = 0;
        block.Read(word);
        return block.GetVersion() == 77 && word == 0x5E7;
    }

    fixture::DiscFolder disc;
    fixture::EmptyDataDirectory root;
    cDynamicMemPool pool;
    cDynamicMemPool video{"MeshTestVideo", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f};
    eConfigBase config{nullptr};
    tMeshSet* set = nullptr;
    cFile file;
    std::vector<cBase*> made;
    bool sentinelFollows = false;
};

class MeshTest : public ::testing::Test, public MeshSetup {};

}  // namespace meshtest
