// One entry of a model template's node-controller list: which controller overrides
// a node, and where that node comes in the mesh's update order.
#pragma once

struct eNodeControllerInfo {
    enum eControllerType : int {
        kNone = 0,
        kLookAt = 1,
        kInverseKinematics = 2,
        kPhysicsController = 3,
    };

    eNodeControllerInfo() = default;
    eNodeControllerInfo(int position, int controller, int first, int second, eControllerType type)
        : nodePosition(position), controllerIndex(controller), firstSubIndex(first), secondSubIndex(second),
          kind(type) {}

    int nodePosition = -1;     // the node's place in the mesh's node update order
    int controllerIndex = -1;  // look-at, IK or physics controller template index
    int meshState = -1;        // -1: every mesh state
    int firstSubIndex = -1;
    int secondSubIndex = -1;
    eControllerType kind = kNone;
};
