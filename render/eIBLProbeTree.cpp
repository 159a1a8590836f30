// Probe searches of the image-based-lighting tree.
#include "render/eIBLProbeTree.h"

#include "core/cStack.h"

// Not creatable from data until probe trees read their blocks.
cDEFINE_TYPE(eIBLProbeTree, cBase, 748, "Light Probe Tree", nullptr, nullptr, 0, 0);

eIBLProbeTree::eIBLProbeTree(cBase* owner) : cBase(owner) {}

eIBLProbeTree::~eIBLProbeTree() {}

void eIBLProbeTree::AssignCopy(const cBase* source) {
    const eIBLProbeTree* s = dcast<const eIBLProbeTree*>(source);
    if (!s || s == this) return;
    m_nodes = s->m_nodes;
    m_probes = s->m_probes;
    m_fSpacing = s->m_fSpacing;
}

void eIBLProbeTree::Store(const eIBLProbe& probe, float d, int tree, int index, eIBLProbeSample* s) {
    s->colour = probe.colour;
    s->distance = d;
    s->texCoord.Set(0.5f * (probe.corners[0].x + probe.corners[1].x), 0.5f * (probe.corners[0].y + probe.corners[1].y));
    s->tree = tree;
    s->probe = index;
}

void eIBLProbeTree::GetClosestIBLProbe(const mVec3& p, int tree, eIBLProbeSample* sample) const {
    const int nodes = m_nodes.GetSize(), probes = m_probes.GetSize();
    int index = 0;
    // Each step goes deeper; a tree whose links go round stops after as many steps as
    // it has nodes.
    for (int steps = 0; steps < nodes; ++steps) {
        const eIBLProbeKDNode& n = m_nodes[index];
        if (n.axis < eIBLProbeKDNode::kLeaf) {
            index = p[n.axis] < n.split ? n.below : static_cast<int>(n.above);
            if (index >= nodes) return;
            continue;
        }
        for (unsigned int i = n.above; i < n.above + n.below && static_cast<int>(i) < probes; ++i) {
            const float d = p.DistanceSquared(m_probes[static_cast<int>(i)].position);
            if (d < sample->distance) Store(m_probes[static_cast<int>(i)], d, tree, static_cast<int>(i), sample);
        }
        return;
    }
}

void eIBLProbeTree::GetClosestIBLProbes(const mVec3& p, int tree, eIBLProbeSample* samples, float scale) const {
    const int nodes = m_nodes.GetSize(), probes = m_probes.GetSize();
    if (!nodes) return;
    const float reach = GetMaxDistance();
    float bound = scale * reach * reach;
    for (int i = 0; i < kMaxSamples; ++i)
        if (samples[i].distance < bound) bound = samples[i].distance;

    cStack<int, kStackSize> stack;
    stack.Push(0);
    int index;
    for (int steps = 0; stack.Pop(&index) && steps < nodes; ++steps) {
        const eIBLProbeKDNode& n = m_nodes[index];
        if (n.axis < eIBLProbeKDNode::kLeaf) {
            const float v = p[n.axis] - n.split;
            const int near = v < 0.0f ? n.below : static_cast<int>(n.above);
            const int far = v < 0.0f ? static_cast<int>(n.above) : n.below;
            if (near < nodes) stack.Push(near);
            if (v * v < bound && far < nodes) stack.Push(far);
            continue;
        }
        for (unsigned int i = n.above; i < n.above + n.below && static_cast<int>(i) < probes; ++i) {
            const float d = p.DistanceSquared(m_probes[static_cast<int>(i)].position);
            if (!(d < bound)) continue;
            int worst = 0;
            for (int k = 1; k < kMaxSamples; ++k)
                if (samples[k].distance > samples[worst].distance) worst = k;
            if (d < samples[worst].distance)
                Store(m_probes[static_cast<int>(i)], d, tree, static_cast<int>(i), &samples[worst]);
        }
    }
}
