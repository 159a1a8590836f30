// Writes the blocks of the camera nodes and of the path and screen values, each field
// in block order and present only in the versions that hold it.
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace node_id {
constexpr uint32_t kValEntityPathDirection = 164;
constexpr uint32_t kValPathDistance = 227;
constexpr uint32_t kValEntityScreenValue = 364;
constexpr uint32_t kDoCameraOp = 589;
constexpr uint32_t kDoCameraMode = 591;
constexpr uint32_t kDoCameraLookFromPath = 2363305984u;
constexpr uint32_t kDoCameraLookFromPoint = 592;
constexpr uint32_t kDoCameraLookFromEntityNode = 594;
constexpr uint32_t kDoCameraFollowEntity = 593;
constexpr uint32_t kDoCameraAttachListenerToEntityNode = 125460858u;
}  // namespace node_id

// The path selector (version 1) by primary code and named path.
Embed PathSel(int primary, ObjRef named = {});

// --- Path and screen values ---------------------------------------------------------------------

// Versions 4 and 5 hold the new fields; 2 and 3 the old kind, a flags word and the old
// destination, and 3 one value after them.
struct PathDirectionData {
    uint32_t version = 5;
    Embed entity;
    int result = 0;
    uint32_t flags = 0x1;
    int positionA = 1;
    Node valueA;
    int positionB = 0;
    Node valueB;
    int frameKind = 0;  // from 5
    int oldKind = 0;          // 2 and 3
    uint32_t oldFlags = 0;    // 2 and 3
    int oldDestination = 0;   // 2 and 3
    Node oldValue;            // 3
};
Node EntityPathDirection(const PathDirectionData& d);

// Version 1: entity, a dropped word, measure, to location, to value. From 2: entity,
// measure, to, from, from value, to value; 3 adds the path, the use-entity-path byte
// and the channel.
struct PathDistanceData {
    uint32_t version = 3;
    Embed entity;
    int measure = 3;
    int to = 2;
    int from = 5;
    Node fromValue, toValue;
    Embed path;  // null: the path selector's default
    bool useEntityPath = true;
    Node channel;
};
Node PathDistance(const PathDistanceData& d);

struct ScreenValueData {
    uint32_t version = 9;
    Embed entity;
    std::string node;
    Node nodeIndex;  // from 6
    Embed camera;    // null: mode 1 (viewport 0)
    int result = 0;
    int leadTarget = 0;
    Node projectileSpeed, unused;
    Node right, forward;  // from 8
    Node up;
    bool unusedByte = false, useCollisionBox = false;  // from 5
    bool clamp = false;                                // from 7
    bool screenProjection = false;                     // from 9
};
Node EntityScreenValue(const ScreenValueData& d);

// --- Camera nodes -------------------------------------------------------------------------------

struct CameraOpData {
    uint32_t version = 4;
    Embed camera;  // null: mode 1 (viewport 0)
    int operation = 1;
    bool locked = false;
    Node value, time;
    uint32_t mask = 0xFFFFFFFFu;
    uint32_t dropped = 0x5A5A5A5Au;  // versions 1 to 3
    ObjRef effect;
    Embed entity;            // from 2; null: participant 1
    EntrySel variable;       // from 3
};
Node CameraOp(const CameraOpData& d);

// The mode block nested first in each mode node.
struct CameraModeData {
    uint32_t version = 2;
    Embed camera;  // null: mode 1 (viewport 0)
    Node blend;
    bool locked = false;
    bool restartBlend = false;  // from 2
};

struct LookFromPathData {
    uint32_t version = 1;
    CameraModeData mode;
    Embed tracked, lookAt;  // null: participant 1
    Embed path;             // null: the path selector's default
    int kind = 0;
    Node start, end, channel;
    bool startAtClosest = true;
    bool lookAtEntity = false;
};
Node CameraLookFromPath(const LookFromPathData& d);

// Version 1: the mode block, the point selector, the look-at entity (null: none).
Node CameraLookFromPoint(const CameraModeData& mode, const Embed& point, const Embed& lookAt = nullptr,
                         uint32_t version = 1);

struct LookFromEntityNodeData {
    uint32_t version = 3;
    CameraModeData mode;
    Embed entity;  // null: participant 1
    std::string node;
    bool nearOffset = false;  // from 2
    Node nodeIndex;           // from 3
};
Node CameraLookFromEntityNode(const LookFromEntityNodeData& d);

// Version 2 adds the kind.
Node CameraFollowEntity(const CameraModeData& mode, const Embed& entity, int kind = 0, uint32_t version = 2);

// Version 1: the mode block, the entity, the node name, the node index.
Node CameraAttachListener(const CameraModeData& mode, const Embed& entity, const std::string& node,
                          const Node& nodeIndex = nullptr, uint32_t version = 1);

}  // namespace fixture
