// A hash of the physics world's whole state for determinism tests: the given bodies
// in serial order, the broadphase's pairs with their accumulators, the controllers'
// contacts and their models' joint states, the event queues and the sub-step
// number. Addresses never enter it: bodies and geoms are named by their place among
// the given bodies.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class eRigidBodyState;

uint64_t HashPhysicsWorld(std::vector<const eRigidBodyState*> bodies);

// Runs the scene again with spacers in the heaps its models and physics records
// come from, so that its objects lie elsewhere than in a run before it.
std::vector<uint64_t> RunElsewhere(const std::function<std::vector<uint64_t>()>& run);

// Runs the scene elsewhere (above) and expects the hash of every step to be the
// first run's, with the models at other addresses. `run` records its models'
// addresses in the vector it is given.
void ExpectTheSameRunElsewhere(const std::vector<uint64_t>& first, const std::vector<const void*>& firstAddresses,
                               const std::function<std::vector<uint64_t>(std::vector<const void*>*)>& run);
