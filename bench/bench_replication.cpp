// Replication passes over 1,000 objects of four groups each: a network update when
// nothing changed (each group's checksum is taken and the group taken back to one
// bit) against a full-state update, and a saved-game capture and restore.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"

namespace {

// Runs the same made-up objects through a replication visitor as network updates, as a memory-card
// write and as a read back. Replicated::Replicate describes an object's data for both directions,
// and the visitor's mode decides which half runs. The network passes also depend on
// gcReplicationGroup's shared update counter, which is raised before each pass, and on group state
// that stays in the objects from one pass to the next. A stream that overflows or runs short turns
// into a benchmark error instead of a time.
constexpr int kObjects = 1000;

// Roughly what an entity carries per group: a placement, a status word, script
// variables (sent at most every 30 updates) and a few animation values.
struct Replicated {
    // Each object carries its own group state, so a net update can only find a group unchanged if
    // the same objects are visited again. NetUpdate therefore keeps one vector for all its passes.
    gcReplicationGroup groups[4];
    float position[3] = {};
    float angles[3] = {};
    bool active = true;
    bool attached = false;
    int player = -1;
    unsigned int parent = 0;
    float variables[8] = {};
    float blend[4] = {};

    // The write and read halves must list the same groups, fields and number arguments in the same
    // order, since the stream is read back by position. A null from BeginWrite or BeginRead means
    // the group is skipped, and the matching End call is made only after a non-null Begin.
    void Replicate(gcReplicationVisitor* v) {
        if (v->IsWriteOp()) {
            if (cOutStream* s = v->BeginWrite(&groups[0], 1)) {
                s->Write(3, position, 14, 11, false);
                s->Write(3, angles, 9, 2, true);
                v->EndWrite();
            }
            if (cOutStream* s = v->BeginWrite(&groups[1], 1)) {
                s->Write(active);
                s->Write(attached);
                s->Write(player, 4, true);
                s->Write(parent, 32, true);
                v->EndWrite();
            }
            // NetUpdate raises the counter by one per pass, so an interval of 30 here means 30
            // passes.
            if (cOutStream* s = v->BeginWrite(&groups[2], 30)) {
                s->Write(8, variables, 17, 11, true);
                v->EndWrite();
            }
            if (cOutStream* s = v->BeginWrite(&groups[3], 1)) {
                s->Write(4, blend, 2, 8, true);
                v->EndWrite();
            }
        } else if (v->IsReadOp()) {
            // When a group is skipped on reading, its fields keep the values they had.
            if (cInStream* s = v->BeginRead(&groups[0])) {
                s->Read(3, position, 14, 11, false);
                s->Read(3, angles, 9, 2, true);
                v->EndRead();
            }
            if (cInStream* s = v->BeginRead(&groups[1])) {
                s->Read(active);
                s->Read(attached);
                s->Read(player, 4, true);
                s->Read(parent, 32, true);
                v->EndRead();
            }
            if (cInStream* s = v->BeginRead(&groups[2])) {
                s->Read(8, variables, 17, 11, true);
                v->EndRead();
            }
            if (cInStream* s = v->BeginRead(&groups[3])) {
                s->Read(4, blend, 2, 8, true);
                v->EndRead();
            }
        }
    }
};

// Values depend only on the index, so every run replicates the same data. Object 100 gets position
// 3.75, 4.75, 5.75 (100 % 97 = 3, times 1.25, plus k), angles 160, 161, 162 and player 0.
std::vector<Replicated> MakeObjects() {
    std::vector<Replicated> objects(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        Replicated& o = objects[i];
        for (int k = 0; k < 3; ++k) {
            o.position[k] = static_cast<float>(i % 97) * 1.25f + static_cast<float>(k);
            o.angles[k] = static_cast<float>((i * 7 + k) % 180);
        }
        o.player = i % 4;
        // Unsigned arithmetic wraps at 32 bits, which spreads small indexes over the whole range:
        // i = 2 gives 1013904226. The multiplier is odd, so no two objects share a parent value.
        o.parent = static_cast<unsigned int>(i * 2654435761u);
        for (int k = 0; k < 8; ++k) o.variables[k] = static_cast<float>((i + k) % 13);
        for (int k = 0; k < 4; ++k) o.blend[k] = 0.25f * static_cast<float>(k);
    }
    return objects;
}

// One network update of every object to connection 0; returns the bytes written.
int NetPass(std::vector<Replicated>& objects, std::vector<uint8_t>& buffer, bool full) {
    // Each pass starts a new stream at the front of the same buffer and overwrites the previous
    // one.
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    out.SetFullPrecision(false);  // as network messages are written
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), full, false);
    v.SetNetConnection(0);
    for (Replicated& o : objects) v.Visit(&o);
    // An overflow is reported as -1, which NetUpdate tests for after its loop.
    return out.IsOverflow() ? -1 : out.NumBytesWritten();
}

void NetUpdate(benchmark::State& state, bool full) {
    std::vector<Replicated> objects = MakeObjects();
    // One megabyte leaves about 1,048 bytes per object, while the replicated fields take under 100
    // bytes in memory.
    std::vector<uint8_t> buffer(1 << 20);
    // Send everything, then let the owed resends run out.
    for (int i = 0; i < 4; ++i) {
        // Only pass 0 is a full send; the three after it are ordinary updates, so the timed loop
        // starts from settled groups.
        ++gcReplicationGroup::s_nUpdateCount;
        NetPass(objects, buffer, i == 0);
    }
    int bytes = 0;
    for (auto _ : state) {
        // Raised inside the timed loop too, so that every iteration counts as a new update.
        ++gcReplicationGroup::s_nUpdateCount;
        bytes = NetPass(objects, buffer, full);
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes < 0) state.SkipWithError("stream overflowed");
    state.counters["bytes"] = bytes;
    state.counters["objects"] = kObjects;
}
void BM_NetUpdateUnchanged(benchmark::State& state) { NetUpdate(state, false); }
void BM_NetUpdateFull(benchmark::State& state) { NetUpdate(state, true); }
BENCHMARK(BM_NetUpdateUnchanged)->Name("replication net update 1000 unchanged")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetUpdateFull)->Name("replication net update 1000 full state")->Unit(benchmark::kMicrosecond);

void BM_Capture(benchmark::State& state) {
    std::vector<Replicated> objects = MakeObjects();
    std::vector<uint8_t> buffer(1 << 20);
    int bytes = 0;
    for (auto _ : state) {
        // Stream and visitor are rebuilt per iteration, so their setup is part of the measured
        // time.
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        for (Replicated& o : objects) v.Visit(&o);
        bytes = out.IsOverflow() ? -1 : out.NumBytesWritten();
        benchmark::DoNotOptimize(buffer.data());
    }
    if (bytes < 0) state.SkipWithError("stream overflowed");
    state.counters["bytes"] = bytes;
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_Capture)->Name("replication capture 1000")->Unit(benchmark::kMicrosecond);

// The capture is made once, outside the timing, and each iteration reads those same bytes again.
// After the first iteration the target objects already hold the restored values, and later ones
// write them over again.
void BM_Restore(benchmark::State& state) {
    std::vector<Replicated> objects = MakeObjects();
    std::vector<uint8_t> buffer(1 << 20);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    for (Replicated& o : objects) w.Visit(&o);
    const int bytes = out.NumBytesWritten();
    std::vector<Replicated> into(kObjects);
    for (auto _ : state) {
        // Limited to the bytes actually written rather than the whole buffer, so a read half that
        // asks for more than the write half produced shows up as an underflow.
        cInStream in(buffer.data(), bytes);
        gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
        r.SetMemCardStream(&in);
        for (Replicated& o : into) r.Visit(&o);
        if (in.IsUnderflow()) {
            state.SkipWithError("restore ran short");
            break;
        }
        benchmark::DoNotOptimize(into.data());
    }
    state.counters["bytes"] = bytes;
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_Restore)->Name("replication restore 1000")->Unit(benchmark::kMicrosecond);

}  // namespace
