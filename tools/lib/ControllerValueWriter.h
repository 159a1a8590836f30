// Writes the blocks of the controller-variable, vehicle-variable, camera, cinematic
// and planner value nodes, each field in block order and present only in the
// versions that hold it.
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace node_id {
constexpr uint32_t kValEntityControllerVariable = 203;
constexpr uint32_t kValBipedControllerVariable = 216;
constexpr uint32_t kValRigidBodyControllerVariable = 417;
constexpr uint32_t kValProjectileControllerVariable = 219;
constexpr uint32_t kValLookAtControllerVariable = 271;
constexpr uint32_t kValEntityPartialControllerVariable = 519;
constexpr uint32_t kValSimpleGroundVehicleControllerVariable = 1023044394u;
constexpr uint32_t kValGroundVehicleControllerVariable = 3252778189u;
constexpr uint32_t kValAirVehicleControllerVariable = 2013354169u;
constexpr uint32_t kValVehicleControllerVariable = 425991807u;
constexpr uint32_t kValCameraIsValid = 455;
constexpr uint32_t kValCameraValue = 207;
constexpr uint32_t kValCameraVariable = 595;
constexpr uint32_t kValCinematicInfo = 477;
constexpr uint32_t kValPlannerInfo = 709;
}  // namespace node_id

// --- Controller variables -----------------------------------------------------------------------

// Version 2: the entity, the variable.
Node EntityControllerVariable(const Embed& entity, int variable, uint32_t version = 2);
// Version 1.
Node BipedControllerVariable(const Embed& entity, int variable, uint32_t version = 1);
// Versions 1 to 3: 2 adds the node name, 3 the node index and the node mode.
Node RigidBodyControllerVariable(const Embed& entity, int variable, const std::string& node = "",
                                 const Node& nodeIndex = nullptr, int nodeMode = 0, uint32_t version = 3);
// Version 1.
Node ProjectileControllerVariable(const Embed& entity, int variable, uint32_t version = 1);
// Version 2: the entity, the controller name, the variable.
Node LookAtControllerVariable(const Embed& entity, const EntrySel& controller, int variable, uint32_t version = 2);
// Version 1, the same shape.
Node PartialControllerVariable(const Embed& entity, const EntrySel& controller, int variable, uint32_t version = 1);

// --- Vehicle variables --------------------------------------------------------------------------

Node SimpleGroundVehicleVariable(const Embed& entity, int variable, uint32_t version = 1);
// Version 1: the entity, the variable, the support index.
Node GroundVehicleVariable(const Embed& entity, int variable, const Node& support = nullptr, uint32_t version = 1);
Node AirVehicleVariable(const Embed& entity, int variable, uint32_t version = 1);
// Versions 1 and 2 (2 adds the support index).
Node VehicleVariable(const Embed& entity, int variable, const Node& support = nullptr, uint32_t version = 2);

// --- Camera, cinematic and planner values -------------------------------------------------------

Node CameraIsValid(const Embed& camera, uint32_t version = 1);
// Version 4: the camera, the value.
Node CameraValue(const Embed& camera, int value, uint32_t version = 4);
// Version 1: the camera, the lock byte, the variable.
Node CameraVariable(const Embed& camera, bool locked, int variable, uint32_t version = 1);
// Version 2 holds the query and the two indices; version 1 nothing.
Node CinematicInfo(int query, const Node& group = nullptr, const Node& entry = nullptr, uint32_t version = 2);
// Version 1: the query, the entity, the task's reference record.
Node PlannerInfo(int query, const Embed& entity, ObjRef task, uint32_t version = 1);

}  // namespace fixture
