// Writes the blocks of the world-operation actions (lights, environment, navigation
// mesh, physics, portals, planner) and of the save-game and settings nodes, each field
// in block order and present only from the version that brought it (and up to the
// one that dropped it).
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace worldop_id {
constexpr uint32_t kDoLightOp = 645;
constexpr uint32_t kDoEnvironmentOp = 796;
constexpr uint32_t kDoNavMeshOp = 413;
constexpr uint32_t kDoPhysicsOp = 612;
constexpr uint32_t kDoPortalActivate = 550;
constexpr uint32_t kDoPlannerOp = 714;
constexpr uint32_t kDoSaveGameOp = 423;
constexpr uint32_t kValSaveGame = 438;
constexpr uint32_t kValMemCardStatus = 449;
constexpr uint32_t kValGameSetting = 436;
constexpr uint32_t kDesiredLight = 646;
}  // namespace worldop_id

struct LightOpData {
    uint32_t version = 5;
    uint32_t lightMask = 0;
    int operation = 2;
    Node time;
    int target = 1;
    Embed entity;  // null: participant 1
    Node subGeom;
    int graphPrimary = 7;
    ObjRef graph;
    Node graphSpeed, graphScale, intensity;
    uint32_t color = 0xFFFFFFFFu;
    bool randomStart = true;
};
Node LightOp(const LightOpData& d);

struct EnvironmentOpData {
    uint32_t version = 6;
    Embed camera;  // null: mode 6, the current camera
    int operation = 0;
    bool locked = false;
    Node value, time;
    uint32_t color = 0xFF808080u;
    int environmentPrimary = 7;  // written from version 6 only
    ObjRef environment;
    ObjRef sky;  // from 2
    bool invalidateMaps = false;  // from 3
};
Node EnvironmentOp(const EnvironmentOpData& d);

struct NavMeshOpData {
    uint32_t version = 2;
    uint32_t flags = 14;
    Embed entity;  // null: participant 1
    Node radius, height;  // from 2
    int operation = 0;
    int startKind = 0, endKind = 0;
    Node start, end;  // owned selector records; null for none
    std::string startNode, endNode;
    Node startIndex, endIndex, startFraction, endFraction;
    Nodes completed;  // the "OnCompleted" actions
};
Node NavMeshOp(const NavMeshOpData& d);

Node PhysicsOp(int operation, const Node& value, uint32_t version = 1);
// The portal selector by primary code and named portal.
Node PortalActivate(bool activate, int primary, ObjRef portal, uint32_t version = 1);

struct PlannerOpData {
    uint32_t version = 5;
    int operation = 0;
    Embed entity;  // null: participant 1
    ObjRef task;
    Node time;
    Node participant;  // from 2; an owned selector record, null for none
    int priority = 1;  // from 3
    bool preplan = false;  // from 5
};
Node PlannerOp(const PlannerOpData& d);

struct SaveGameOpData {
    uint32_t version = 10;
    int operation = 0;
    Node user, profile, slot, number;
    Node title, description;  // owned string-value records; null for none
};
Node SaveGameOp(const SaveGameOpData& d);
Node SaveGameInfo(int kind, const Node& first, const Node& second = nullptr, const Node& third = nullptr,
                  uint32_t version = 4);
// Version 2 has no device.
Node MemCardStatus(int kind, int status, const Node& device, uint32_t version = 3);
// Version 3 writes the word after the variable that 4 dropped.
Node GameSetting(const Node& profile, int setting, const EntrySel& variable = {}, uint32_t version = 4);

}  // namespace fixture
