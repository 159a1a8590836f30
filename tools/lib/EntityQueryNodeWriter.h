// Writes the blocks of the entity predicate, direction, distance, velocity and decal
// script nodes, each field in block order and present only in the versions that
// hold it.
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace node_id {
constexpr uint32_t kDoDecalSpawn = 165;
constexpr uint32_t kDoEntityDestroyDecals = 128;
constexpr uint32_t kValEntityIsValid = 228;
constexpr uint32_t kValEntityIsActive = 344;
constexpr uint32_t kValEntityIsLocallyControlled = 415;
constexpr uint32_t kValEntityIsInFluid = 590;
constexpr uint32_t kValEntityIsControllerActive = 1416722982u;
constexpr uint32_t kValHasPartialController = 456;
constexpr uint32_t kValEntityNetClientId = 1311768526u;
constexpr uint32_t kValEntityMeshState = 3041597198u;
constexpr uint32_t kValEntityDirection = 240;
constexpr uint32_t kValEntityDistance = 229;
constexpr uint32_t kValEntityVelocity = 311;
}  // namespace node_id

// The point selector (version 1) by primary code and named point.
Embed PointSel(int primary, ObjRef named = {});
// The sprite selector (version 1) by primary code and named sprite.
Embed SpriteSel(int primary, ObjRef named = {});

// --- Predicates ---------------------------------------------------------------------------------

// Version 2: the entity, the template, the check byte.
Node EntityIsValid(const Embed& entity, const Embed& tmpl, bool checkTemplate, uint32_t version = 2);
Node EntityIsActive(const Embed& entity, uint32_t version = 1);
Node EntityIsLocallyControlled(const Embed& entity, uint32_t version = 1);
Node EntityIsInFluid(const Embed& entity, const std::string& node, uint32_t version = 1);
Node EntityIsControllerActive(const Embed& entity, const EntrySel& controller, uint32_t version = 1);
Node EntityHasPartialController(const Embed& entity, const EntrySel& controller, bool checkActive,
                                uint32_t version = 2);
Node EntityNetClientId(const Embed& entity, uint32_t version = 1);
Node EntityMeshState(const Embed& entity, uint32_t version = 2);

// --- Direction, distance, velocity --------------------------------------------------------------

struct DirectionData {
    uint32_t version = 15;
    int result = 0;
    Embed source, target;
    std::string sourceNode, targetNode;
    Node targetNodeIndex;
    int leadTarget = 0;
    Node projectileSpeed, gravityScale;
    int targetKind = 0;
    Embed point;  // null: the default point selector
    bool inSourceFrameByte = false;  // versions 9 to 11
    Node offset;
    bool lobHighByte = false, lobAverageByte = false;  // versions 9 to 11
    int offsetMode = 0;
    Node offsetAngle;
    Embed camera;  // from 10; null: mode 6 with the default entity
    Node sourceNodeIndex;  // from 11
    uint32_t flags = 0;    // from 12
    Node leadBlend;        // from 13
    Node maxTurn;          // from 14
    Node turnFraction;     // from 15
};
Node EntityDirection(const DirectionData& d);

struct DistanceData {
    uint32_t version = 8;
    Embed source, target, point;
    int targetKind = 0;
    std::string sourceNode, targetNode;
    bool squaredByte = false;  // version 7
    int measure = 3;
    bool inSourceFrameByte = false;  // version 7
    Node sourceNodeIndex, targetNodeIndex;
    Embed camera;        // from 8
    uint32_t flags = 0;  // from 8
};
Node EntityDistance(const DistanceData& d);

Node EntityVelocity(const Embed& entity, int component, uint32_t version = 1);

// --- Decals -------------------------------------------------------------------------------------

struct DecalSpawnData {
    uint32_t version = 7;
    bool randomRotation = false;
    Node width;          // from 4
    Node height;         // from 7
    int lifetime = 0;    // from 4
    int secondTime = 0;  // from 4
    uint32_t oldForm = 0x01020304u;  // version 3 only
    uint32_t mask = 0;               // from 5
    Embed sprite;
    Node rotation;
    bool decalFlag = true, useAngles = false;  // from 4
    Node heading, pitch;                       // from 4
    bool onStatic = true, onDynamic = true;    // from 4
    bool permanent = false;                    // from 6
};
Node DecalSpawn(const DecalSpawnData& d);
Node EntityDestroyDecals(const Embed& entity, uint32_t version = 1);

}  // namespace fixture
