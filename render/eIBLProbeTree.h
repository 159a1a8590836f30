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

    static constexpr unsigned int kVersion = 6;

    explicit eIBLProbeTree(cBase* owner);
    // The owned object goes with the tree.
    ~eIBLProbeTree() override;
    // Versions 3 to 6. A tree whose links leave the node or probe tables, whose axis
    // is not 0 to 3, or whose nodes are not a tree (a node reached twice from the
    // root) is refused: false, and no node is kept.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Nodes, probes and spacing; the owned object is copied, never shared, so each
    // tree deletes only its own.
    void AssignCopy(const cBase* source) override;

    // Three times the probe spacing.
    float GetMaxDistance() const { return 3.0f * m_fSpacing; }
    // The probe of the leaf holding p, stored when nearer than the sample.
    void GetClosestIBLProbe(const mVec3& p, int tree, eIBLProbeSample* sample) const;
    // Merges the tree's probes within scale times the reach into the seven samples.
    void GetClosestIBLProbes(const mVec3& p, int tree, eIBLProbeSample* samples, float scale) const;

    cArray<eIBLProbeKDNode>& GetNodes() { return m_nodes; }
    cArray<eIBLProbe>& GetProbes() { return m_probes; }
    float GetSpacing() const { return m_fSpacing; }
    void SetSpacing(float spacing) { m_fSpacing = spacing; }
    cBase* GetOwnedObject() const { return m_pObject; }
    // Every link inside the tables, every axis 0 to 3, every node reached once.
    bool IsWellFormed() const;

private:
    static void Store(const eIBLProbe& probe, float d, int tree, int index, eIBLProbeSample* s);

    cArray<eIBLProbeKDNode> m_nodes;
    cArray<eIBLProbe> m_probes;
    float m_fSpacing = 2.0f;
    cBase* m_pObject = nullptr;
};
