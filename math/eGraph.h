// Designer curves: x keys with a curve type per segment and optional loop regions
// (eGraph), and the curves that carry a float (eDataGraph) or a colour (eColorGraph)
// per key.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "math/eColor.h"

class cReadBlock;

class eGraph : public cBase {
    cDECLARE_TYPE(eGraph)

    // The weight of a segment's end value. Any other value acts as kStep.
    enum eCurveType {
        kStep = 0,
        kLinear = 1,
        kSmooth = 2,
        kSlowInMiddle = 3,
        kEaseIn = 4,
        kEaseOut = 5,
    };

    // Keys first..last played count times: the region occupies x from x[first] to
    // x[last] + span * (count - 1), span = x[last] - x[first].
    struct eLoopRegion {
        int first = 0;
        int last = 0;
        int count = 1;

        eLoopRegion() = default;
        eLoopRegion(int first_, int last_, int count_) : first(first_), last(last_), count(count_) {}
        eLoopRegion(const eLoopRegion& other) = default;
        eLoopRegion& operator=(const eLoopRegion& other) = default;
    };

    explicit eGraph(cBase* owner);
    ~eGraph() override;

    eGraph& operator=(const eGraph& other);
    // From a curve of this class or one derived from it; anything else is ignored.
    void AssignCopy(const cBase* source) override;
    // The owner's name, else the first named owner's, else the type's display name.
    void GetName(char* out) const override;
    // The eGraph block (versions 1 and 2). Loop regions that do not fit the keys are
    // dropped. A damaged block empties the curve; any failure answers false.
    bool Read(cFile& file, cMemPool* pool) override;
    // The three arrays of a curve block at the block's position: keys, curve types
    // (bytes, or s32 narrowed to bytes when wideTypes is set, as old assets stored
    // them) and loop regions; the looping flag is left alone. Regions that do not fit
    // the keys are dropped; a damaged block empties the curve and answers false.
    bool ReadArrays(cReadBlock& block, bool wideTypes);

    // The weight of the end value at x in the segment x0..x1. Equal keys give 0.
    static float Evaluate(float x, float x0, float x1, int type);

    // The key starting the segment holding x, the last key at or after the end, -1
    // before the first key or without keys. useLoops folds x into the loop region
    // holding it; wrapWhole wraps x into the whole curve when it loops.
    int FindPoint(float x, bool useLoops, bool wrapWhole) const;
    int FindLoopRegion(float x) const;
    int FindLoopRegion(int key) const;
    // The keys to blend at x (equal at either end) and x mapped into their segment;
    // false without keys.
    bool FindLerpPoints(float& x, float* x0, float* x1, int* i0, int* i1) const;

    float GetMaxX() const;
    // The last key plus every region's repetitions.
    float GetMaxXLooped() const;
    bool IsFinished(float x) const { return !m_bLooping && x >= GetMaxXLooped(); }

    // Inserts a key and answers its index; a new segment takes the type of the one it
    // splits (linear at either end).
    int AddPoint(float x);
    void RemovePoint(int i);

    int GetNumPoints() const { return m_x.GetSize(); }
    float GetX(int i) const { return m_x[i]; }
    // Segment i's type; a segment without one is a step.
    int GetCurveType(int i) const {
        return i >= 0 && i < m_types.GetSize() ? static_cast<int>(m_types[i]) : static_cast<int>(kStep);
    }
    // False for a segment that has no type entry.
    bool SetCurveType(int i, int type);
    int GetNumCurveTypes() const { return m_types.GetSize(); }

    int GetNumLoopRegions() const { return m_regions.GetSize(); }
    const eLoopRegion& GetLoopRegion(int i) const { return m_regions[i]; }
    // Keeps the regions in order; refuses one that is not valid for the keys or that
    // overlaps another.
    bool AddLoopRegion(const eLoopRegion& region);

    bool IsLooping() const { return m_bLooping; }
    void SetLooping(bool looping) { m_bLooping = looping; }

protected:
    // A region's span and the x where its repetitions end.
    float GetSpan(const eLoopRegion& r) const { return m_x[r.last] - m_x[r.first]; }
    float GetRegionEnd(const eLoopRegion& r) const;
    // x (inside the region's played range) mapped into its first repetition; the end
    // of a repetition maps to x[last].
    float FoldIntoRegion(float x, const eLoopRegion& r) const;
    // x wrapped into (0, GetMaxXLooped()] for a looping curve.
    float WrapWhole(float x) const;
    bool IsValidRegion(const eLoopRegion& r) const;
    void DropInvalidRegions();
    void Clear();

    cArray<float> m_x;
    cArray<unsigned char> m_types;
    cArray<eLoopRegion> m_regions;
    bool m_bLooping = false;
};

// A curve with one value of T per key.
template <typename T, typename D>
class eGraphT : public eGraph {
public:
    using eGraph::Evaluate;

    explicit eGraphT(cBase* owner) : eGraph(owner) {}
    ~eGraphT() override {}

    eGraphT& operator=(const eGraphT& other) {
        eGraph::operator=(other);
        m_values = other.m_values;
        return *this;
    }

    // The value at x: the blend of the segment's two key values by its curve type.
    // No keys give T().
    T Evaluate(float x) const;

    // A key with its value.
    int AddPoint(float x, const T& value) {
        const int i = eGraph::AddPoint(x);
        m_values.InsertAt(i, value);
        return i;
    }
    void RemovePoint(int i) {
        if (i < 0 || i >= GetNumPoints()) return;
        m_values.RemoveAt(i);
        eGraph::RemovePoint(i);
    }

    // The value array at the block's position. Fewer values than keys, or a damaged
    // block, empty the whole curve and answer false.
    bool ReadValues(cReadBlock& block);

    int GetNumValues() const { return m_values.GetSize(); }
    const T& GetValue(int i) const { return m_values[i]; }
    void SetValue(int i, const T& value) { m_values[i] = value; }

protected:
    // The eGraphT block (version 1): the eGraph block, then the values. A value array
    // shorter than the keys fails the read; a failed read leaves the curve empty.
    bool ReadGraphT(cFile& file, cMemPool* pool);
    void ClearValues() { m_values.RemoveAll(); }

    cArray<T> m_values;
};

class eDataGraph : public eGraphT<float, eDataGraph> {
    cDECLARE_TYPE(eDataGraph)

    explicit eDataGraph(cBase* owner);
    ~eDataGraph() override;
    eDataGraph& operator=(const eDataGraph& other) {
        eGraphT::operator=(other);
        return *this;
    }
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
};

class eColorGraph : public eGraphT<eColor, eColorGraph> {
    cDECLARE_TYPE(eColorGraph)

    explicit eColorGraph(cBase* owner);
    ~eColorGraph() override;
    eColorGraph& operator=(const eColorGraph& other) {
        eGraphT::operator=(other);
        return *this;
    }
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
};

// --- eGraphT ---------------------------------------------------------------------------------

namespace eGraphDetail {
inline float Blend(const float& a, const float& b, float w) { return a + w * (b - a); }
// A colour curve blends each byte channel on its own and truncates: a + w (b - a).
// The weight is held to [0, 1], which keeps every channel a byte.
inline unsigned char BlendChannel(unsigned char a, unsigned char b, float w) {
    return static_cast<unsigned char>(static_cast<float>(a) + w * static_cast<float>(b - a));
}
inline eColor Blend(const eColor& a, const eColor& b, float w) {
    if (!(w > 0.0f)) w = 0.0f;
    if (w > 1.0f) w = 1.0f;
    return eColor(BlendChannel(a.a, b.a, w), BlendChannel(a.r, b.r, w), BlendChannel(a.g, b.g, w),
                  BlendChannel(a.b, b.b, w));
}
}  // namespace eGraphDetail

template <typename T, typename D>
T eGraphT<T, D>::Evaluate(float x) const {
    float x0, x1;
    int i0, i1;
    if (!FindLerpPoints(x, &x0, &x1, &i0, &i1)) return T();
    // Values edited apart from the keys may be short; never read past them.
    const int n = m_values.GetSize();
    if (i0 >= n) return T();
    if (i0 == i1 || i1 >= n) return m_values[i0];
    const float w = Evaluate(x, x0, x1, GetCurveType(i0));
    return eGraphDetail::Blend(m_values[i0], m_values[i1], w);
}
