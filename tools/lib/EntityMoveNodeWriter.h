// Writes the blocks of the entity move, path and attractor actions and of the entity
// message, sound and activation actions, each field in block order and present only
// in the versions that hold it.
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace node_id {
constexpr uint32_t kDoEntityMoveToPoint = 220;
constexpr uint32_t kDoEntityAssignPath = 125;
constexpr uint32_t kDoEntitySetAttractor = 507;
constexpr uint32_t kDoEntitySendMessage = 192;
constexpr uint32_t kDoEntityPlaySound = 335;
constexpr uint32_t kDoEntityActivate = 195;
}  // namespace node_id

// --- Moves, paths, attractors -------------------------------------------------------------------

struct MoveToData {
    uint32_t version = 9;
    Embed entity;  // null: participant 1
    Embed point;   // null: the default point selector
    Embed target;  // null: participant 2
    Node time, heading, pitch;
    Node offset[3];
    int targetKind = 0;
    int flags = 0;
    std::string node;
    Node nodeIndex;
    bool networked = false;
    int orientSource = 1, finalOrientSource = 2;  // from 6
    Node roll;                                    // from 6
    Node finalAngles[3];                          // from 6
    Embed camera;                                 // from 7; null: mode 6
    Node rates[3];                                // from 8
    int orientMethod = 0, finalOrientMethod = 0;  // from 9
};
Node EntityMoveTo(const MoveToData& d);

struct AssignPathData {
    uint32_t version = 3;
    uint32_t flags = 6;
    Embed entity;  // null: participant 1
    Embed path;    // null: the default path selector
    Node start, end;
    Nodes onCompleted;
    Node startChannel, endChannel;  // from 3
};
Node EntityAssignPath(const AssignPathData& d);

struct SetAttractorData {
    uint32_t version = 1;
    int operation = 0;
    Embed entity, attractor;  // null: no selection
    std::string node;
    Node nodeIndex;
};
Node EntitySetAttractor(const SetAttractorData& d);

// --- Messages, sounds, activation ---------------------------------------------------------------

struct EntitySendMessageData {
    uint32_t version = 8;
    Embed entity;  // null: participant 1
    EntrySel message;
    Nodes params;
    Node eventParams;
    int mode = 0;  // version 6: true when 2
};
Node EntitySendMessage(const EntitySendMessageData& d);

struct PlaySoundData {
    uint32_t version = 8;
    int operation = 0;
    Embed entity;  // null: participant 1
    Node channel;
    Embed effect;  // null: the default effect selector
    Node time;     // from 6
    Node paramIndex, paramValue;
    bool attach = false;  // from 7
    Node speaker;         // from 8
};
Node EntityPlaySound(const PlaySoundData& d);

struct ActivateData {
    uint32_t version = 4;
    Embed entity;  // null: no selection
    uint32_t groupMask = 0;
    int operation = 0;
    Node time;
    int targetKind = 1;
    Node bit;  // from 4
};
Node EntityActivate(const ActivateData& d);

}  // namespace fixture
