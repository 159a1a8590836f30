// libFuzzer target for paths, points and the path follower: the first byte chooses
// the reader (a path block, a path stream, a point block, a follower stream) and
// the rest is the data: blocks are written to a disc folder and read by a new
// object, streams are read from the bytes as they are. A path that reads is
// evaluated and searched at a few distances; a follower that reads is updated.
// Whatever the bytes, reading must end, stay inside what was read and give every
// byte back.
//
// Not part of the CMake build. scripts/fuzz-paths.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_paths.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, well-formed inputs of every reader are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "core/cTimeValue.h"
#include "navigation/ePath.h"
#include "navigation/ePathController.h"
#include "navigation/ePoint.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PathData.h"

namespace {

enum : uint8_t { kPathBlock, kPathStream, kPointBlock, kFollowerStream, kReaders };

fixture::PathData SeedPath() {
    fixture::PathData d;
    d.channels = {fixture::Polyline({{0, 0, 0}, {3, 4, 0}, {3, 4, 5}}), fixture::Polyline({{1, 0, 0}, {4, 4, 0}, {4, 4, 5}})};
    fixture::PathSegmentData s;
    s.start[0] = 3;
    s.flags[0] = 0x82;
    d.segments = {{s, s}};
    d.lengths = {10, 10};
    d.modes = {1, 0};
    return d;
}

// A registered path that the follower streams name.
ePath* StreamPath(cMemPool* pool) {
    static ePath* path = nullptr;
    if (!path) {
        path = static_cast<ePath*>(ePath::New(pool, nullptr));
        if (!path) abort();
        path->GetChannels().SetSize(2, cArray<ePathPoint>());
        for (int c = 0; c < 2; ++c) {
            path->GetChannels()[c].SetSize(3, ePathPoint());
            for (int i = 0; i < 3; ++i) path->GetChannels()[c][i].frame.position.Set(4.0f * i, 2.0f * c, 0);
        }
        path->CalculateDistances(-1);
        path->SetGUID(cGUID(0x740, 2));
        if (!cManager::Add(path)) abort();
        path->OnSpawned("Stream");
    }
    return path;
}

void Exercise(const ePath& path) {
    const int channels = path.GetNumChannels();
    for (int c = -1; c <= channels; ++c) {
        const float length = path.GetLength(c);
        for (float d : {-1.0f, 0.0f, 0.5f * length, length, length + 1.0f}) {
            mVec3 p;
            mOCS ocs;
            mBasis b;
            const float t = path.GetPathT(d, c);
            path.GetPosAtT(t, c, &p);
            path.GetTangentAtT(t, c, &p);
            path.GetCurveBasisAtT(t, c, &b);
            path.GetBiasedCurveOCSAtT(t, c, channels - 1, 0.5f, &ocs);
            path.GetWidthAtT(t, c);
            path.GetDistance(t, c);
            path.FindClosestBiasedPoint(mVec3(1, 1, 1), c, 0, 0.5f, d, false, length, nullptr);
        }
    }
}

void WriteSeeds(const char* dir) {
    int n = 0;
    auto seed = [&](uint8_t reader, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> input = {reader};
        input.insert(input.end(), body.begin(), body.end());
        fuzzseed::Write(dir, "seed" + std::to_string(n++), input);
    };
    for (uint32_t version = 1; version <= 3; ++version) {
        fixture::DataFileWriter w;
        fixture::WritePathBlock(w, version, SeedPath());
        seed(kPathBlock, w.Finish());
    }
    const float pos[3] = {1, 2, 3}, basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    fixture::DataFileWriter w;
    fixture::WritePointBlock(w, 2, pos, basis, 5);
    seed(kPointBlock, w.Finish());

    static cDynamicMemPool pool("FuzzPathSeeds", 1u << 20, 0, 1.0f);
    ePath* path = StreamPath(&pool);
    std::vector<uint8_t> buffer(512);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    path->Write(out);
    seed(kPathStream, std::vector<uint8_t>(buffer.begin(), buffer.begin() + out.NumBytesWritten()));
    ePathController pc;
    pc.Reset(path, 0, 1, mVec3(3, 1, 0), 0.0f, 1.0f, true, false);
    cOutStream follower(buffer.data(), static_cast<int>(buffer.size()), false);
    pc.Write(follower);
    seed(kFollowerStream, std::vector<uint8_t>(buffer.begin(), buffer.begin() + follower.NumBytesWritten()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A pool that answers null when it is full: data may ask for any block size.
    static cDynamicMemPool pool("FuzzPaths", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    static cDynamicMemPool fixed("FuzzPathsFixed", 1u << 16, 0, 1.0f);
    static fixture::DiscFolder disc;
    static fixture::EmptyDataDirectory root;
    const uint8_t reader = data[0] % kReaders;
    if (reader == kPathBlock || reader == kPointBlock) {
        disc.Write("input.dat", data + 1, size - 1);
        cFile file;
        if (file.Open("input.dat")) {
            if (reader == kPathBlock) {
                ePath* path = static_cast<ePath*>(ePath::New(&pool, nullptr));
                if (!path) abort();
                if (path->Read(file, &pool)) {
                    for (int c = 0; c < path->GetNumChannels(); ++c)
                        if (path->GetChannels()[c].GetSize() != path->GetNumPoints()) abort();
                    Exercise(*path);
                    path->CalculateDistances(-1);
                    Exercise(*path);
                }
                delete path;
            } else {
                ePoint* point = static_cast<ePoint*>(ePoint::New(&pool, nullptr));
                if (!point) abort();
                point->Read(file, &pool);
                delete point;
            }
        }
        file.Close(false);
    } else if (reader == kPathStream) {
        ePath* path = static_cast<ePath*>(ePath::New(&pool, nullptr));
        if (!path) abort();
        cInStream in(data + 1, static_cast<int>(size - 1));
        if (path->Read(in)) Exercise(*path);
        else if (path->GetNumChannels() != 0) abort();
        delete path;
    } else {
        StreamPath(&fixed);
        ePathController pc;
        cInStream in(data + 1, static_cast<int>(size - 1));
        if (pc.Read(in)) {
            if (ePath* p = pc.path.Get()) {
                const float length = p->GetLength(pc.channel);
                if (pc.current < 0.0f || pc.current > length || pc.lead < 0.0f || pc.lead > length) abort();
            }
            pc.Update(cTimeValue::FromSeconds(0.1f), 1.0f, mVec3(5, 1, 0), 0.5f, false, true, 0.01f);
            pc.Snap(mVec3(2, 0, 0), true);
        }
    }
    if (pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
