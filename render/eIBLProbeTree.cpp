// The image-based-lighting probe tree: its block, the check that its links form a
// tree, and the nearest-probe searches.
#include "render/eIBLProbeTree.h"

#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cReferenceVisitor.h"
#include "core/cStack.h"
#include "math/mBlockForms.h"

// Loads a k-d tree of light probes from a versioned block and answers nearest-probe searches from
// it. Read fills the node and probe tables and then has IsWellFormed check every link, because the
// searches start at node 0 and follow links by index. Both searches write hits through Store into
// samples the caller owns. The distances already in those samples limit what is accepted, and the
// tree argument is only recorded with each hit.
cDEFINE_TYPE(eIBLProbeTree, cBase, 748, "Light Probe Tree", nullptr, nullptr, 4, 0);

eIBLProbeTree::eIBLProbeTree(cBase* owner) : cBase(owner) {}

eIBLProbeTree::~eIBLProbeTree() {
    delete m_pObject;
    m_pObject = nullptr;
}

bool eIBLProbeTree::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > kVersion) {
        block.Skip();
        return false;
    }
    int n = 0;
    // Split, axis and the two children: the above-child is 16 bits in version 3.
    if (block.ReadCount(n, version == 3 ? 8u : 10u) && m_nodes.SetSize(n, eIBLProbeKDNode())) {
        for (int i = 0; i < n && !block.IsDamaged(); ++i) {
            eIBLProbeKDNode& node = m_nodes[i];
            block.Read(node.split);
            block.Read(node.axis);
            if (version == 3) {
                unsigned short above = 0;
                block.Read(above);
                node.above = above;
            } else {
                block.Read(node.above);
            }
            block.Read(node.below);
        }
    }
    int m = 0;
    // Position and two corners take 12 + 16 = 28 bytes; the colour adds four floats from version 6
    // and three in version 5, so a version 5 record is 40 bytes.
    const unsigned int colourBytes = version >= 6 ? 16u : version == 5 ? 12u : 0u;
    if (block.ReadCount(m, 28u + colourBytes) && m_probes.SetSize(m, eIBLProbe())) {
        for (int i = 0; i < m && !block.IsDamaged(); ++i) {
            eIBLProbe& probe = m_probes[i];
            block.Read(probe.position);
            if (version >= 6) {
                block.Read(probe.colour);
            } else if (version == 5) {
                block.Read(probe.colour.x);
                block.Read(probe.colour.y);
                block.Read(probe.colour.z);
                probe.colour.w = 1.0f;
            } else {
                // Versions 3 and 4 store no colour: these probes become white with zero alpha,
                // while version 5 probes get alpha one.
                probe.colour = mVec4(1.0f, 1.0f, 1.0f, 0.0f);
            }
            block.Read(probe.corners[0]);
            block.Read(probe.corners[1]);
        }
    }
    block.Read(m_fSpacing);
    block.ReadBase(pool, this, m_pObject);
    if (block.IsDamaged() || !IsWellFormed()) {
        // Searches trust the links: a refused tree keeps none.
        m_nodes.RemoveAll();
        m_probes.RemoveAll();
        return false;
    }
    return true;
}

bool eIBLProbeTree::IsWellFormed() const {
    const int n = m_nodes.GetSize(), probes = m_probes.GetSize();
    if (n == 0) return true;
    for (int i = 0; i < n; ++i) {
        const eIBLProbeKDNode& node = m_nodes[i];
        if (node.axis > eIBLProbeKDNode::kLeaf) return false;
        if (node.axis == eIBLProbeKDNode::kLeaf) {
            // Added in 64 bits, since a first probe of 0xFFFFFFFF plus a count of 1 would wrap to
            // 0 in 32 bits and pass. With 10 probes, first 8 and count 2 is accepted, count 3
            // refused.
            if (static_cast<unsigned long long>(node.above) + node.below > static_cast<unsigned long long>(probes))
                return false;
        } else if (node.below >= n || node.above >= static_cast<unsigned int>(n)) {
            return false;
        }
    }
    // From the root every node may be reached once at most: no node is shared and
    // no path goes round. Each node is pushed once, so n entries hold the walk.
    cArray<unsigned char> seen;
    cArray<int> pending;
    // Running out of memory counts as malformed, so Read refuses the tree rather than keep
    // unchecked links.
    if (!seen.SetSize(n, 0) || !pending.SetSize(n, 0)) return false;
    int count = 0;
    pending[count++] = 0;
    seen[0] = 1;
    while (count > 0) {
        const eIBLProbeKDNode& node = m_nodes[pending[--count]];
        if (node.axis == eIBLProbeKDNode::kLeaf) continue;
        for (const int child : {static_cast<int>(node.below), static_cast<int>(node.above)}) {
            // Marking happens on push, not on pop, so a node naming the same child twice is caught
            // at once. The root was marked before the walk, so a link back to node 0 fails too.
            if (seen[child]) return false;
            seen[child] = 1;
            pending[count++] = child;
        }
    }
    return true;
}

void eIBLProbeTree::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_pObject, mask, this, callback, user, options);
}

void eIBLProbeTree::AssignCopy(const cBase* source) {
    const eIBLProbeTree* s = dcast<const eIBLProbeTree*>(source);
    // The self test matters: further down the owned object is deleted before the source's is
    // copied.
    if (!s || s == this) return;
    m_nodes = s->m_nodes;
    m_probes = s->m_probes;
    m_fSpacing = s->m_fSpacing;
    delete m_pObject;
    m_pObject = s->m_pObject ? s->m_pObject->Copy(cMemPool::GetPoolFromPtr(this), this) : nullptr;
}

void eIBLProbeTree::Store(const eIBLProbe& probe, float d, int tree, int index, eIBLProbeSample* s) {
    s->colour = probe.colour;
    s->distance = d;
    s->texCoord.Set(0.5f * (probe.corners[0].x + probe.corners[1].x), 0.5f * (probe.corners[0].y + probe.corners[1].y));
    s->tree = tree;
    s->probe = index;
}

// Goes down one side of each split and never back. With a split at x = 5, a point at 4.9 sees only
// the lower side, even if a probe at 5.1 is nearer; a point exactly on the split goes to the
// above-child.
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
            // Storing lowers the sample's distance, so each later probe must beat the nearest so
            // far; on a tie the earlier one stays.
            if (d < sample->distance) Store(m_probes[static_cast<int>(i)], d, tree, static_cast<int>(i), sample);
        }
        return;
    }
}

void eIBLProbeTree::GetClosestIBLProbes(const mVec3& p, int tree, eIBLProbeSample* samples, float scale) const {
    const int nodes = m_nodes.GetSize(), probes = m_probes.GetSize();
    if (!nodes) return;
    const float reach = GetMaxDistance();
    // The scale multiplies the squared reach. A spacing of 2 gives a reach of 6 and a bound of 36
    // at scale 1; scale 4 gives 144, which is twice the radius.
    float bound = scale * reach * reach;
    for (int i = 0; i < kMaxSamples; ++i)
        if (samples[i].distance < bound) bound = samples[i].distance;

    cStack<int, kStackSize> stack;
    stack.Push(0);
    int index;
    // A well-formed tree pops each node once at most, so the step limit never cuts its walk short.
    for (int steps = 0; stack.Pop(&index) && steps < nodes; ++steps) {
        const eIBLProbeKDNode& n = m_nodes[index];
        if (n.axis < eIBLProbeKDNode::kLeaf) {
            const float v = p[n.axis] - n.split;
            const int near = v < 0.0f ? n.below : static_cast<int>(n.above);
            const int far = v < 0.0f ? static_cast<int>(n.above) : n.below;
            if (near < nodes) stack.Push(near);
            // The squared distance to the split plane is the least that a probe beyond it can
            // have. With a bound of 36, v = 7 gives 49 and the far side is skipped; v = -5 gives
            // 25 and both sides are searched.
            if (v * v < bound && far < nodes) stack.Push(far);
            continue;
        }
        for (unsigned int i = n.above; i < n.above + n.below && static_cast<int>(i) < probes; ++i) {
            const float d = p.DistanceSquared(m_probes[static_cast<int>(i)].position);
            if (!(d < bound)) continue;
            // The farthest sample gives way. Empty samples hold the largest float, so they are
            // filled before a found probe is replaced; the seven end up in no particular order.
            int worst = 0;
            for (int k = 1; k < kMaxSamples; ++k)
                if (samples[k].distance > samples[worst].distance) worst = k;
            if (d < samples[worst].distance)
                Store(m_probes[static_cast<int>(i)], d, tree, static_cast<int>(i), &samples[worst]);
        }
    }
}
