// Writes the blocks of the entity actions that reach into the world: spawning, ray and
// sphere casts, rigid-body impulses and the physics operation. Each field is written in
// block order and only from the version that brought it (and up to the one that dropped it).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace node_id {
constexpr uint32_t kDoEntitySpawn = 224;
constexpr uint32_t kDoEntityCastRay = 281;
constexpr uint32_t kDoEntityApplyImpulse = 450;
constexpr uint32_t kDoEntityPhysicsOp = 4251979870u;
}  // namespace node_id

// A typed selector's own blocks (version 1): the primary code and the named object.
Embed TypedSel(int primary, ObjRef named = {});

struct SpawnData {
    uint32_t version = 23;
    Embed tmpl;                  // template selector; null writes a template selector naming nothing
    ObjRef stateMachine;         // from 18: the initial state's pair
    uint32_t state = 0;
    int locationKind = 3;
    Embed locationPoint;         // null: a point selector naming nothing
    Embed locationEntity;        // null: the entity selector of participant 1
    std::string locationNode;
    Node locationNodeIndex, launchSpeed;
    Embed aimEntity;             // null: none
    std::string aimNode;
    Node aimNodeIndex, headingLimit, pitchLimit;
    bool failOutsideLimits = false, activate = true, store = false;
    int slot = 0;
    Node headingTolerance, pitchTolerance;
    bool leadTarget = false;     // an s32 below 20, a byte from 20
    Node lobGravityScale, headingOffset, pitchOffset, rollOffset;
    int aimMode = 0;
    Embed aimPoint;
    bool lobHighArc = false, lobFlightTime = false, lobPeakAtTarget = false;  // the last from 23
    Node finalHeading, finalPitch;
    Node finalRoll, frameHeading, framePitch;  // from 17
    Node fadeIn, offsetY;
    bool snapToColliderHeight = false;  // from 16
    int orientationMode = 0;            // from 20
    Node offsetX, offsetZ, frameRoll;   // from 20
    Embed locationCamera;               // from 20; null: mode 0 of participant 1
    Node inheritVelocity;               // from 22
};
Node EntitySpawn(const SpawnData& d);

struct CastData {
    uint32_t version = 25;
    Embed source;  // null: participant 1
    std::string sourceNode;
    Embed camera;  // null: mode 0 of participant 1
    Node length;
    Nodes onCollide;  // the "OnCollide" actions
    int sourceKind = 1;
    Node heading, pitch;
    Node end;          // an owned selector record, null for none
    std::string endNode;
    Node eventParams;  // an owned event-parameter record, null for none
    std::vector<int> ignore;  // entity helper records by primary code (no steps, no named entity)
    std::array<Node, 3> startOffset, endOffset;
    uint32_t hitMask = 0xFFFFFFFFu;
    bool rayFlag = false;
    Node sourceNodeIndex, endNodeIndex;
    Node radius, sphereMethod;  // from 18
    bool contactPoint = false;  // from 18
    bool hitSoft = false;       // from 19
    bool checkBackfaces = false;  // from 20
    int surfaceSource = 0;        // from 21: the own surface selector's source
    uint32_t ignoreMask = 0;      // from 24
    int angleReference = 1, startReference = 1, endReference = 1;  // from 25
};
Node EntityCastRay(const CastData& d);

struct ImpulseData {
    uint32_t version = 8;
    int kind = 2;
    int positionReference = 3;
    std::string node;
    Embed entity;  // null: participant 1
    Node heading, pitch, magnitude;
    Node angularHeading, angularPitch, angularMagnitude;  // from 5
    Node colliderIndex;                                   // from 6
    int bodySelection = 0;                                // from 7
    std::string collider;
    int directionReference = 3;
    Node radius;
    Embed referenceEntity;  // null: none
    bool isImpulse = true;  // from 8
};
Node EntityApplyImpulse(const ImpulseData& d);
Node EntityPhysicsOp(int operation, const Embed& entity, const Node& value, uint32_t version = 1);

}  // namespace fixture
