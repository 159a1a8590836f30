// Immediate-mode geometry: recording 10,000 quads into the per-frame display list
// (one chunk each, as interface drawing does, and all in one chunk, as particles
// do) and replaying them through the graphics stand-in's list decoder.
#include <benchmark/benchmark.h>

#include "math/mVec.h"
#include "platform/eDisplayList.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace {

// Separates the cost of writing vertices through eVertChunk from the cost of drawing what was
// written, each with many small chunks and with one large one. A benchmark first sets up the lists
// through a Lists object, then calls Rewind and records. The recording benchmarks rewind on every
// pass; the replaying ones record once and must not rewind while they draw, because the chunks'
// vertices lie in the list. The replays also check the host's counters or captured primitives, so
// a refused list is not reported as a fast one.
constexpr int kQuads = 10000;

// Lists of the default configuration (two of 2 MB), vertex formats set, nothing captured.
struct Lists {
    Lists() {
        eDisplayList::Initialize();
        eVideoPlatform::ConfigureVertexFormats();
        host::SetGXPrimitiveCapture(false);
    }
    // Each benchmark declares its Lists first, so local chunks and draw contexts are gone before
    // the lists are.
    ~Lists() { eDisplayList::Uninitialize(); }
};

// With two lists, one flip would move on to the other; the second returns to the list in use, so
// every pass records into the same memory. Without the rewind, repeated passes would fill the
// list.
void Rewind() {
    eDisplayList::Flip();
    eDisplayList::Flip();
}

// Writes four corners in order round a unit quad, each as position, colour, texture coordinate.
// The chunk must already be begun with room for the quad. Callers pass i % 100 and i / 100, which
// lays 10,000 quads out as a 100 x 100 grid: quad 1234 starts at (34, 12).
void AddQuad(eVertChunk& chunk, float x, float y) {
    chunk.AddPosition(mVec3(x, y, 0.0f));
    chunk.AddColor(0xFFFFFFFFu);
    chunk.AddTexCoord(mVec2(0.0f, 0.0f));
    chunk.AddPosition(mVec3(x + 1.0f, y, 0.0f));
    chunk.AddColor(0xFFFFFFFFu);
    chunk.AddTexCoord(mVec2(1.0f, 0.0f));
    chunk.AddPosition(mVec3(x + 1.0f, y + 1.0f, 0.0f));
    chunk.AddColor(0xFFFFFFFFu);
    chunk.AddTexCoord(mVec2(1.0f, 1.0f));
    chunk.AddPosition(mVec3(x, y + 1.0f, 0.0f));
    chunk.AddColor(0xFFFFFFFFu);
    chunk.AddTexCoord(mVec2(0.0f, 1.0f));
}

void BM_RecordQuadChunks(benchmark::State& state) {
    Lists lists;
    for (auto _ : state) {
        Rewind();
        for (int i = 0; i < kQuads; ++i) {
            // A Begin and End for every quad is the overhead that BM_RecordOneChunkOfQuads leaves
            // out.
            eVertChunk chunk;
            if (!chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0)) state.SkipWithError("display list full");
            AddQuad(chunk, static_cast<float>(i % 100), static_cast<float>(i / 100));
            chunk.End();
        }
        // Makes the compiler treat the list memory as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_RecordQuadChunks)->Unit(benchmark::kMicrosecond);

void BM_RecordOneChunkOfQuads(benchmark::State& state) {
    Lists lists;
    for (auto _ : state) {
        Rewind();
        eVertChunk chunk;
        // The count is given in quads and up front: 10,000 quads are 40,000 vertices, which still
        // fits the 16-bit vertex count of a GX primitive.
        if (!chunk.Begin(eVertChunk::kQuads, kQuads, 0, 7, 0)) state.SkipWithError("display list full");
        for (int i = 0; i < kQuads; ++i) AddQuad(chunk, static_cast<float>(i % 100), static_cast<float>(i / 100));
        chunk.End();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_RecordOneChunkOfQuads)->Unit(benchmark::kMicrosecond);

// Draws the chunks recorded once: 10,000 list calls, each a vertex-format select
// and a decode of one block.
void BM_ReplayQuadChunks(benchmark::State& state) {
    Lists lists;
    Rewind();
    // Static to keep 10,000 chunks off the stack. They outlive the Lists object, so each call
    // begins and fills them again before drawing.
    static eVertChunk chunks[kQuads];
    for (int i = 0; i < kQuads; ++i) {
        chunks[i].Begin(eVertChunk::kQuads, 1, 0, 7, 0);
        AddQuad(chunks[i], static_cast<float>(i % 100), static_cast<float>(i / 100));
        chunks[i].End();
    }
    eDrawContext dc;
    // The host's count runs on across benchmarks, so only a change during the loop tells of a
    // refusal.
    const u32 before = host::GXRefusedGeometry();
    for (auto _ : state) {
        for (eVertChunk& chunk : chunks) chunk.Draw(dc);
    }
    if (host::GXRefusedGeometry() != before) state.SkipWithError("lists refused");
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_ReplayQuadChunks)->Unit(benchmark::kMicrosecond);

void BM_ReplayOneChunkOfQuads(benchmark::State& state) {
    Lists lists;
    Rewind();
    eVertChunk chunk;
    chunk.Begin(eVertChunk::kQuads, kQuads, 0, 7, 0);
    for (int i = 0; i < kQuads; ++i) AddQuad(chunk, static_cast<float>(i % 100), static_cast<float>(i / 100));
    chunk.End();
    eDrawContext dc;
    const u32 before = host::GXRefusedGeometry();
    // One call draws all the quads, yet items are still quads, so the rate compares directly with
    // the chunk-per-quad replay.
    for (auto _ : state) chunk.Draw(dc);
    if (host::GXRefusedGeometry() != before) state.SkipWithError("list refused");
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_ReplayOneChunkOfQuads)->Unit(benchmark::kMicrosecond);

// The same with every vertex decoded into the host's capture, as tests see it.
void BM_ReplayAndDecodeOneChunkOfQuads(benchmark::State& state) {
    Lists lists;
    Rewind();
    eVertChunk chunk;
    chunk.Begin(eVertChunk::kQuads, kQuads, 0, 7, 0);
    for (int i = 0; i < kQuads; ++i) AddQuad(chunk, static_cast<float>(i % 100), static_cast<float>(i / 100));
    chunk.End();
    eDrawContext dc;
    // Switched on only for the loop and off again below, since the setting belongs to the host and
    // would slow later replays.
    host::SetGXPrimitiveCapture(true);
    for (auto _ : state) {
        chunk.Draw(dc);
        // Taking the primitives empties the capture, which is why every pass can expect exactly
        // one primitive of 40,000 vertices.
        auto prims = host::TakeGXPrimitives();
        if (prims.size() != 1 || prims[0].vertices.size() != 4u * kQuads) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(prims.data());
    }
    host::SetGXPrimitiveCapture(false);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_ReplayAndDecodeOneChunkOfQuads)->Unit(benchmark::kMicrosecond);

}  // namespace
