// libFuzzer target for the movement streams of the body controllers: byte 0 chooses
// the controller (modulo 5: rigid body, air vehicle, ground vehicle, simple ground
// vehicle, biped) and the stream (divided by 5, modulo 3: saved game, network update,
// network full state); the rest is read as that stream into an entity of the
// controller standing in the physics tests' scene beside a second one. Whatever the
// bytes: nothing reads outside the input, every body keeps a finite place, rotation
// and velocity and the controller a shape it has, through the read and a frame of
// the controller and the physics after it; and the entity's own stream, written and
// read by the other entity, leaves that one sound too, and the saved game's form puts
// it where the first is.
//
// Not part of the CMake build. scripts/fuzz-movement.sh [seconds] builds it with the
// physics tests' scene fixtures (GoogleTest fixtures, run outside a test here):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_movement.cpp <fixtures> <engine units> -lgtest
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, each controller's own streams are written there first.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cStream.h"
#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcGroundVehicleController.h"
#include "entity/gcRigidBodyController.h"
#include "entity/gcSimpleGroundVehicleController.h"
#include "entity/gcVehicleController.h"
#include "physics/eAirVehicleController.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "tests/entity/ControllerScene.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/physics/BipedScene.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/VehicleScene.h"

namespace {

enum Kind { kRigid, kAir, kGround, kSimple, kBiped, kKinds };
enum Form { kSaved, kNet, kNetFull, kForms };

template <class Base>
class Scene : public ctlscene::ControllerScene<Base> {
public:
    Scene() {
        this->SetUp();
        this->Floor();
    }
    ~Scene() override { this->TearDown(); }
    void TestBody() override {}
    using ctlscene::ControllerScene<Base>::At;
    using ctlscene::ControllerScene<Base>::Entities;
    using ctlscene::ControllerScene<Base>::Make;
    using ctlscene::ControllerScene<Base>::pool;
};

struct RigidScene : Scene<scenetest::SimulatedSceneTest> {
    RigidScene() {
        MakeMesh({Box("box", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 2);
        fixture::SimulatedConfigData config;
        config.name = "box";
        fixture::SimulatedTemplateData tmpl;
        tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
        tmpl.base.hitMask = 0x1;
        tmpl.base.contactReportMask = 0x1;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        c->m_nFlags = 0x1;
        Entities(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)}), c, 0xF0780);
    }
};

struct AirScene : Scene<scenetest::SimulatedSceneTest> {
    AirScene() {
        auto* c = static_cast<gcAirVehicleControllerTemplate*>(gcAirVehicleControllerTemplate::New(&pool, nullptr));
        Entities(AirVehicleTemplate(fixture::AirVehicleConfigData()), c, 0xF0781);
    }
};

struct GroundScene : Scene<vehicletest::VehicleSceneTest> {
    GroundScene() {
        auto* c =
            static_cast<gcGroundVehicleControllerTemplate*>(gcGroundVehicleControllerTemplate::New(&pool, nullptr));
        Entities(GroundVehicleTemplate(vehicletest::VehicleSpec()), c, 0xF0782);
    }
};

struct SimpleScene : Scene<scenetest::SimpleVehicleSceneTest> {
    SimpleScene() {
        auto* c = static_cast<gcSimpleGroundVehicleControllerTemplate*>(
            gcSimpleGroundVehicleControllerTemplate::New(&pool, nullptr));
        Entities(VehicleModelTemplate(VehicleTemplate({fixture::SimpleVehicleConfigData()})), c, 0xF0783);
    }
};

struct BipedScene : Scene<scenetest::BipedSceneTest> {
    BipedScene() {
        modeltest::Collider sphere{"biped", 0, -1};
        sphere.mass = 1.0f;
        sphere.invMass = 1.0f;
        sphere.linearAir = 1.0f;
        sphere.angularAir = 1.0f;
        sphere.containedRadius = 0.5f;
        MakeMesh({sphere}, {}, 1, 2);
        fixture::BipedConfigData config;
        config.base.name = "biped";
        fixture::BipedTemplateData tmpl;
        tmpl.base.base.configs = {fixture::BipedConfigRecord(config)};
        tmpl.base.base.hitMask = 0x1;
        tmpl.base.base.contactReportMask = 0x1;
        auto* c = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({fixture::BipedTemplateRecord(tmpl)}), c, 0xF0784);
    }
};

bool Finite(const mVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The simulated controller under the entity's primary controller.
eSimulatedController* Simulated(gcEntity* e, Kind kind) {
    gcEntityController* c = e->GetPrimaryController();
    if (!c) abort();
    switch (kind) {
        case kRigid: return static_cast<gcRigidBodyController*>(c)->GetSimulated();
        case kAir: return static_cast<gcAirVehicleController*>(c)->GetAirVehicle();
        case kGround: return static_cast<gcGroundVehicleController*>(c)->GetGroundVehicle();
        case kBiped: return static_cast<gcBipedController*>(c)->GetSimulatedBiped();
        default: return static_cast<gcSimpleGroundVehicleController*>(c)->GetSimpleGroundVehicle();
    }
}

void CheckSound(gcEntity* e, Kind kind) {
    eSimulatedController* sim = Simulated(e, kind);
    if (!sim) abort();
    const int shape = sim->GetCurrentShape();
    if (shape < 0 || shape > 7) abort();
    for (int i = 0; i < 64; ++i) {
        const eSimulatedState* s = sim->GetState(i);
        if (!s) break;
        const eRigidBodyState* b = s->body;
        if (!b) continue;
        const mOCS& f = b->GetLocalToWorld();
        if (!Finite(f.position) || !Finite(f.basis.X) || !Finite(f.basis.Y) || !Finite(f.basis.Z)) {
            fprintf(stderr, "body %d: position %g %g %g, X %g %g %g, Y %g %g %g\n", i, f.position.x, f.position.y,
                    f.position.z, f.basis.X.x, f.basis.X.y, f.basis.X.z, f.basis.Y.x, f.basis.Y.y, f.basis.Y.z);
            abort();
        }
        if (!Finite(b->GetLinearVelocity()) || !Finite(b->GetAngularVelocity())) abort();
    }
    if (!Finite(e->GetLocalToWorld().position)) abort();
}

std::vector<uint8_t> Write(gcEntity* e, Form form) {
    std::vector<uint8_t> bytes(2048);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    out.SetFullPrecision(form == kSaved);
    e->GetPrimaryController()->WriteMovement(out, form == kSaved, form != kSaved, form == kNetFull);
    if (out.IsOverflow()) abort();
    bytes.resize(out.NumBytesWritten());
    return bytes;
}

void Read(gcEntity* e, const uint8_t* data, size_t size, Form form) {
    cInStream in(data, static_cast<int>(size));
    in.SetFullPrecision(form == kSaved);
    e->GetPrimaryController()->ReadMovement(in, form == kSaved, form != kSaved, form == kNetFull);
}

template <class S>
void Run(Kind kind, Form form, const uint8_t* data, size_t size, const char* seeds) {
    S scene;
    gcEntity* a = scene.Make(S::At(0, 0, 3, 30.0f));
    gcEntity* b = scene.Make(S::At(4, 0, 3));
    if (seeds) {
        for (int f = 0; f < kForms; ++f) {
            std::vector<uint8_t> seed = Write(a, static_cast<Form>(f));
            seed.insert(seed.begin(), static_cast<uint8_t>(kind + kKinds * f));
            fuzzseed::Write(seeds, "seed-movement-" + std::to_string(kind) + "-" + std::to_string(f), seed);
        }
        return;
    }
    Read(a, data, size, form);
    CheckSound(a, kind);
    a->GetPrimaryController()->Move(10);
    scenetest::StepWorld(1.0f / 60.0f);
    CheckSound(a, kind);

    // Whatever a holds now travels to b whole.
    const std::vector<uint8_t> own = Write(a, form);
    Read(b, own.data(), own.size(), form);
    CheckSound(b, kind);
    if (form == kSaved) {
        const mVec3 d = Simulated(b, kind)->GetState(0)->body->GetLocalToWorld().position -
                        Simulated(a, kind)->GetState(0)->body->GetLocalToWorld().position;
        if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) > 0.01f) abort();
    }
}

void Dispatch(Kind kind, Form form, const uint8_t* data, size_t size, const char* seeds) {
    switch (kind) {
        case kRigid: Run<RigidScene>(kind, form, data, size, seeds); break;
        case kAir: Run<AirScene>(kind, form, data, size, seeds); break;
        case kGround: Run<GroundScene>(kind, form, data, size, seeds); break;
        case kBiped: Run<BipedScene>(kind, form, data, size, seeds); break;
        default: Run<SimpleScene>(kind, form, data, size, seeds); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR"))
        for (int k = 0; k < kKinds; ++k) Dispatch(static_cast<Kind>(k), kSaved, nullptr, 0, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Kind kind = static_cast<Kind>(data[0] % kKinds);
    const Form form = static_cast<Form>(data[0] / kKinds % kForms);
    Dispatch(kind, form, data + 1, size - 1, nullptr);
    return 0;
}
