// The chain solver: every step each weighted node works out the turn about itself
// that alone would best correct the effector, and all of them then turn by a share
// of it weighted against the others, from the same pose.
#include "scene/eIkSolver.h"

#include "math/mMath.h"
#include "scene/eAnimationClip.h"

namespace {

// Solves a chain by repeated partial turns. The caller sets targets, weights and root parent, adds
// nodes from the root on with their joints, then calls SetWeights, Solve and
// ApplyFinalLocalToWorlds in that order. SetWeights makes rows only for kinds whose overall weight
// is already above 0. Each step reads the worlds, turns the local rotations and marks them dirty,
// then rebuilds the worlds and the effector, so the next step and the error test see the new pose.
constexpr float kDegenerate = 1e-5f;         // effector or target this close to a joint
constexpr float kNoMeasureEffect = 100000.0f;  // a row that cannot measure itself
// The cosine of about 1.15 degrees: a hinge axis closer than that is left as it is.
constexpr float kHingeAligned = 0.9998f;

// The node's local rotation turned by angle degrees about an axis of the parent's
// space: the node turns about its own origin.
void TurnInParent(eIkSolverNodeData& node, const mVec3& axis, float angle) {
    mQuat r;
    r.SetAxisAngle(axis, angle);
    mQuat q(node.localToParent.basis);
    q.Mult(r, q);
    q.Normalize();
    node.localToParent.basis.SetQuat(q);
}

// The child frame's axes in the parent's space.
mBasis ChildInParent(const eIkSolverNodeData& node) {
    mBasis k;
    k.Xform(node.childFrame.basis, node.localToParent.basis);
    return k;
}

// b turned about a parent-space axis: b then the turn.
mBasis Turned(const mBasis& b, const mVec3& axis, float angle) {
    mBasis r;
    r.SetAxisAngle(axis, angle);
    mBasis out;
    out.Xform(b, r);
    return out;
}

}  // namespace

eIkSolver::eIkSolver()
    : rootParentToWorld(mOCS::Identity()), effectorFrame(mOCS::Identity()) {
    targetData.effectorWorld = mOCS::Identity();
    targetData.targetFrame = mOCS::Identity();
    targetData.aimPoint.Zero();
    targetData.orientationAxis.Zero();
    targetData.orientationAngle = 0.0f;
}

void eIkSolver::AddNode(const mOCS& world, int meshNode) {
    if (m_nNodes >= kMaxNodes) {
        // Its joint record, if any, must not land on the last node held.
        m_nLastAdded = -1;
        return;
    }
    const int i = m_nNodes;
    eIkSolverNodeData& n = m_nodes[i];
    n.meshNode = meshNode;
    n.chainIndex = i;
    n.jointType = eIkSolverNodeData::kFree;
    n.jointFrame = mOCS::Identity();
    n.childFrame = mOCS::Identity();
    n.lowLimits.Zero();
    n.highLimits.Zero();
    n.dirty = false;
    n.world = world;
    // Needs the world of the node before, hence the order from the root on.
    n.localToParent.XformInv(world, GetParentToWorld(i));
    n.jointWorld = GetParentToWorld(i);
    n.hingeAngle = 0.0f;
    m_nLastAdded = i;
    ++m_nNodes;
}

void eIkSolver::SetJoint(const mOCS& jointFrame, const mOCS& childFrame, int type, const mVec3& lowLimits,
                         const mVec3& highLimits) {
    if (m_nLastAdded < 0) return;
    eIkSolverNodeData& n = m_nodes[m_nLastAdded];
    // The caller's numbers are not the enum's: 0 means ball-and-socket here but kFree there, so
    // the value cannot simply be cast.
    n.jointType = type == 1 ? eIkSolverNodeData::kHinge
                : type == 0 ? eIkSolverNodeData::kBallSocket
                            : eIkSolverNodeData::kFree;
    n.jointFrame = jointFrame;
    n.childFrame = childFrame;
    n.lowLimits = lowLimits;
    n.highLimits = highLimits;
    n.jointWorld.Xform(jointFrame, GetParentToWorld(n.chainIndex));
}

void eIkSolver::SetWeights(const float* positionWeights, const float* orientationWeights, int count) {
    // Rows keep pointers into m_nodes, so the count must not pass the nodes added.
    if (count > m_nNodes) count = m_nNodes;
    m_nPositionRows = 0;
    m_nOrientRows = 0;
    auto addRow = [](eIkSolverRow& row, float weight, eIkSolverNodeData* node) {
        row.axis.Zero();
        row.angle = 0.0f;
        row.weight = weight;
        row.localMeasure = 0.0f;
        row.effect = 0.0f;
        row.node = node;
    };
    if (positionWeight > 0.0f) {
        for (int i = 0; i < count; ++i)
            if (positionWeights[i] > 0.0f) addRow(m_positionRows[m_nPositionRows++], positionWeights[i], &m_nodes[i]);
    }
    if (orientationWeight + aimWeight > 0.0f) {
        for (int i = 0; i < count; ++i)
            if (orientationWeights[i] > 0.0f) addRow(m_orientRows[m_nOrientRows++], orientationWeights[i], &m_nodes[i]);
    }
}

void eIkSolver::Solve() {
    for (int i = 0; i < m_nNodes; ++i) {
        if (m_nodes[i].jointType != eIkSolverNodeData::kHinge) continue;
        // The angle is measured about the joint's X, so the child's X has to be brought onto it
        // first.
        AlignHingeAxis(m_nodes[i]);
        ComputeHingeAngle(m_nodes[i]);
    }
    ComputeLocalToWorlds();
    m_nIterations = 0;
    while (m_nIterations < iterationLimit) {
        ++m_nIterations;
        if (positionWeight > 0.0f) ComputeAndApplyPositionSolutions();
        if (orientationWeight > 0.0f || aimWeight > 0.0f) ComputeAndApplyOrientationSolutions();
        // Tested after a step, so a chain already on target still runs one.
        if (CheckError()) break;
    }
}

void eIkSolver::ComputeLocalToWorlds() {
    int first = 0;
    while (first < m_nNodes && !m_nodes[first].dirty) ++first;
    // Each node hangs from the one before, so all from the first dirty one on are rebuilt: with
    // node 3 of 0 to 4 dirty, 3 and 4. With none dirty only the effector is.
    for (int i = first; i < m_nNodes; ++i) {
        eIkSolverNodeData& n = m_nodes[i];
        const mOCS& parent = GetParentToWorld(i);
        n.world.Xform(n.localToParent, parent);
        n.jointWorld.Xform(n.jointFrame, parent);
        n.dirty = false;
    }
    targetData.effectorWorld.Xform(effectorFrame, GetParentToWorld(m_nNodes));
}

template <typename Row>
void eIkSolver::ApplyStep(Row* rows, int count, float stepWeight) {
    float measures = 0.0f;
    for (int i = 0; i < count; ++i) {
        rows[i].ComputeLocalSolution(targetData);
        measures += rows[i].localMeasure;
    }
    float effects = 0.0f;
    for (int i = 0; i < count; ++i) {
        Row& r = rows[i];
        // The smaller a row's measure, the larger its share. Weights of 1 with measures 1 and 0.5
        // sum to 1.5, giving effects 1.5 and 3, so the rows take a third and two thirds of their
        // turns. A measure of 0 cannot be divided by and gets a large fixed factor instead.
        r.effect = r.localMeasure > 0.0f ? r.weight * (measures / r.localMeasure) : r.weight * kNoMeasureEffect;
        effects += r.effect;
    }
    // Every row was worked out from the same pose: the parents' worlds are not
    // rebuilt until all of them have turned.
    for (int i = 0; i < count; ++i)
        rows[i].ApplyFinalSolution(GetParentToWorld(rows[i].node->chainIndex), effects, stepWeight);
    ComputeLocalToWorlds();
}

void eIkSolver::ComputeAndApplyPositionSolutions() { ApplyStep(m_positionRows, m_nPositionRows, positionWeight); }

void eIkSolver::ComputeAndApplyOrientationSolutions() {
    ComputeOrientationAxis();
    ApplyStep(m_orientRows, m_nOrientRows, orientationWeight + aimWeight);
}

void eIkSolver::ComputeOrientationAxis() {
    eIkSolverTargetData& t = targetData;
    if (orientationWeight > 0.0f && aimWeight > 0.0f) {
        // Orientation and aim pull the same axis different ways: neither is asked
        // for, and the position alone steers the chain.
        t.orientationAxis.Zero();
        // CheckError then sees an orientation error of 0, so convergence rests on the position
        // alone.
        t.orientationAngle = 0.0f;
    } else if (orientationWeight > 0.0f) {
        t.effectorWorld.basis.GetAxisAngleTo(t.targetFrame.basis, &t.orientationAxis, &t.orientationAngle);
    } else if (aimWeight > 0.0f) {
        mVec3 d = t.aimPoint - t.effectorWorld.position;
        d.Normalize();
        const mVec3& y = t.effectorWorld.basis.Y;
        t.orientationAxis.MakeNormal(mVec3(0.0f), y, d);
        t.orientationAngle = mACos(mClamp(d.Dot(y), -1.0f, 1.0f));
    }
}

bool eIkSolver::CheckError() {
    bool converged = true;
    if (positionWeight > 0.0f) {
        positionError = targetData.effectorWorld.position.Distance(targetData.targetFrame.position);
        if (positionError > positionTolerance) converged = false;
    }
    if (orientationWeight > 0.0f || aimWeight > 0.0f) {
        ComputeOrientationAxis();
        orientationError = mAbs(targetData.orientationAngle);
        if (orientationError > orientationTolerance) converged = false;
    }
    return converged;
}

void eIkSolver::ComputeHingeAngle(eIkSolverNodeData& node) {
    const mBasis k = ChildInParent(node);
    const mBasis& j = node.jointFrame.basis;
    mVec3 c;
    c.Cross(j.Z, k.Z);
    // The sine and cosine of the turn from the joint's Z to the child's Z about the joint's X: a
    // child Z along the joint's minus Y gives 90.
    node.hingeAngle = mATan2(c.Dot(j.X), k.Z.Dot(j.Z));
}

void eIkSolver::AlignHingeAxis(eIkSolverNodeData& node) {
    const mBasis k = ChildInParent(node);
    const mVec3& jx = node.jointFrame.basis.X;
    const float cosine = k.X.Dot(jx);
    if (cosine > kHingeAligned) return;
    // Turn the node about its origin, in the parent's space, so its child X lies on
    // the hinge axis.
    mVec3 axis;
    axis.MakeNormal(mVec3(0.0f), k.X, jx);
    TurnInParent(node, axis, mACos(cosine));
    node.dirty = true;
}

void eIkSolverPositionRow::ComputeLocalSolution(const eIkSolverTargetData& target) {
    const mVec3& p = node->world.position;
    const mVec3& e = target.effectorWorld.position;
    const mVec3& t = target.targetFrame.position;
    const mVec3 a = e - p;
    const mVec3 b = t - p;
    const float la = a.Length();
    const float lb = b.Length();
    // With the effector or the target on the joint there is no direction to turn from or to, so
    // the row asks for no turn.
    if (la <= kDegenerate || lb <= kDegenerate) {
        axis = mVec3::XAxis();
        angle = 0.0f;
        localMeasure = 0.0f;
        return;
    }
    const mVec3 b1 = b * (la / lb);
    // A hinge can turn about its own axis alone; other joints use the normal of the plane through
    // joint, effector and target.
    if (node->jointType == eIkSolverNodeData::kHinge) axis = node->jointWorld.basis.X;
    else axis.MakeNormal(p, e, t);
    mVec3 c;
    c.Cross(a, b1);
    // With the joint at the origin, the effector at (2, 0, 0) and the target at (0, 4, 0), b1 is
    // (0, 2, 0) and the cross product (0, 0, 4): about +Z that is 90 degrees, with a measure of 2
    // / 4 = 0.5.
    angle = mATan2(c.Dot(axis), a.Dot(b1));
    localMeasure = la < lb ? la / lb : lb / la;
}

void eIkSolverOrientRow::ComputeLocalSolution(const eIkSolverTargetData& target) {
    if (node->jointType == eIkSolverNodeData::kHinge) {
        axis = node->jointWorld.basis.X;
        // The part of the wanted turn that lies along the hinge: 40 degrees about an axis 60
        // degrees away leaves 0.5 x 40 = 20.
        angle = target.orientationAxis.Dot(axis) * target.orientationAngle;
    } else {
        axis = target.orientationAxis;
        angle = target.orientationAngle;
    }
    mVec3 c;
    c.Cross(axis, target.effectorWorld.position - node->world.position);
    // The effector's distance from the turn axis, so a joint that can turn it while hardly moving
    // it takes the larger share.
    localMeasure = c.Length();
}

void eIkSolverRow::ApplyFinalSolution(const mOCS& parentToWorld, float totalEffect, float stepWeight) {
    if (totalEffect == 0.0f) return;
    float d = angle * stepWeight * effect / totalEffect;
    if (node->jointType == eIkSolverNodeData::kHinge) {
        const float h = node->hingeAngle;
        // The limits are negated and swapped against the hinge angle: low -10 and high 90 allow
        // -90 to 10, so at angle 0 a turn of 20 is cut to 10.
        d = mClamp(h + d, -node->highLimits.x, -node->lowLimits.x) - h;
        // Later steps of the same solve measure from where this one leaves it.
        node->hingeAngle = h + d;
    }
    if (d == 0.0f) return;
    mVec3 parentAxis;
    parentAxis.XformInv(axis, parentToWorld.basis);
    TurnInParent(*node, parentAxis, d);
    if (node->jointType == eIkSolverNodeData::kBallSocket) ClampBallSocketAngles(*node);
    node->dirty = true;
}

void ComputeBallSocketROMParam(const eIkSolverNodeData& node, float dx, float dy, float* r1, float* r2) {
    const mVec3& lo = node.lowLimits;
    const mVec3& hi = node.highLimits;
    // Leaning Z toward X is a turn about Y, so dx goes with the Y limits and dy with the X limits.
    // The two are blended by direction: (0.6, 0.8) with high limits y 25 and x 10 gives r2 =
    // sqrt(15 x 15 + 8 x 8) = 17.
    const float lx1 = dx > 0.0f ? lo.y : hi.y;
    const float ly1 = dy > 0.0f ? lo.x : hi.x;
    const float lx2 = dx > 0.0f ? hi.y : lo.y;
    const float ly2 = dy > 0.0f ? hi.x : lo.x;
    const float ax = mAbs(dx), ay = mAbs(dy);
    *r1 = mSqrt((ax * lx1) * (ax * lx1) + (ay * ly1) * (ay * ly1));
    *r2 = mSqrt((ax * lx2) * (ax * lx2) + (ay * ly2) * (ay * ly2));
}

// Splits the child's pose against the joint frame into a swing, which carries the joint's Z onto
// the child's, and a twist about that Z. Each is clamped by itself, and the rotation is rebuilt in
// the same order if either changed.
void ClampBallSocketAngles(eIkSolverNodeData& node) {
    const mBasis& j = node.jointFrame.basis;
    const mBasis k = ChildInParent(node);
    mVec3 swingAxis;
    swingAxis.Cross(j.Z, k.Z);
    if (swingAxis.Normalize() == 0.0f) return;
    const float swing = mACos(mClamp(j.Z.Dot(k.Z), -1.0f, 1.0f));
    // S: the joint frame swung onto the child's Z; the twist is what is left about it.
    const mBasis s = Turned(j, swingAxis, swing);
    mVec3 c;
    c.Cross(s.X, k.X);
    const float twist = mATan2(c.Dot(k.Z), s.X.Dot(k.X));

    float dx = k.Z.Dot(j.X), dy = k.Z.Dot(j.Y);
    const float dl = mSqrt(dx * dx + dy * dy);
    if (dl == 0.0f) {
        dx = 1.0f;
        dy = 0.0f;
    } else {
        dx /= dl;
        dy /= dl;
    }
    float r1, r2;
    ComputeBallSocketROMParam(node, dx, dy, &r1, &r2);
    const float swing1 = mClamp(swing, -r1, r2);
    const float twist1 = mClamp(twist, node.lowLimits.z, node.highLimits.z);
    if (swing1 == swing && twist1 == twist) return;

    const mBasis s1 = Turned(j, swingAxis, swing1);
    const mBasis s2 = Turned(s1, s1.Z, twist1);
    mBasis childInv;
    // Undoes ChildInParent: the child frame followed by the new local rotation has to give s2.
    childInv.Inverse(node.childFrame.basis);
    node.localToParent.basis.Xform(childInv, s2);
    node.dirty = true;
}

void eIkSolver::ApplyFinalLocalToWorlds(const eAnimationClipKey* keys, float blend, mOCS* transforms) {
    // Written so that a blend that is not a number is refused as well.
    if (!(blend > 0.0f)) return;
    for (int i = 0; i < m_nNodes; ++i) {
        eIkSolverNodeData& n = m_nodes[i];
        // From a blend of 1 on the keys are not read. Below it the blended rotation replaces the
        // solved one in the node, so a second call would blend again.
        if (blend < 1.0f) {
            const eAnimationClipKey& key = keys[n.meshNode];
            const mQuat solved(n.localToParent.basis);
            mQuat q;
            q.Slerp(key.rotation, solved, blend);
            n.localToParent.basis.SetQuat(q);
            n.localToParent.position = key.position;
            // The parent's world is already the blended one, as nodes are taken from the root on.
            n.world.Xform(n.localToParent, GetParentToWorld(i));
        }
        transforms[n.meshNode] = n.world;
    }
}
