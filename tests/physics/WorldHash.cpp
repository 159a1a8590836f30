// The physics world's state hash.
#include "tests/physics/WorldHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/cMemPool.h"

#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedContact.h"
#include "physics/eSimulatedController.h"
#include "physics/eDynamicModel.h"

namespace {

// FNV-1a, 64 bits.
struct Hasher {
    uint64_t value = 14695981039346656037ull;
    // Each byte is xored in and then multiplied, so the order of the calls counts as much as the
    // values. Unsigned overflow wraps, as the hash needs.
    void Bytes(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    // Widened to 64 bits, so a flag and a large count both feed eight bytes.
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    // Hashes the bit pattern, not the numeric value: a difference in the last bit shows, and 0.0
    // and -0.0 hash differently.
    void Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Int(bits);
    }
    void Vec(const mVec3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Frame(const mOCS& f) {
        Vec(f.position);
        Vec(f.basis.X);
        Vec(f.basis.Y);
        Vec(f.basis.Z);
    }
};

}  // namespace

// Taken by value so that sorting leaves the caller's list alone. Callers may list the bodies in
// any order, without nulls; serials only set the order and are not hashed themselves.
uint64_t HashPhysicsWorld(std::vector<const eRigidBodyState*> bodies) {
    std::sort(bodies.begin(), bodies.end(),
              [](const eRigidBodyState* a, const eRigidBodyState* b) { return a->GetSerial() < b->GetSerial(); });
    // -1 stands for no body and -2 for one the caller did not list. Two unlisted bodies look alike
    // here, so helper bodies such as a biped's cast box should be listed too.
    auto bodyIndex = [&](const eRigidBodyState* body) -> int64_t {
        if (!body) return -1;
        const auto it = std::find(bodies.begin(), bodies.end(), body);
        return it == bodies.end() ? -2 : it - bodies.begin();
    };
    // When several bodies have the same geom, the first in serial order stands for it.
    auto geomIndex = [&](const eGeom* geom) -> int64_t {
        if (!geom) return -1;
        for (size_t i = 0; i < bodies.size(); ++i)
            if (static_cast<const eGeom*>(bodies[i]->GetGeom()) == geom) return static_cast<int64_t>(i);
        return -2;  // static geometry
    };

    Hasher h;
    std::vector<const eSimulatedController*> controllers;
    for (const eRigidBodyState* b : bodies) {
        h.Frame(b->GetLocalToWorld());
        h.Frame(b->GetIntegratedLocalToWorld());
        h.Vec(b->GetLinearVelocity());
        h.Vec(b->GetAngularVelocity());
        h.Int(b->GetFlags());
        const eSimulatedController* c = dcast<const eSimulatedController*>(b->GetController());
        // Keeps each controller once, in the order its first body comes. A set sorted by pointer
        // would change order from run to run.
        if (c && std::find(controllers.begin(), controllers.end(), c) == controllers.end()) controllers.push_back(c);
    }

    const eBroadphase* bp = ePhysics::Get()->GetBroadphase();
    h.Int(bp->GetPairs().GetSize());
    // Pairs are taken in the broadphase's own order, so the same pairs in another order give
    // another hash.
    for (auto it = bp->GetPairs().First(); it; ++it) {
        const eCollisionPair& p = *it;
        h.Int(bodyIndex(p.GetBodyA()));
        h.Int(bodyIndex(p.GetBodyB()));
        // Only whether there is a static model, since its address would differ between runs.
        h.Int(p.GetStaticModel() != nullptr);
        h.Int(p.GetSubShapeA());
        h.Int(p.GetSubShapeB());
        h.Int(p.GetFlags());
        h.Int(p.GetLastFrame());
        h.Vec(p.GetSeparatingAxis());
        for (const eContactAccumulator* a = p.GetFirstContactAccumulator(); a; a = a->next) {
            h.Float(a->impulse);
            h.Bytes(&a->feature, sizeof a->feature);
            h.Int(a->flags);
        }
        for (const eFrictionAccumulator* f = p.GetFirstFrictionAccumulator(); f; f = f->next) {
            for (float impulse : f->impulse) h.Float(impulse);
            h.Int(f->key);
            h.Int(f->flags);
        }
    }

    for (const eSimulatedController* c : controllers) {
        h.Int(c->GetFlags());
        h.Int(c->GetNumContacts());
        const eSimulatedContact* contact = c->GetFirstContact();
        // Stops at the count or at the end of the list, whichever comes first.
        for (int i = 0; contact && i < c->GetNumContacts(); ++i, contact = contact->next) {
            h.Vec(contact->position);
            h.Vec(contact->normal);
            h.Float(contact->approachSpeed);
            h.Float(contact->impulse);
            h.Int(geomIndex(contact->otherGeom));
            h.Int(contact->kind);
            h.Int(contact->previousKind);
            h.Int(contact->age);
            h.Int(contact->unseen);
            h.Int(contact->flags);
        }
        // The joints' frames, angles and warm-start impulses.
        const eDynamicModel* model = c->GetModel();
        for (int j = 0; model && j < model->GetNumJointStates(); ++j) {
            const eJointState* joint = model->GetJointState(j);
            if (!joint) continue;
            h.Frame(joint->GetFrameAInWorld());
            h.Frame(joint->GetFrameBInWorld());
            h.Int(joint->IsLocked());
            // The solver starts its next solve from these impulses, so a difference here can show
            // before the bodies' motion differs.
            for (int i = 0; i < joint->GetRowImpulses().GetSize(); ++i) h.Float(joint->GetRowImpulses()[i]);
            for (int i = 0; i < joint->GetValues().GetSize(); ++i) h.Float(joint->GetValues()[i]);
        }
    }

    const ePhysics* physics = ePhysics::Get();
    // The count goes in first and separates the queues: an event moved from one queue to the next
    // changes the hash. Hash before the queues are emptied, or only zero counts go in.
    auto events = [&](const eContactEvent* e, int n) {
        h.Int(n);
        for (int i = 0; i < n; ++i) {
            h.Int(geomIndex(e[i].geom));
            h.Int(geomIndex(e[i].otherGeom));
            h.Vec(e[i].position);
            h.Vec(e[i].normal);
            h.Float(e[i].value);
            h.Float(e[i].impulse);
            h.Float(e[i].load);
            h.Int(e[i].kind);
            h.Int(e[i].type);
            h.Int(e[i].flags);
        }
    };
    events(physics->GetContactEvents(), physics->GetNumContactEvents());
    events(physics->GetSleepingContactEvents(), physics->GetNumSleepingContactEvents());
    h.Int(physics->GetNumSleepEvents());
    for (int i = 0; i < physics->GetNumSleepEvents(); ++i) {
        h.Int(geomIndex(physics->GetSleepEvent(i).geom));
        h.Int(physics->GetSleepEvent(i).flags);
    }
    h.Int(physics->GetNumObliterateEvents());
    // This counter is global, so a run to be compared with another must start it from the same
    // number.
    h.Int(ePhysics::s_nPhysicsFrame);
    return h.value;
}

// The blocks grow from 40 to 2,560 bytes on the heap and from 48 to 3,072 in the physics pool, to
// shift allocations of many sizes. They are held until the run has ended.
std::vector<uint64_t> RunElsewhere(const std::function<std::vector<uint64_t>()>& run) {
    std::vector<std::unique_ptr<char[]>> spacers;
    std::vector<void*> physicsSpacers;
    for (int i = 1; i <= 64; ++i) {
        spacers.push_back(std::make_unique<char[]>(static_cast<size_t>(i) * 40));
        physicsSpacers.push_back(cMemPool::AllocFrom(&ePhysics::s_physicsPool, 48u * i, 16, "spacer", 0));
    }
    std::vector<uint64_t> hashes = run();
    // The pool's blocks have no owner to free them, unlike the heap's; a failed allocation is
    // skipped.
    for (void* p : physicsSpacers)
        if (p) cMemPool::FreeToOwner(p);
    return hashes;
}

void ExpectTheSameRunElsewhere(const std::vector<uint64_t>& first, const std::vector<const void*>& firstAddresses,
                               const std::function<std::vector<uint64_t>(std::vector<const void*>*)>& run) {
    std::vector<const void*> addresses;
    const std::vector<uint64_t> second = RunElsewhere([&] { return run(&addresses); });
    ASSERT_EQ(first.size(), second.size());
    // Stops at the first step that differs, since later steps build on that state. Hash i is taken
    // after step i + 1.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "after step " << i + 1;
    // If all the addresses were the same, equal hashes would not show that the results are
    // independent of them. One differing address is enough to pass.
    EXPECT_NE(firstAddresses, addresses);
}
