// The path tests' fixture: a pool for paths and points, a disc folder to read their
// blocks from, and paths built in code.
#pragma once
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "navigation/ePath.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PathData.h"

namespace pathtest {

using fixture::DataFileWriter;
using Bytes = std::vector<uint8_t>;

class PathTest : public ::testing::Test {
protected:
    void TearDown() override {
        file.Close(false);
        for (cBase* b : made) delete b;
    }

    template <typename T>
    T* Make() {
        T* t = static_cast<T*>(T::New(&pool, nullptr));
        made.push_back(t);
        return t;
    }
    void Open(const Bytes& bytes) {
        file.Close(false);
        disc.Write("t.dat", bytes);
        ASSERT_TRUE(file.Open("t.dat"));
    }
    // Reads the bytes' first block into a new object.
    template <typename T>
    T* ReadNew(const Bytes& bytes, bool* ok) {
        Open(bytes);
        T* t = Make<T>();
        *ok = t->Read(file, &pool);
        return t;
    }
    static Bytes PathFile(uint32_t version, const fixture::PathData& data) {
        DataFileWriter w;
        fixture::WritePathBlock(w, version, data);
        return w.Finish();
    }

    // A path of one polyline channel through the positions, distances calculated.
    ePath* Polyline(const std::vector<mVec3>& positions, int channels = 1) {
        ePath* path = Make<ePath>();
        path->GetChannels().SetSize(channels, cArray<ePathPoint>());
        for (int c = 0; c < channels; ++c) {
            cArray<ePathPoint>& pts = path->GetChannels()[c];
            pts.SetSize(static_cast<int>(positions.size()), ePathPoint());
            for (int i = 0; i < pts.GetSize(); ++i) pts[i].frame.position = positions[i];
        }
        path->GetCurveModes().SetSize(channels, 0);
        path->CalculateDistances(-1);
        return path;
    }

    fixture::DiscFolder disc;
    fixture::EmptyDataDirectory root;
    cDynamicMemPool pool{"PathTest", 1u << 22, 0, 1.0f};
    cFile file;
    std::vector<cBase*> made;
};

}  // namespace pathtest
