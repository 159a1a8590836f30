// Inner loops of culling and physics over 100,000 items: box, sphere and view-volume
// tests, boxes moved by frames, and points and frames moved by frames and matrices.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/mBox.h"
#include "math/mFrustum.h"
#include "math/mMatrix4.h"
#include "math/mOCS.h"
#include "math/mSphere.h"

namespace {

// Measures containment tests and transforms of the math types one operation at a time, all on the
// same random input. The input is built once and handed out as a const reference, fetched before
// the timed loop, so building it is not measured. Tests add their answers into a sum and
// transforms write into a vector allocated beforehand; both are passed to DoNotOptimize, without
// which the compiler could drop the work. Every pass handles kCount items, so the rates are per
// item and can be compared with each other.
constexpr int kCount = 100000;

// Volumes spread over a 200-unit cube around a camera at the origin looking along +Y,
// so that culling answers a mix of inside, outside and partly inside.
struct Volumes {
    // The four arrays run in parallel: entry i of each is built from the same centre, and sphere
    // and box i from the same size.
    std::vector<mVec3> points;
    std::vector<mSphere> spheres;
    std::vector<mBox> boxes;
    std::vector<mOCS> frames;
};

const Volumes& Data() {
    // The lambda runs on the first call only; later calls return the same object.
    static const Volumes s_data = [] {
        // A fixed seed gives the same volumes on every run with the same library, so timings from
        // two runs compare like with like.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> at(-100.0f, 100.0f), size(0.5f, 8.0f), angle(-180.0f, 180.0f);
        Volumes v;
        v.points.resize(kCount);
        v.spheres.resize(kCount);
        v.boxes.resize(kCount);
        v.frames.resize(kCount);
        for (int i = 0; i < kCount; ++i) {
            const mVec3 c(at(rng), at(rng), at(rng));
            const float s = size(rng);
            v.points[i] = c;
            v.spheres[i].Set(c, s);
            // The box is lopsided: it reaches s below the centre but only s / 2 above, so its edge
            // is 1.5 s. With a centre at x = 10 and s = 4 it spans 6 to 12.
            v.boxes[i].Set(c - mVec3(s), c + mVec3(s * 0.5f));
            // The second angle is halved to the range -90 to 90; the other two cover the full
            // turn.
            v.frames[i].basis.SetHPR(angle(rng), angle(rng) * 0.5f, angle(rng));
            v.frames[i].position = c;
        }
        return v;
    }();
    return s_data;
}

// Sets only the shape of the view and no position or direction, so the frustum stays in its own
// space, where the volumes are laid out. About half the points have a negative y and lie behind
// it.
mFrustum Camera() {
    mFrustum f;
    f.SetFOV(90.0f, 60.0f, 0.5f, 150.0f);
    return f;
}

// Turned about all three axes and shifted, so the transforms get a general frame rather than one
// close to identity. The point transforms and the compose benchmark share it, which keeps their
// times comparable.
mOCS Turned() {
    mOCS f;
    f.basis.SetHPR(30.0f, -10.0f, 5.0f);
    f.position.Set(4.0f, -2.0f, 1.0f);
    return f;
}

void BM_FrustumClipPoint(benchmark::State& state) {
    const mFrustum f = Camera();
    const std::vector<mVec3>& p = Data().points;
    for (auto _ : state) {
        unsigned visible = 0;
        // Any non-zero answer counts as one, whatever its value. The comparison also turns the
        // answer into 0 or 1 without a branch in the source.
        for (int i = 0; i < kCount; ++i) visible += f.Clip(p[i], mFrustum::kVisible) != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FrustumClipSphere(benchmark::State& state) {
    const mFrustum f = Camera();
    const std::vector<mSphere>& s = Data().spheres;
    for (auto _ : state) {
        unsigned visible = 0;
        for (int i = 0; i < kCount; ++i) visible += f.Clip(s[i], mFrustum::kVisible) != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FrustumClipBox(benchmark::State& state) {
    const mFrustum f = Camera();
    const std::vector<mBox>& b = Data().boxes;
    for (auto _ : state) {
        unsigned visible = 0;
        for (int i = 0; i < kCount; ++i) visible += f.Clip(b[i], mFrustum::kVisible) != 0;
        // Uses up the count, so the clip calls cannot be removed as dead code.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Each volume against a fixed region, the broad-phase pattern.
void BM_BoxContainsBox(benchmark::State& state) {
    // Half as wide as the cube the centres are spread over, so about an eighth of them, some
    // 12,500, fall inside and most volumes are outside or cross the border.
    const mBox region(mVec3(-50.0f), mVec3(50.0f));
    const std::vector<mBox>& b = Data().boxes;
    for (auto _ : state) {
        int sum = 0;
        // The raw answers are added up without a test, so sum is there to keep the calls alive and
        // should not be read as a count of volumes.
        for (int i = 0; i < kCount; ++i) sum += region.Contains(b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_BoxContainsSphere(benchmark::State& state) {
    const mBox region(mVec3(-50.0f), mVec3(50.0f));
    const std::vector<mSphere>& s = Data().spheres;
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kCount; ++i) sum += region.Contains(s[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SphereContainsSphere(benchmark::State& state) {
    // Radius 60 gives a volume of about 905,000 out of the cube's 8,000,000, so some 11% of the
    // centres lie inside, close to the 12.5% of the box region. The sphere fits wholly within the
    // cube.
    const mSphere region(mVec3(10.0f, 20.0f, 0.0f), 60.0f);
    const std::vector<mSphere>& s = Data().spheres;
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kCount; ++i) sum += region.Contains(s[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SphereContainsBox(benchmark::State& state) {
    // The same region as in BM_SphereContainsSphere, so the two differ only in the shape tested.
    const mSphere region(mVec3(10.0f, 20.0f, 0.0f), 60.0f);
    const std::vector<mBox>& b = Data().boxes;
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kCount; ++i) sum += region.Contains(b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Local bounds to world bounds: the tight box of each box under its own frame.
void BM_BoxXform(benchmark::State& state) {
    const Volumes& v = Data();
    // Allocated once before the loop, so no allocation is timed.
    std::vector<mBox> out(kCount);
    for (auto _ : state) {
        // Box and frame i share a centre, so the frame's shift is added to a box that already lies
        // away from the origin. This affects where the result ends up, not what is measured.
        for (int i = 0; i < kCount; ++i) out[i].Xform(v.boxes[i], v.frames[i]);
        benchmark::DoNotOptimize(out.data());
        // DoNotOptimize lets the buffer's address escape and ClobberMemory then counts its
        // contents as read; together they force all the stores to be made.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_OCSXformPoints(benchmark::State& state) {
    const mOCS f = Turned();
    const std::vector<mVec3>& p = Data().points;
    // A separate output leaves the input untouched. Transforming in place would feed each pass the
    // results of the last, and the values would drift away.
    std::vector<mVec3> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i].Xform(p[i], f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_OCSXformInvPoints(benchmark::State& state) {
    const mOCS f = Turned();
    const std::vector<mVec3>& p = Data().points;
    std::vector<mVec3> out(kCount);
    for (auto _ : state) {
        // Takes the same frame as the forward benchmark and applies its inverse directly; no
        // inverted frame is prepared beforehand.
        for (int i = 0; i < kCount; ++i) out[i].XformInv(p[i], f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Matrix4XformPoints(benchmark::State& state) {
    // The matrix is made from the frame outside the loop, so only the point products are timed, on
    // the same motion as BM_OCSXformPoints.
    const mMatrix4 m(Turned());
    const std::vector<mVec3>& p = Data().points;
    std::vector<mVec3> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) Xform(&out[i], p[i], m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Bones and attached objects: each frame placed in a parent.
void BM_OCSCompose(benchmark::State& state) {
    const mOCS parent = Turned();
    const std::vector<mOCS>& f = Data().frames;
    std::vector<mOCS> out(kCount);
    for (auto _ : state) {
        // All frames go under one parent, unlike BM_BoxXform, where each item brings a frame of
        // its own.
        for (int i = 0; i < kCount; ++i) out[i].Xform(f[i], parent);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_OCSInverse(benchmark::State& state) {
    const std::vector<mOCS>& f = Data().frames;
    std::vector<mOCS> out(kCount);
    for (auto _ : state) {
        // Each pass inverts the original frames again, not the inverses of the pass before.
        for (int i = 0; i < kCount; ++i) out[i].Inverse(f[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

// Benchmarks run in the order registered here. Whichever runs first builds the shared data before
// its timed loop, so the order or a filter does not charge that cost to a result.
BENCHMARK(BM_FrustumClipPoint);
BENCHMARK(BM_FrustumClipSphere);
BENCHMARK(BM_FrustumClipBox);
BENCHMARK(BM_BoxContainsBox);
BENCHMARK(BM_BoxContainsSphere);
BENCHMARK(BM_SphereContainsSphere);
BENCHMARK(BM_SphereContainsBox);
BENCHMARK(BM_BoxXform);
BENCHMARK(BM_OCSXformPoints);
BENCHMARK(BM_OCSXformInvPoints);
BENCHMARK(BM_Matrix4XformPoints);
BENCHMARK(BM_OCSCompose);
BENCHMARK(BM_OCSInverse);
