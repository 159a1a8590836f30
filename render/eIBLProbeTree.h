// Image-based-lighting probes of a level, kept in a k-d tree: the world gathers up
// to seven nearby probes for a point and weighs them.
#pragma once
#include <cfloat>

#include "core/cArray.h"
#include "core/cBase.h"
#include "math/mVec.h"

// One result of a probe search.
struct eIBLProbeSample {
    mVec4 colour;
    mVec2 texCoord;  // the centre of the probe's rectangle
    // The largest float when empty; the squared distance during a search, the
    // weight afterwards.
    float distance = FLT_MAX;
    int tree = 0;
    int probe = 0;

    bool IsValid() const { return distance != FLT_MAX; }
};

struct eIBLProbeKDNode {
    static constexpr unsigned short kLeaf = 3;

    float split = 0.0f;
    unsigned short axis = kLeaf;  // 0 x, 1 y, 2 z, 3 a leaf
    unsigned short below = 0;     // a leaf's probe count
    unsigned int above = 0;       // a leaf's first probe
};

struct eIBLProbe {
    mVec3 position;
    mVec4 colour;
    mVec2 corners[2];
};

class eIBLProbeTree : public cBase {
    cDECLARE_TYPE(eIBLProbeTree)

    static constexpr int kMaxSamples = 7;
    static constexpr int kStackSize = 256;

    explicit eIBLProbeTree(cBase* owner);
    ~eIBLProbeTree() override;
    void AssignCopy(const cBase* source) override;

    // Three times the probe spacing.
    float GetMaxDistance() const { return 3.0f * m_fSpacing; }
    // The probe of the leaf holding p, stored when nearer than the sample.
    void GetClosestIBLProbe(const mVec3& p, int tree, eIBLProbeSample* sample) const;
    // Merges the tree's probes within scale times the reach into the seven samples.
    void GetClosestIBLProbes(const mVec3& p, int tree, eIBLProbeSample* samples, float scale) const;

    cArray<eIBLProbeKDNode>& GetNodes() { return m_nodes; }
    cArray<eIBLProbe>& GetProbes() { return m_probes; }
    void SetSpacing(float spacing) { m_fSpacing = spacing; }

private:
    static void Store(const eIBLProbe& probe, float d, int tree, int index, eIBLProbeSample* s);

    cArray<eIBLProbeKDNode> m_nodes;
    cArray<eIBLProbe> m_probes;
    float m_fSpacing = 2.0f;
};
