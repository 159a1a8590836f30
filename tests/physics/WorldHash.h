// A hash of the physics world's whole state for determinism tests: the given bodies
// in serial order, the broadphase's pairs with their accumulators, the controllers'
// contacts and their models' joint states, the event queues and the sub-step
// number. Addresses never enter it: bodies and geoms are named by their place among
// the given bodies.
#pragma once
#include <cstdint>
#include <vector>

class eRigidBodyState;

uint64_t HashPhysicsWorld(std::vector<const eRigidBodyState*> bodies);
