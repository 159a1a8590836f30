// Bends one chain of model nodes so that an effector frame fixed to its last node
// reaches a target position, matches a target orientation or aims its Y axis at a
// point, within hinge and ball-and-socket joint limits. Built on the caller's stack
// for one solve: fixed arrays, nothing allocated.
#pragma once
#include <cstdint>

#include "math/mOCS.h"

struct eAnimationClipKey;

struct eIkSolverNodeData {
    enum eJointType : int32_t {
        kFree = 0,
        kHinge = 1,
        kBallSocket = 2,
    };

    int32_t meshNode;
    int32_t chainIndex;
    int32_t jointType;
    mOCS jointFrame;  // relative to the parent; a hinge turns about its X axis
    mOCS childFrame;  // the node's axes measured against the joint frame, relative to the node
    mVec3 lowLimits;  // degrees
    mVec3 highLimits;
    bool dirty;  // its local-to-parent changed since the world was last built
    mOCS localToParent;
    mOCS world;
    mOCS jointWorld;   // the joint frame in world space
    float hingeAngle;  // degrees, kept up to date through a solve
};

// Where the effector is and where it should be, shared by every row of a step.
struct eIkSolverTargetData {
    mOCS effectorWorld;
    mOCS targetFrame;
    mVec3 aimPoint;
    mVec3 orientationAxis;   // unit length or zero
    float orientationAngle;  // degrees
};

// One node's share of a step: the turn about a world axis that alone would best
// correct the effector, and how strongly it takes part.
struct eIkSolverRow {
    mVec3 axis;   // world space
    float angle;  // degrees
    float weight;
    float localMeasure;
    float effect;
    eIkSolverNodeData* node;

    // Turns the node by its share of the step: angle x step weight x effect / total.
    void ApplyFinalSolution(const mOCS& parentToWorld, float totalEffect, float stepWeight);
};

struct eIkSolverPositionRow : eIkSolverRow {
    void ComputeLocalSolution(const eIkSolverTargetData& target);
};

struct eIkSolverOrientRow : eIkSolverRow {
    void ComputeLocalSolution(const eIkSolverTargetData& target);
};

class eIkSolver {
public:
    static constexpr int kMaxNodes = 50;

    eIkSolver();

    // The world transform of a chain node, from the root on; each node is the child
    // of the one before. Past the 50th node this does nothing.
    void AddNode(const mOCS& world, int meshNode);
    // The joint of the node just added: type 1 hinge, 0 ball-and-socket, else free.
    void SetJoint(const mOCS& jointFrame, const mOCS& childFrame, int type, const mVec3& lowLimits,
                  const mVec3& highLimits);
    // Per chain node; only nodes weighted above 0 get a row.
    void SetWeights(const float* positionWeights, const float* orientationWeights, int count);
    void Solve();
    // Writes the solved chain into transforms (indexed by mesh node), blended with the
    // keys' local pose below a blend of 1; nothing at 0 or below.
    void ApplyFinalLocalToWorlds(const eAnimationClipKey* keys, float blend, mOCS* transforms);

    // The root parent for the first node, else the world of the node before.
    const mOCS& GetParentToWorld(int chainIndex) const {
        return chainIndex == 0 ? rootParentToWorld : m_nodes[chainIndex - 1].world;
    }
    int GetNumNodes() const { return m_nNodes; }
    const eIkSolverNodeData& GetNode(int i) const { return m_nodes[i]; }
    int GetNumPositionRows() const { return m_nPositionRows; }
    int GetNumOrientRows() const { return m_nOrientRows; }
    // Steps run by the last Solve.
    int GetIterations() const { return m_nIterations; }

    // Set by the caller before AddNode.
    int32_t iterationLimit = 10;
    float positionError = 0.0f;     // of the last convergence test
    float orientationError = 0.0f;  // degrees
    float positionTolerance = 0.001f;
    float orientationTolerance = 0.1f;  // degrees
    float positionWeight = 0.0f;
    float orientationWeight = 0.0f;
    float aimWeight = 0.0f;
    mOCS rootParentToWorld;  // world transform of the first node's parent
    mOCS effectorFrame;      // relative to the last node
    // The caller sets targetFrame and aimPoint (world space); the rest is the solver's.
    eIkSolverTargetData targetData;

private:
    void ComputeLocalToWorlds();
    void ComputeAndApplyPositionSolutions();
    void ComputeAndApplyOrientationSolutions();
    void ComputeOrientationAxis();
    // True when every weighted kind is within its tolerance.
    bool CheckError();
    void AlignHingeAxis(eIkSolverNodeData& node);
    void ComputeHingeAngle(eIkSolverNodeData& node);
    template <typename Row>
    void ApplyStep(Row* rows, int count, float stepWeight);

    int32_t m_nLastAdded = -1;
    int32_t m_nNodes = 0;
    int32_t m_nIterations = 0;
    eIkSolverNodeData m_nodes[kMaxNodes];
    int32_t m_nPositionRows = 0;
    int32_t m_nOrientRows = 0;
    eIkSolverPositionRow m_positionRows[kMaxNodes];
    eIkSolverOrientRow m_orientRows[kMaxNodes];
};

// A ball-and-socket node's swing and twist brought within its limits.
void ClampBallSocketAngles(eIkSolverNodeData& node);
// The swing limits, degrees, for a swing whose direction in the joint's X-Y plane is
// (dx, dy): r1 the limit on the negative side, r2 on the positive side.
void ComputeBallSocketROMParam(const eIkSolverNodeData& node, float dx, float dy, float* r1, float* r2);
