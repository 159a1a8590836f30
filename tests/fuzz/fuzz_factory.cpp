// libFuzzer target for factories: the input is cut in two (a 16-bit length first)
// and written to a disc folder as a factory's own file and as the file of one
// external object (a thing and a renderer read the same bytes); the factory is
// loaded (references found, loaded inline or from their files, or left as
// placeholders, in memory blocks of the sizes the data asks), cleaned twice and
// deleted. Besides its own thing types the factory keeps geom templates (static
// and dynamic, in every block version, and dynamic model templates with their
// look-at, IK and controller templates, rigid-body templates and configs among them), skins, and the renderer's data (renderers with
// their surfaces, buffers and entries, render passes, material types, materials,
// light sets) and textures (texture maps with their images in a video pool,
// cube maps, frame-buffer and instance textures), rooms, room sets and portals
// (a set loaded from its own file with the rooms and portals it names), fonts,
// font styles and sprites (simple sprites and grids), and occlusion meshes inside
// an object's block, as models hold them, dynamic and static meshes with their
// geometry in the video pool, baked-lighting managers, animation clips (sampled
// at a few times once loaded), blend-node configurations, transition tables (their
// lookups and names walked), clip configurations with IK intervals inside an
// object's block, animations with blend nodes, events and IK intervals (evaluated
// at a few phases and steps once loaded), dynamic-fluid, geom trail and geom
// curve templates (inline, or from their own file), particle system templates with
// modifiers of every kind (their data and colour curves inline or from their own
// files; systems of each are updated once loaded), procedural textures and camera effects with their layers,
// paths and points, skies, environments, environment maps and lighting managers
// holding a light-probe tree, string tables (from the text language's folder;
// every string looked up, named and formatted as a pattern), and state machines of
// the current and the old forms (every state's lookups run), viewport records inside
// an object's block (version 1 only), and joints of every
// kind inside a dynamic mesh (each measures two bodies and adds its rows, locked
// and unlocked), and entities with their templates (configs, controller templates
// and value sets inside), triggers and timers, and entity attacks. Whatever the bytes, loading must end, rings and the handle
// table must stay whole, and every byte must go back to the pool.
//
// Not part of the CMake build. scripts/fuzz-factory.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_factory.cpp tests/support/TestGeoms.cpp
//           <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "core/cHandle.h"
#include "core/cLanguage.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "render/eEnvironment.h"
#include "render/eFont.h"
#include "render/eFontStyle.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eOcclusionMesh.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererLightSet.h"
#include "render/eSky.h"
#include "render/eSprite.h"
#include "render/eTexture.h"
#include "platform/eVideo.h"
#include "collision/eSkin.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationClipConfig.h"
#include "scene/eAnimationIkInterval.h"
#include "scene/eAnimationTransitionTable.h"
#include "scene/eCameraEffect.h"
#include "scene/eDynamicFluidTemplate.h"
#include "effects/eGeomCurve.h"
#include "effects/eGeomTrail.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/eGraphObject.h"
#include "tools/lib/ParticleWriter.h"
#include "tools/lib/RibbonWriter.h"
#include "scene/eDynamicMesh.h"
#include "physics/eBallSocketJoint.h"
#include "physics/eConstraintSolver.h"
#include "physics/eFixedJoint.h"
#include "physics/eHingeJoint.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "physics/ePhysics.h"
#include "tests/support/FixedMassController.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eStaticMesh.h"
#include "navigation/ePath.h"
#include "navigation/ePoint.h"
#include "scene/ePortal.h"
#include "script/gcStateMachine.h"
#include "script/gcStringTable.h"
#include "script/gcStringValue.h"
#include "script/gcValNumber.h"
#include "ui/gcViewport.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/AnimationOwner.h"
#include "tests/support/ContainerWriter.h"
#include "tests/support/PathData.h"
#include "tests/support/RoomData.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/EnvironmentWriter.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/SimpleVehicleWriter.h"
#include "tools/lib/RenderWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/StateMachineWriter.h"
#include "tools/lib/NamedSetWriter.h"
#include "tools/lib/UIPropertyWriter.h"
#include "tools/lib/UIWriter.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "tools/lib/TextureWriter.h"
#include "tools/lib/VehicleWriter.h"

namespace {

constexpr unsigned int kThingId = 0xF0230001u;
constexpr unsigned int kPartId = 0xF0230002u;
constexpr unsigned int kThingGroupId = 0xF0230011u;
constexpr unsigned int kPartGroupId = 0xF0230012u;
constexpr unsigned int kOccluderId = 0xF0230003u;
constexpr unsigned int kOccluderGroupId = 0xF0230013u;
constexpr unsigned int kModelOwnerId = 0xF0230004u;
constexpr unsigned int kModelOwnerGroupId = 0xF0230014u;
constexpr unsigned int kViewportHolderId = 0xF0230005u;
constexpr unsigned int kViewportHolderGroupId = 0xF0230015u;
constexpr unsigned int kSetId = 0xF0230021u;
const cGUID kSetGUID(0x5E7, 1);
const cGUID kThingGUID(1, 2);
const cGUID kRendererGUID(0x6E1, 1);
const cGUID kTextureGUID(0x6E2, 1);
const cGUID kRoomSetGUID(0x6E3, 1);
const cGUID kRoomGUID(0x6E3, 2);
const cGUID kPortalGUID(0x6E3, 3);
const cGUID kFontGUID(0x6E6, 1);
const cGUID kSpriteGUID(0x6E7, 1);
const cGUID kMaterialGUID(0x6E8, 1);
const cGUID kDynamicMeshGUID(0x6E9, 1);
const cGUID kStaticMeshGUID(0x6E9, 2);
const cGUID kJointMeshGUID(0x7F0, 1);
const cGUID kLightingGUID(0x6EA, 1);
const cGUID kClipGUID(0x6F0, 1);
const cGUID kBlendConfigGUID(0x6F1, 1);
const cGUID kTransitionTableGUID(0x6F2, 1);
const cGUID kAnimationOwnerGUID(0x6F3, 1);
const cGUID kAnimationGUID(0x750, 1);
const cGUID kFluidGUID(0x720, 1);
const cGUID kTrailGUID(0x790, 1);
const cGUID kCurveGUID(0x791, 1);
const cGUID kParticleGUID(0x7A0, 1);
const cGUID kDataCurveGUID(0x7A1, 1);
const cGUID kColorCurveGUID(0x7A1, 2);
const cGUID kProceduralGUID(0x710, 1);
const cGUID kCameraEffectGUID(0x711, 1);
const cGUID kPathGUID(0x740, 1);
const cGUID kPointGUID(0x741, 1);
const cGUID kModelTemplateGUID(0x700, 1);
const cGUID kRigidBodyTemplateGUID(0x7E0, 1);
const cGUID kBipedTemplateGUID(0x800, 1);
const cGUID kVehicleTemplateGUID(0x810, 1);
const cGUID kSimpleVehicleTemplateGUID(0x820, 1);
const cGUID kSkinGUID(0x700, 2);
const cGUID kSkyGUID(0x770, 1);
const cGUID kEnvironmentGUID(0x771, 1);
const cGUID kEnvironmentMapGUID(0x772, 1);
const cGUID kProbeLightingGUID(0x773, 1);
const cGUID kModelOwnerGUID(0x760, 1);
const cGUID kStringTableGUID(0x7B0, 1);
const cGUID kMachineGUID(0x7C0, 1);
const cGUID kAttackGUID(0x7C1, 1);
const cGUID kUITemplateGUID(0x7C5, 1);
const cGUID kUIAnimationGUID(0x7C6, 1);
const cGUID kBaseMachineGUID(0x7C0, 2);

int s_live = 0;

class tThing : public cObject {
    cDECLARE_TYPE(tThing)
    explicit tThing(cBase* owner) : cObject(owner) { ++s_live; }
    ~tThing() override { --s_live; }
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
            block.Skip();
            return false;
        }
        link.Read(block);
        other.Read(block);
        block.Read(value);
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase* source) override {
        if (const tThing* t = dcast<const tThing*>(source)) *this = *t;
    }
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override {
        cObject::VisitReferences(mask, from, callback, user, options);
        cVisitReference(link, mask, this, callback, user, options);
        cVisitReference(other, mask, this, callback, user, options);
    }
    cHandleT<tThing> link;
    cHandle other;
    int value = 0;
};

class tPart : public tThing {
    cDECLARE_TYPE(tPart)
    explicit tPart(cBase* owner) : tThing(owner) {}
};

class tThingGroup : public cGroupT<tThing> {
    cDECLARE_TYPE(tThingGroup)
    explicit tThingGroup(cBase* owner) : cGroupT<tThing>(owner) {}
};
class tPartGroup : public cGroupT<tPart> {
    cDECLARE_TYPE(tPartGroup)
    explicit tPartGroup(cBase* owner) : cGroupT<tPart>(owner) {}
};

class tSet : public cFactory {
    cDECLARE_TYPE(tSet)
    explicit tSet(cBase* owner) : cFactory(owner) {}
    ~tSet() override { DeleteGroups(); }
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cFactory::Read(file, pool)) {
            block.Skip();
            return false;
        }
        root.Read(block);
        ReadGroups(block, pool);
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase*) override {}
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override {
        cFactory::VisitReferences(mask, from, callback, user, options);
        cVisitReference(root, mask, this, callback, user, options);
    }
    cHandle root;
};

// An object holding an occlusion mesh in its block.
class tOccluder : public cObject {
    cDECLARE_TYPE(tOccluder)
    explicit tOccluder(cBase* owner) : cObject(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
            block.Skip();
            return false;
        }
        mesh.Read(block);
        if (block.IsDamaged()) return false;
        // What reads is usable: every index within the vertex list.
        for (int i = 0; i < mesh.indices.GetSize(); ++i)
            if (mesh.indices[i] >= mesh.vertices.GetSize()) abort();
        return true;
    }
    void AssignCopy(const cBase* source) override {
        if (const tOccluder* o = dcast<const tOccluder*>(source)) mesh = o->mesh;
    }
    eOcclusionMesh mesh;
};

class tOccluderGroup : public cGroupT<tOccluder> {
    cDECLARE_TYPE(tOccluderGroup)
    explicit tOccluderGroup(cBase* owner) : cGroupT<tOccluder>(owner) {}
};

// An object holding a viewport's record in its block, as the saved interface holds it.
class tViewportHolder : public cObject {
    cDECLARE_TYPE(tViewportHolder)
    explicit tViewportHolder(cBase* owner) : cObject(owner) {}
    ~tViewportHolder() override { delete viewport; }
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
            block.Skip();
            return false;
        }
        block.ReadBase(pool, this, viewport);
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase*) override {}
    gcViewport* viewport = nullptr;
};

class tViewportHolderGroup : public cGroupT<tViewportHolder> {
    cDECLARE_TYPE(tViewportHolderGroup)
    explicit tViewportHolderGroup(cBase* owner) : cGroupT<tViewportHolder>(owner) {}
};

// An object holding a dynamic model block and the template the model is shown with.
class tModelOwner : public cObject {
    cDECLARE_TYPE(tModelOwner)
    explicit tModelOwner(cBase* owner) : cObject(owner), model(this) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
            block.Skip();
            return false;
        }
        tmpl.Read(block);
        model.Read(block);
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase*) override {}
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override {
        cObject::VisitReferences(mask, from, callback, user, options);
        cVisitReference(tmpl, mask, this, callback, user, options);
    }
    cHandleT<eDynamicModelTemplate> tmpl;
    cBasePtrT<eDynamicModel> model;
};

class tModelOwnerGroup : public cGroupT<tModelOwner> {
    cDECLARE_TYPE(tModelOwnerGroup)
    explicit tModelOwnerGroup(cBase* owner) : cGroupT<tModelOwner>(owner) {}
};

// tPart derives from tThing but is internal: its own flags are 0, the parent's kept.
cDEFINE_TYPE(tThing, cObject, kThingId, "Thing", "Things", "thg", 4, cType::kExternal);
cDEFINE_TYPE(tPart, tThing, kPartId, "Part", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tThingGroup, cGroup, kThingGroupId, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tThing::Type()));
cDEFINE_TYPE(tPartGroup, cGroup, kPartGroupId, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(tPart::Type()));
cDEFINE_TYPE(tSet, cFactory, kSetId, "Set", "Sets", "set", 4, cType::kExternal);
cDEFINE_TYPE(tOccluder, cObject, kOccluderId, "Occluder", "Occluders", "occ", 16, cType::kExternal);
cDEFINE_TYPE(tOccluderGroup, cGroup, kOccluderGroupId, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tOccluder::Type()));
cDEFINE_TYPE(tViewportHolder, cObject, kViewportHolderId, "Viewport Holder", "ViewportHolders", "vph", 16,
             cType::kExternal);
cDEFINE_TYPE(tViewportHolderGroup, cGroup, kViewportHolderGroupId, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tViewportHolder::Type()));
cDEFINE_TYPE(tModelOwner, cObject, kModelOwnerId, "Model Owner", "ModelOwners", "mdo", 4, cType::kExternal);
cDEFINE_TYPE(tModelOwnerGroup, cGroup, kModelOwnerGroupId, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tModelOwner::Type()));

int AddGroups(const cType** out) {
    // The part group first: it manages the derived type, so parts find it.
    out[0] = tPartGroup::Type();
    out[1] = tThingGroup::Type();
    out[2] = eGeomTemplateGroup::Type();
    out[3] = eRendererGroup::Type();
    out[4] = eRenderPassGroup::Type();
    out[5] = eMaterialTypeGroup::Type();
    out[6] = eMaterialGroup::Type();
    out[7] = eRendererLightSetGroup::Type();
    out[8] = eTextureGroup::Type();
    out[9] = ePortalGroup::Type();
    out[10] = eRoomGroup::Type();
    out[11] = eRoomSetGroup::Type();
    out[12] = eFontGroup::Type();
    out[13] = eFontStyleGroup::Type();
    out[14] = eSpriteGroup::Type();
    out[15] = tOccluderGroup::Type();
    out[16] = eMaterialTemplateGroup::Type();
    out[17] = eMaterialLayerGroup::Type();
    out[18] = eMaterialSetGroup::Type();
    out[19] = eMeshGroup::Type();
    out[20] = eMeshInstanceDataManagerGroup::Type();
    out[21] = eAnimationClipGroup::Type();
    out[22] = eAnimationBlendNodeConfigGroup::Type();
    out[23] = eAnimationTransitionTableGroup::Type();
    out[24] = tAnimationOwnerGroup::Type();
    out[25] = eCameraEffectGroup::Type();
    out[26] = ePathGroup::Type();
    out[27] = ePointGroup::Type();
    out[28] = eSkinGroup::Type();
    out[29] = eSkyGroup::Type();
    out[30] = eEnvironmentGroup::Type();
    out[31] = eEnvironmentMapGroup::Type();
    out[32] = eAnimationGroup::Type();
    out[33] = tModelOwnerGroup::Type();
    out[34] = eGraphObjectGroup::Type();
    out[35] = gcStringTableGroup::Type();
    out[36] = gcStateMachineGroup::Type();
    // Entities inside the factory's file, their templates from files of their own.
    out[37] = gcEntityGroup::Type();
    out[38] = gcEntityTemplateGroup::Type();
    out[39] = tViewportHolderGroup::Type();
    out[40] = gcUITemplateGroup::Type();
    // Triggers and timers inside the factory's file, with their events and volume.
    out[41] = gcTriggerGroup::Type();
    out[42] = gcTimerGroup::Type();
    // Entity attacks with their helpers, hit event and surface selector.
    out[43] = gcEntityAttackGroup::Type();
    // Interface animations from files of their own.
    out[44] = gcUIAnimationGroup::Type();
    return 45;
}

void CheckOccluder(const eOcclusionMesh* mesh) {
    for (int i = 0; mesh && i < mesh->indices.GetSize(); ++i)
        if (mesh->indices[i] >= mesh->vertices.GetSize()) abort();
}

// A mesh that read keeps its occluders' indices in their vertex lists and the nodes
// they follow in its skeleton.
void CheckMesh(const cObject* o) {
    if (const eDynamicMesh* m = dcast<const eDynamicMesh*>(o)) {
        for (int s = 0; s < m->GetNumOccluderStates(); ++s)
            for (int i = 0; i < m->GetNumOccluders(s); ++i) {
                const int node = m->GetFirstOccluderNode() + i;
                if (node < 0 || node >= m->GetNumNodes()) abort();
                CheckOccluder(m->GetOccluder(s, i));
            }
    } else if (const eStaticMesh* m = dcast<const eStaticMesh*>(o)) {
        CheckOccluder(m->GetOccluder());
    }
}

// Every object of every group is registered, owned by its group and linked both ways.
void Check(const cFactory* set) {
    for (int i = 0; i < set->GetNumGroups(); ++i) {
        const cGroup* g = set->GetGroup(i);
        if (!g) continue;
        int n = 0;
        for (cObject* o = g->GetFirst(); o; o = g->GetNext(o)) {
            if (++n > cManager::kMaxObjects) abort();
            if (o->GetOwner() != g || cHandle(o).Get() != o) abort();
            if (cManager::Find(o->GetType(), o->GetGUID()) == nullptr && o->GetGUID().IsValid()) abort();
            CheckMesh(o);
        }
    }
}

std::string s_disc;

using fixture::DataFileWriter;

void Ref(DataFileWriter& w, uint32_t type, const cGUID& guid, uint32_t size, bool now, bool packed) {
    w.S16(0).S16(2).U32(type).U32(guid.a).U32(guid.b).U32(size);
    if (!packed) w.Name("Ref");
    w.U8(now ? 1 : 0);
}

void Thing(DataFileWriter& w, const char* name, bool packed, int depth) {
    w.Begin(1).Begin(2).Begin(1).Name(name).End().U16(0x40).End();
    if (depth > 0) {
        Ref(w, kThingId, cGUID(9, static_cast<uint32_t>(depth)), 512, true, packed);
        if (packed) Thing(w, "Inline", packed, depth - 1);
    } else {
        w.S16(-1).S16(2).U32(0);
    }
    Ref(w, kThingId, kThingGUID, 0, true, packed);
    w.S32(depth).End();
}

// An occluder object: a square's strip, vertex and index lists and bounds.
void Occluder(DataFileWriter& w) {
    w.Begin(1).Begin(2).Begin(1).Name("Occluder").End().U16(0).End();
    fixture::WriteOccluder(w, fixture::SquareOccluder(1.0f));
    w.End();
}

// A viewport holder: the object part, then a viewport's owned record of version 1.
void ViewportHolder(DataFileWriter& w) {
    w.Begin(1).Begin(2).Begin(1).Name("Viewport Holder").End().U16(0).End();
    w.Object(gcViewport::Type()->GetTypeId()).Begin(1).End();
    w.End();
}

// Rigid-body controller templates of the current form and an old one (an inner
// block), with configs of the oldest and the newest versions.
std::vector<fixture::RecordWriter> RigidBodyTemplates() {
    fixture::SimulatedTemplateData current;
    current.base.configs = {fixture::SimulatedConfigRecord({12, "Root", 0x1F, 0xF, 0.5f}),
                            fixture::SimulatedConfigRecord({9, "Crouch", 0x3, 0, 1.0f})};
    current.wakeUpThreshold = 0.5f;
    fixture::SimulatedTemplateData old = current;
    old.version = 5;
    old.gravityScale = 2.0f;
    return {fixture::SimulatedTemplateRecord(current), fixture::SimulatedTemplateRecord(old)};
}

// A dynamic model template of the dynamic mesh and the skin, with a look-at, an IK,
// a keyframed and rigid-body controller templates, a kind without a factory, and a
// default.
void ModelTemplate(DataFileWriter& w, uint32_t version) {
    fixture::DynamicModelTemplateData d;
    d.version = version;
    d.mesh = {kDynamicMeshGUID.a, kDynamicMeshGUID.b};
    d.skins = {{kSkinGUID.a, kSkinGUID.b}};
    d.lookAts = {fixture::LookAtTemplateRecord(fixture::LookAtTemplateData())};
    fixture::PhysicsTemplateData keyframed;
    keyframed.configs = {fixture::KeyframedConfigRecord("Root")};
    d.physics = RigidBodyTemplates();
    d.physics.insert(d.physics.begin(), fixture::KeyframedTemplateRecord(keyframed));
    d.physics.push_back(fixture::OpaqueRecord(3857041822u));
    d.defaultController = fixture::KeyframedTemplateRecord(keyframed);
    d.ik = {fixture::IkTemplateRecord(fixture::IkTemplateData())};
    fixture::WriteDynamicModelTemplate(w, d);
}

// A model template of the mesh whose controllers are the records, with the keyframed
// default.
void ControllersModelTemplate(DataFileWriter& w, std::vector<fixture::RecordWriter> controllers) {
    fixture::DynamicModelTemplateData d;
    d.mesh = {kDynamicMeshGUID.a, kDynamicMeshGUID.b};
    d.physics = std::move(controllers);
    fixture::PhysicsTemplateData keyframed;
    d.defaultController = fixture::KeyframedTemplateRecord(keyframed);
    fixture::WriteDynamicModelTemplate(w, d);
}

// A second model template of the mesh whose only controllers are rigid-body ones.
void RigidBodyModelTemplate(DataFileWriter& w) { ControllersModelTemplate(w, RigidBodyTemplates()); }

// Biped controller templates of both versions holding configs of every version: the
// newest with every cast and clamp flag, the older ones deriving the power limit.
std::vector<fixture::RecordWriter> BipedTemplates() {
    fixture::BipedTemplateData current, old;
    old.version = 1;
    old.base.version = 5;
    for (uint32_t version = 1; version <= 7; ++version) {
        fixture::BipedConfigData c;
        c.version = version;
        c.base = {12, version & 1 ? "Walk" : "Crouch", 0x1, 0x3, 1.0f};
        c.flags = version == 7 ? 0xFFFu : (version & 1 ? 0x105u : 0x4Au);
        c.castDistance = 0.5f;
        c.clampDistance = 0.3f;
        c.castRadius = 0.25f;
        (version >= 4 ? current : old).base.base.configs.push_back(fixture::BipedConfigRecord(c));
    }
    current.wallWalkMask = 0x6;
    return {fixture::BipedTemplateRecord(current), fixture::BipedTemplateRecord(old)};
}

// A model template of the mesh whose controllers are bipeds.
void BipedModelTemplate(DataFileWriter& w) { ControllersModelTemplate(w, BipedTemplates()); }

// A model template of the mesh whose controllers are vehicles: air vehicle configs
// of the oldest and newest versions, ground vehicle configs of an old and the
// newest version with support configs of every version.
void VehicleModelTemplate(DataFileWriter& w) {
    fixture::DynamicModelTemplateData d;
    d.mesh = {kDynamicMeshGUID.a, kDynamicMeshGUID.b};
    fixture::VehicleTemplateData air;
    fixture::AirVehicleConfigData oldAir;
    oldAir.version = 1;
    oldAir.simulated.name = "Root";
    fixture::AirVehicleConfigData newAir = oldAir;
    newAir.version = 6;
    air.simulated.base.configs = {fixture::AirVehicleConfigRecord(newAir), fixture::AirVehicleConfigRecord(oldAir)};
    fixture::VehicleTemplateData ground;
    fixture::GroundVehicleConfigData newGround;
    newGround.simulated.name = "Root";
    newGround.chassisName = "Root";
    for (uint32_t version = 2; version <= 6; ++version) {
        fixture::GroundVehicleSupportData s;
        s.version = version;
        s.supportNode = "n" + std::to_string(version - 1);
        s.suspensionNode = "n1";
        s.wheelNode = "n2";
        s.flags = version == 6 ? 0x7Fu : 0x29u;
        s.driveGroup = version;
        newGround.supports.push_back(s);
    }
    fixture::GroundVehicleConfigData oldGround = newGround;
    oldGround.version = 2;
    ground.simulated.base.configs = {fixture::GroundVehicleConfigRecord(newGround),
                                     fixture::GroundVehicleConfigRecord(oldGround)};
    d.physics = {fixture::AirVehicleTemplateRecord(air), fixture::GroundVehicleTemplateRecord(ground)};
    fixture::PhysicsTemplateData keyframed;
    d.defaultController = fixture::KeyframedTemplateRecord(keyframed);
    fixture::WriteDynamicModelTemplate(w, d);
}

// A model template of the mesh whose controllers are simple ground vehicles: a
// template of the current form (config version 10 with wheels, and a single-support
// one of version 7) and the oldest (template 1, config 1 of base config 1).
void SimpleVehicleModelTemplate(DataFileWriter& w) {
    fixture::SimpleVehicleConfigData current;
    current.simulated.name = "Root";
    current.chassis = "Root";
    current.wheels = {{1, "Root", 0.3f}, {1, "Missing", 0.25f}};
    fixture::SimpleVehicleConfigData single = current;
    single.version = 7;
    single.singleSupport = true;
    fixture::SimpleVehicleTemplateData newest;
    newest.simulated.base.configs = {fixture::SimpleVehicleConfigRecord(current),
                                     fixture::SimpleVehicleConfigRecord(single)};
    newest.driveMask = 0x1;
    newest.clampMask = 0x2;
    fixture::SimpleVehicleConfigData oldest = current;
    oldest.version = 1;
    oldest.baseVersion = 1;
    fixture::SimpleVehicleTemplateData old;
    old.version = 1;
    old.simulated.base.configs = {fixture::SimpleVehicleConfigRecord(oldest)};
    fixture::DynamicModelTemplateData d;
    d.mesh = {kDynamicMeshGUID.a, kDynamicMeshGUID.b};
    d.physics = {fixture::SimpleVehicleTemplateRecord(newest), fixture::SimpleVehicleTemplateRecord(old)};
    fixture::PhysicsTemplateData keyframed;
    d.defaultController = fixture::KeyframedTemplateRecord(keyframed);
    fixture::WriteDynamicModelTemplate(w, d);
}

// A dynamic geom template (block version 2 with its dropped float, or 3) around
// the geom-template block (version 1, or 2 with the visibility mask).
void GeomTemplate(DataFileWriter& w, const char* name, uint32_t version, uint32_t templateVersion) {
    w.Begin(version).Begin(templateVersion).Begin(2).Begin(1).Name(name).End().U16(0).End();
    if (templateVersion >= 2) w.U32(0x00FF00FF);
    w.End();
    if (version == 2) w.F32(1.5f);
    w.End();
}

// A dynamic-fluid template around a dynamic geom template: width, length, height,
// density and drag.
void FluidTemplate(DataFileWriter& w) {
    w.Begin(1);
    GeomTemplate(w, "Water", 3, 2);
    for (float f : {6.f, 8.f, 2.f, 1.2f, 0.5f}) w.F32(f);
    w.End();
}

std::vector<uint8_t> File(bool packed, uint32_t type, const cGUID& guid, const std::function<void(DataFileWriter&)>& body) {
    DataFileWriter w(packed ? fixture::kPackedDataMagic : fixture::kDataMagic);
    w.Begin(1);
    size_t at = 0;
    w.Begin(2, &at).S32(static_cast<int32_t>(at + 12)).U32(0).U32(guid.a).U32(guid.b).Name("File").U32(type).U32(0).U32(0).End();
    body(w);
    w.End();
    return w.Finish();
}

// A renderer with a surface, a buffer, a bin, a quad and a custom operation, naming
// a light set.
std::vector<uint8_t> RendererFile() {
    render::RendererDesc r;
    render::SurfaceDesc surface;
    surface.kind = 2;
    surface.slot = 3;
    surface.key = 5;
    render::BufferDesc buffer;
    buffer.depthKey = 5;
    buffer.key = 1;
    render::BinDesc bin;
    bin.entry.output = 1;
    bin.materialType = {render::kMaterialTypeTypeId, 0x6E1, 2, true};
    bin.pass = {render::kRenderPassTypeId, 0x6E1, 3, true};
    bin.replaceTextures = true;
    bin.switches = {true, false, true};
    r.surfaces = {render::SurfaceRecord(surface)};
    r.buffers = {render::BufferRecord(buffer)};
    r.entries = {render::BinRecord(bin), render::QuadRecord(render::QuadDesc()),
                 render::CustomOpRecord(render::CustomOpDesc())};
    r.lightSet = {render::kRendererLightSetTypeId, 0x6E1, 4, true};
    return fixture::ObjectFileBytes(false, render::kRendererTypeId, kRendererGUID.a, kRendererGUID.b, "Renderer", 0,
                                    [&](DataFileWriter& w) { render::WriteRenderer(w, r); });
}

// A 16x16 texture map of two compressed images with their level chains.
std::vector<uint8_t> TextureMapFile() {
    render::TextureMapDesc t;
    t.texture.name = "Rock";
    t.format = 1;
    t.width = t.height = 16;
    t.levels = 5;
    t.levelNamesInUse = true;
    t.levelNames = {"RockA"};
    t.image.assign(2 * 256, 0x5A);
    return fixture::ObjectFileBytes(false, render::kTextureMapTypeId, kTextureGUID.a, kTextureGUID.b, "Rock", 0,
                                    [&](DataFileWriter& w) { render::WriteTextureMap(w, t); });
}

// A room set of one room behind one portal; the room and the portal are loaded
// from their own files.
std::vector<uint8_t> RoomSetFile() {
    fixture::RoomSetDesc s;
    s.nodes = {{0, 1, {0, 0, 0, 1, 1, 1}}};
    s.rooms = {fixture::MakeRoomRef(fixture::kRoomTypeId, kRoomGUID, 1024, "Room", true)};
    s.portals = {fixture::MakeRoomRef(fixture::kPortalTypeId, kPortalGUID, 512, "Portal", true)};
    return fixture::ObjectFileBytes(false, fixture::kRoomSetTypeId, kRoomSetGUID.a, kRoomSetGUID.b, "Set", 0,
                                    [&](DataFileWriter& w) { fixture::WriteRoomSet(w, s); });
}

// The room the set names: behind the portal, with a fluid.
std::vector<uint8_t> RoomFile() {
    fixture::RoomDesc r;
    r.portals = {fixture::MakeRoomRef(fixture::kPortalTypeId, kPortalGUID, 512, "Portal", true)};
    r.table = {{1}};
    r.reverse = {1};
    r.fluids = {0.5f};
    return fixture::ObjectFileBytes(false, fixture::kRoomTypeId, kRoomGUID.a, kRoomGUID.b, "Room", 0,
                                    [&](DataFileWriter& w) { fixture::WriteRoom(w, r); });
}

// A font of two pages naming a text file, its glyphs with a fallback.
std::vector<uint8_t> FontFile() {
    render::FontDesc f;
    f.pages = {{render::kMaterialTypeId, 0x6E5, 1, true}, {}};
    f.glyphs = {{'*', 0, 0, 8, 8, 0, 0, 9, 0, 0}, {'A', 8, 0, 8, 8, -1, 1, 9, 1, 1}};
    f.extraBytes = {1, 2};
    f.textFiles = {"Menu"};
    return fixture::ObjectFileBytes(false, render::kFontTypeId, kFontGUID.a, kFontGUID.b, "Font", 0,
                                    [&](DataFileWriter& w) { render::WriteFont(w, f); });
}

// A 3 x 3 border grid whose pieces name the sprite's own file.
std::vector<uint8_t> SpriteGridFile() {
    render::SpriteGridDesc g;
    g.rows = g.columns = 3;
    g.flags = 1;
    for (int i = 0; i < 9; ++i) g.pieces.push_back({render::kSpriteSimpleTypeId, kSpriteGUID.a, kSpriteGUID.b, true});
    return fixture::ObjectFileBytes(false, render::kSpriteGridTypeId, kSpriteGUID.a, kSpriteGUID.b, "Grid", 0,
                                    [&](DataFileWriter& w) { render::WriteSpriteGrid(w, g); });
}

// A material with a template (inline in the same file's references), a layer, a
// property of each reference kind, its own render state and a platform record.
std::vector<uint8_t> MaterialFile() {
    render::MaterialDesc m;
    m.name = "Stone";
    m.materialTemplate = {render::kMaterialTemplateTypeId, 0x6E8, 2, false};
    m.layer = {render::kMaterialLayerTypeId, 0x6E8, 3, false};
    render::PropertyDesc vec;
    vec.version = 2;
    vec.floats = {0.5f, 0.0f, 1.0f};
    render::PropertyDesc texture;
    texture.type = render::kPropertyTextureTypeId;
    texture.ref = {render::kTextureMapTypeId, kTextureGUID.a, kTextureGUID.b, false};
    render::PropertyDesc gen;
    gen.type = render::kPropertyTexGenTypeId;
    gen.gen = render::TexGenRecord(render::TexGenDesc());
    m.properties = {render::PropertyRecord(vec), render::PropertyRecord(texture), render::PropertyRecord(gen)};
    render::RenderStateDesc state;
    state.overrides = 0x21;
    m.state = render::RenderStateRecord(state);
    m.stages[0].texture = texture.ref;
    m.stages[1].gen = render::TexGenRecord(render::TexGenDesc());
    return fixture::ObjectFileBytes(false, render::kMaterialTypeId, kMaterialGUID.a, kMaterialGUID.b, "Stone", 0,
                                    [&](DataFileWriter& w) { render::WriteMaterial(w, m); });
}

// A dynamic mesh of two nodes and a bone, with one rigid and one skinned list, and
// an occluder on the second node in its one state.
std::vector<uint8_t> DynamicMeshFile() {
    fixture::DynamicMeshData m;
    m.nodes = {{-1, fixture::IdentityFrame(), "Root"}, {0, fixture::IdentityFrame(0, 1, 0), "Arm"}};
    m.occluders = 1;
    m.occluderMeshes = {{fixture::SquareOccluder(1.0f)}};
    m.firstOccluderNode = 1;
    m.nodeOrder = {0, 1};
    m.bones = {fixture::IdentityFrame()};
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.texCoords = {0, 0, 1, 0, 0, 1};
    m.objectColours = {1, 2, 3};
    m.skinVertices = {fixture::RunStart(0, 0, 0, 0, 3), {}, {}};
    m.skinColours = {4, 5, 6};
    fixture::ObjectListData rigid;
    rigid.lists = {fixture::TriangleList({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, false)};
    fixture::SkinListData skin;
    skin.influenceCounts[0] = 3;
    skin.lists = {fixture::TriangleList({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, true)};
    fixture::DynamicStateData state;
    state.objects = {{rigid}};
    state.skins = {{skin}};
    m.states = {state};
    return fixture::ObjectFileBytes(false, eDynamicMesh::Type()->GetTypeId(), kDynamicMeshGUID.a, kDynamicMeshGUID.b,
                                    "Mesh", 0, [&](DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); });
}

// A dynamic mesh of two nodes holding joints of every kind in every block version.
std::vector<uint8_t> JointMeshFile() {
    fixture::DynamicMeshData m;
    m.nodes = {{-1, fixture::IdentityFrame(), "Root"}, {0, fixture::IdentityFrame(0, 1, 0), "Arm"}};
    m.nodeOrder = {0, 1};
    m.states.resize(1);
    fixture::JointData j;
    j.name = "Joint";
    j.nodeA = 0;
    j.nodeB = 1;
    j.frameB = fixture::IdentityFrame(0, -1, 0);
    j.flags = 0x7;
    fixture::JointLimitsData l;
    l.friction = 0.1f;
    l.softUpper[0] = l.softUpper[2] = 30;
    for (uint32_t version = 1; version <= 4; ++version) {
        m.joints.push_back([=](DataFileWriter& w) {
            fixture::WriteHingeJointBlock(w.Object(eHingeJoint::Type()->GetTypeId()), j, l, version);
        });
        m.joints.push_back([=](DataFileWriter& w) {
            fixture::WriteBallSocketJointBlock(w.Object(eBallSocketJoint::Type()->GetTypeId()), j, l, version);
        });
    }
    m.joints.push_back(
        [=](DataFileWriter& w) { fixture::WriteFixedJointBlock(w.Object(eFixedJoint::Type()->GetTypeId()), j); });
    return fixture::ObjectFileBytes(false, eDynamicMesh::Type()->GetTypeId(), kJointMeshGUID.a, kJointMeshGUID.b,
                                    "Joints", 0, [&](DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); });
}

// A static mesh of a root and one child, two groups, one list each, and an occluder.
std::vector<uint8_t> StaticMeshFile() {
    fixture::StaticMeshData m;
    m.hasOccluder = true;
    m.occluder = fixture::SquareOccluder(1.0f);
    m.nodes = {{0, 1, 0x80000001u}, {1, 1, 0}};
    m.nodeBoxes = {{-1, -1, -1, 1, 1, 1}, {-1, -1, -1, 0, 0, 0}};
    m.groupWords = {0x8000, 0x8001};
    m.groupBoxes = m.nodeBoxes;
    m.nodeLists = {{0, 1}, {1, 1}};
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.texCoords = {0, 0, 1, 0, 0, 1};
    m.colours = {1, 2, 3};
    for (int i = 0; i < 2; ++i)
        m.lists.push_back({0, 0, fixture::TriangleList({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, false)});
    return fixture::ObjectFileBytes(false, eStaticMesh::Type()->GetTypeId(), kStaticMeshGUID.a, kStaticMeshGUID.b,
                                    "Mesh", 0, [&](DataFileWriter& w) { fixture::WriteStaticMesh(w, m); });
}

// A lighting manager of two records, one with colours.
std::vector<uint8_t> LightingFile() {
    fixture::InstanceDataRecord a;
    a.hasColours = true;
    a.rigid = {1, 2, 3};
    fixture::InstanceDataRecord b;
    b.meshId = 7;
    return fixture::ObjectFileBytes(false, eMeshInstanceDataManager::Type()->GetTypeId(), kLightingGUID.a,
                                    kLightingGUID.b, "Lighting", 0,
                                    [&](DataFileWriter& w) { fixture::WriteInstanceDataManager(w, 5, {a, b}); });
}

// A sky of the dynamic geom template, an environment naming it, a map, and a
// lighting manager holding a probe tree of two leaves.
std::vector<uint8_t> SkyFile() {
    return fixture::ObjectFileBytes(false, render::kSkyTypeId, kSkyGUID.a, kSkyGUID.b, "Sky", 0,
                                    [&](DataFileWriter& w) {
                                        render::WriteSky(w, 6, "Sky", {tDynamicGeomTemplate::Type()->GetTypeId(), 0x6E0, 2},
                                                         2.5f);
                                    });
}

std::vector<uint8_t> EnvironmentFile() {
    render::EnvironmentDesc d;
    d.sky = {render::kSkyTypeId, kSkyGUID.a, kSkyGUID.b};
    d.textures[0] = {eTexture::Type()->GetTypeId(), kTextureGUID.a, kTextureGUID.b};
    return fixture::ObjectFileBytes(false, render::kEnvironmentTypeId, kEnvironmentGUID.a, kEnvironmentGUID.b,
                                    "Environment", 0, [&](DataFileWriter& w) { render::WriteEnvironment(w, d); });
}

std::vector<uint8_t> EnvironmentMapFile() {
    return fixture::ObjectFileBytes(false, render::kEnvironmentMapTypeId, kEnvironmentMapGUID.a, kEnvironmentMapGUID.b,
                                    "Map", 0,
                                    [&](DataFileWriter& w) { render::WriteEnvironmentMap(w, 6, "Map", 1, 2, 3); });
}

std::vector<uint8_t> ProbeLightingFile() {
    render::ProbeTreeDesc tree;
    tree.nodes = {{0.0f, 0, 2, 1}, {0.0f, 3, 0, 1}, {0.0f, 3, 1, 1}};
    tree.probes.resize(2);
    tree.probes[1].position[0] = 4.0f;
    return fixture::ObjectFileBytes(false, eMeshInstanceDataManager::Type()->GetTypeId(), kProbeLightingGUID.a,
                                    kProbeLightingGUID.b, "Lighting", 0, [&](DataFileWriter& w) {
                                        w.Begin(5).Begin(1).ObjectBlock("Lighting").End().S32(0);
                                        w.Object(render::kProbeTreeTypeId);
                                        render::WriteProbeTree(w, tree);
                                        w.End();
                                    });
}

// A clip of three nodes: a root, plain and constant tracks, a rotation frame table.
std::vector<uint8_t> ClipFile() {
    fixture::AnimationClipData c;
    c.length = 60;
    c.frameDuration = 20;
    c.frameCount = 4;
    c.positionScale = c.scaleScale = 1.0f / 64.0f;
    c.nodeFlags = {0x80, 0x01 | 0x04, 0x20 | 0x02};
    for (int16_t f = 0; f < 4; ++f) c.positions.push_back({0, static_cast<int16_t>(64 * f), 0});
    for (int16_t f = 0; f < 4; ++f) c.positions.push_back({f, f, f});
    c.positions.push_back({1, 2, 3});
    c.rotations = {{0, 0, 0, 16384}, {0, 0, 11585, 11585}};
    c.rotationFrames = {0, 1, 1, 0, 1};
    c.scales = {{64, 64, 64}, {32, 32, 32}, {16, 16, 16}, {8, 8, 8}, {64, 64, 64}};
    return fixture::ObjectFileBytes(false, fixture::kAnimationClipTypeId, kClipGUID.a, kClipGUID.b, "Clip", 0,
                                    [&](DataFileWriter& w) { fixture::WriteAnimationClip(w, c); });
}

std::vector<uint8_t> BlendConfigFile() {
    fixture::BlendNodeConfigData c;
    fixture::BlendNodeEntryData e;
    e.subHandle = 0x00030000u;
    c.entries = {e, std::nullopt};
    e.subHandle = 0x00050002u;
    e.flags = 0x2;
    c.entries.push_back(e);
    return fixture::ObjectFileBytes(false, fixture::kBlendNodeConfigTypeId, kBlendConfigGUID.a, kBlendConfigGUID.b,
                                    "Config", 0, [&](DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, c); });
}

// A table of two categories whose transitions name the table itself.
std::vector<uint8_t> TransitionTableFile() {
    const fixture::AnimRef self = {fixture::kTransitionTableTypeId, {kTransitionTableGUID.a, kTransitionTableGUID.b}};
    fixture::TransitionTableData t;
    fixture::TransitionCategoryData idle;
    idle.subHandle = 0x00110000u;
    fixture::TransitionData exact;
    exact.table = self;
    exact.category = 0x00130001u;
    fixture::TransitionData wide;
    wide.table = self;
    idle.transitions = {exact, std::nullopt, wide};
    fixture::TransitionCategoryData walk = idle;
    walk.subHandle = 0x00130001u;
    t.categories = {idle, walk};
    return fixture::ObjectFileBytes(false, fixture::kTransitionTableTypeId, kTransitionTableGUID.a,
                                    kTransitionTableGUID.b, "Table", 0,
                                    [&](DataFileWriter& w) { fixture::WriteTransitionTable(w, t); });
}

// An animation's block: two clip configurations naming the clip and two IK
// intervals, one in ticks.
void Animation(DataFileWriter& w, bool packed) {
    w.Begin(1).Begin(2).Begin(1).Name("Animation").End().U16(0).End();
    fixture::ClipConfigData c;
    c.clip = {fixture::kAnimationClipTypeId, {kClipGUID.a, kClipGUID.b}, packed};
    c.startOffset = 10;
    w.S32(2).Object(fixture::kClipConfigTypeId);
    fixture::WriteClipConfig(w, c);
    c.speed = 0.5f;
    w.Object(fixture::kClipConfigTypeId);
    fixture::WriteClipConfig(w, c);
    fixture::IkIntervalData i;
    i.version = 2;
    i.startTicks = 10;
    i.endTicks = 40;
    w.S32(2).Object(fixture::kIkIntervalTypeId);
    fixture::WriteIkInterval(w, i);
    i.version = 4;
    w.Object(fixture::kIkIntervalTypeId);
    fixture::WriteIkInterval(w, i);
    w.End();
}

// An animation: two configurations of the clip under a synchronised node over a
// version-1 node, driven by the configuration's entries; events of a kind this
// program does not know (null places); IK intervals; a transition category.
void AnimationAsset(DataFileWriter& w, bool packed) {
    fixture::AnimationData a;
    fixture::ClipConfigData c;
    c.clip = {fixture::kAnimationClipTypeId, {kClipGUID.a, kClipGUID.b}, packed};
    c.fadeIn = 20;
    c.fadeOut = 30;
    a.clipConfigs = {c};
    c.speed = 0.5f;
    c.startOffset = 10;
    a.clipConfigs.push_back(c);
    fixture::BlendNodeData top;
    top.flags = 0x1;
    top.inputs = {{0, 0, 0.0f}, {1, 1, 0.5f}, {0, 1, 1.0f}};
    top.config = {fixture::kBlendNodeConfigTypeId, {kBlendConfigGUID.a, kBlendConfigGUID.b}, packed};
    top.entry = 0x00030000u;
    fixture::BlendNodeData old;
    old.version = 1;
    old.inputs = {{0, 1, 0.0f}, {0, 0, 0.0f}};
    a.blendNodes = {top, old};
    for (int32_t t : {40, 0, 20, 20, 50}) a.events.push_back(fixture::AnimationEventData{0xF0230031u, 1, t});
    a.endEvents = {fixture::AnimationEventData{0xF0230031u, 1, 5}};
    // The entity's own kinds: a sound event on a channel and a function event.
    fixture::AnimationEventData sound{771, 2, 30};
    sound.fields = [](DataFileWriter& e) {
        fixture::WriteDesired(e, 2, 7, {});
        fixture::Param(e, fixture::Num(2.9f));
        e.U8(1);
    };
    fixture::AnimationEventData call{767, 1, 10};
    call.fields = [](DataFileWriter& e) { fixture::WriteObjRef(e, {}); };
    a.events.push_back(sound);
    a.events.push_back(call);
    a.transitionTable = {fixture::kTransitionTableTypeId, {kTransitionTableGUID.a, kTransitionTableGUID.b}, packed};
    a.transitionCategory = 0x00110000u;
    fixture::IkIntervalData i;
    i.start = 0.8f;
    i.end = 0.2f;
    a.ikIntervals = {i};
    fixture::WriteAnimation(w, a);
}

// An attack of version 5: two helpers, an empty hit event, no surface selected.
void AttackBlock(DataFileWriter& w) {
    w.Begin(5);
    w.Begin(2).Begin(1).Name("Swipe").End().U16(0).End();
    w.S32(2);
    for (float radius : {0.5f, 0.75f}) w.U32(325).Begin(2).Name("Hand").F32(radius).U8(1).End();
    fixture::Event(w, 3, {});
    w.U32(0xFu).U8(1);
    w.Begin(1);
    w.Begin(2).U8(0).U8(0);
    fixture::WriteObjRef(w, {});
    w.U32(0).End();
    w.Begin(1).NoObject().End();
    w.End();
    w.U32(0x30u).U8(1);
    w.End();
}

// A model owner: the model template's reference and a model block of version 5.
void ModelOwner(DataFileWriter& w, bool packed) {
    w.Begin(1).Begin(2).Begin(1).Name("Owner").End().U16(0).End();
    Ref(w, eDynamicModelTemplate::Type()->GetTypeId(), kModelTemplateGUID, 0, false, packed);
    w.Object(eDynamicModel::Type()->GetTypeId());
    fixture::DynamicModelData m;
    m.meshState = 1;
    fixture::WriteDynamicModel(w, m);
    w.End();
}

// A string table of every string version, an empty slot and patterns with each kind
// of placeholder; its second string links back into the table.
void StringTable(DataFileWriter& w) {
    fixture::StringTableData t;
    fixture::StringData s;
    s.version = 3;
    s.text = u"Caf\u00e9";
    s.sub = 0x00030000u;
    t.strings.push_back(s);
    s.version = 5;
    s.text = u"Score: {0:i} of {1:f} ({0:s}) {2 {x:q";
    s.sub = 0x00050001u;
    s.first = {{fixture::string_id::kStringTable, kStringTableGUID.a, kStringTableGUID.b}, 0x00030000u};
    s.secondText = u"second";
    t.strings.push_back(s);
    t.strings.push_back(std::nullopt);
    s = fixture::StringData();
    s.version = 4;
    s.text = u"{0} and {1:i}";
    s.terminated = false;
    s.sub = 0x00070003u;
    t.strings.push_back(s);
    fixture::WriteStringTable(w, t);
}

// A machine block: inline in a packed set an old one whose default handler names
// states (its references all null, so that they read in either form); in a file of
// its own a current one deriving from the base machine, whose file holds the same
// bytes and so derives from itself.
void MachineBlock(DataFileWriter& w, bool packed) {
    using fixture::SubHandle;
    fixture::MachineData m;
    const fixture::ObjRef self = packed ? fixture::ObjRef{} : fixture::ObjRef{182, kMachineGUID.a, kMachineGUID.b};
    if (!packed) m.base = {182, kBaseMachineGUID.a, kBaseMachineGUID.b};
    m.version = packed ? 4 : 5;
    m.initial = {self, SubHandle(1, 5)};
    fixture::HandlerData h;
    h.kind = 2;
    h.target = {self, SubHandle(0, 3)};
    h.time = fixture::Num(0.5f);
    fixture::StateData a;
    a.name = "A";
    a.sub = SubHandle(0, 3);
    a.handlers = {h};
    fixture::StateData b;
    b.name = "B";
    b.sub = SubHandle(1, 5);
    b.link = {self, SubHandle(0, 3)};
    m.states = {a, b};
    m.functions = {fixture::StateFunctionData{"F", SubHandle(0, 7), {fixture::Return(fixture::Num(1))}}};
    m.oldTable = {{true, SubHandle(0, 3), {}}, {true, SubHandle(1, 5), {}}};
    fixture::HandlerData d = h;
    d.isDefault = true;
    d.kind = 1;
    d.event = fixture::EventRecord({fixture::Return(fixture::Num(2))});
    d.exclusiveTo = {{self, SubHandle(0, 3)}};
    m.defaultHandlers = {d};
    fixture::WriteMachine(w, m);
}

// An interface template with widgets of every kind: a sprite, a check box anchored
// to it, a border of the oldest block around a sprite, a scroll box holding a group
// and a list box with its source, under a root sized by the screen; with a variable
// set and properties.
void UITemplateBlock(DataFileWriter& w) {
    using namespace fixture;
    auto widget = [](uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {}) {
        WidgetData d;
        d.kind = kind;
        d.name = name;
        d.sub = (1u << 16) | static_cast<uint32_t>(index);
        d.children = std::move(children);
        return d;
    };
    TemplateData d;
    WidgetData check = widget(ui_id::kCheckBox, "check", 2);
    check.anchors[0] = widget(ui_id::kSprite, "", 1).sub;
    check.targetEdges[0] = 2;
    WidgetData border = widget(ui_id::kBorder, "border", 3, {widget(ui_id::kSprite, "inside", 4)});
    border.version = 1;
    WidgetData scroll = widget(ui_id::kScrollBox, "scroll", 5, {widget(ui_id::kGroup, "group", 6)});
    scroll.canvas = {100, 50};
    // A list box of two rows over the generic float list, and properties over a
    // widget value, a variable, a relationship and a pass-through.
    WidgetData list =
        widget(ui_id::kListBox, "list", 7, {widget(ui_id::kSprite, "row0", 8), widget(ui_id::kSprite, "row1", 9)});
    list.listFlags = 0x7;
    list.listSource = GenericSubscriber(3);
    d.root = widget(ui_id::kGroup, "Main", 0, {widget(ui_id::kSprite, "sprite", 1), check, border, scroll, list});
    d.root.sub = ui_id::kRootHandle;
    d.root.canvas = {-2, -2};
    const ObjRef names{cEnumeration::Type()->GetTypeId(), kUITemplateGUID.a, 7};
    const EntryRef name0{names, 0x10000}, name1{names, 0x10001};
    d.variableSets.push_back(FloatSet(names, {1.0f, 2.0f}));
    d.relationshipSets.push_back(names);
    d.properties = {PropWidget(name0, 14, 0x10001), PropVariable(name1, name0), PropRelationship(name0, name1),
                    PropPassThrough(name1, 2, 16, name0, 0x10005)};
    // The embedding kinds: a radar with sort keys, a geom widget and a template
    // widget that names this very template.
    RadarData radar;
    radar.sortKeys = {1, -1};
    d.root.children.push_back(RadarWidget(widget(0, "radar", 10), radar));
    d.root.children.push_back(GeomWidget(widget(0, "geom", 11), ObjRef{}));
    d.root.children.push_back(
        TemplateWidget(widget(0, "nest", 12), ObjRef{ui_id::kTemplate, kUITemplateGUID.a, kUITemplateGUID.b}));
    WriteTemplate(w, d);
}

std::vector<uint8_t> UITemplateFile() {
    return fixture::ObjectFileBytes(false, fixture::ui_id::kTemplate, kUITemplateGUID.a, kUITemplateGUID.b, "Template",
                                    0, UITemplateBlock);
}

// An interface animation with a float, a handle and a string track, and a node
// without tracks that the reset drops.
void UIAnimationBlock(DataFileWriter& w) {
    using namespace fixture;
    UIAnimTrackData f;
    f.keyType = 14;
    f.keys = {0, 40};
    f.values = {0, 1};
    UIAnimTrackData h;
    h.kind = ui_id::kTrackHandle;
    h.keyType = 18;
    h.times = {0, 20};
    h.objects = {ObjRef{}, ObjRef{}};
    UIAnimTrackData s;
    s.kind = ui_id::kTrackString;
    s.keyType = 16;
    s.times = {10};
    s.strings = {{ObjRef{}, 0}};
    UIAnimationData d;
    d.flags = 1;
    d.nodes = {{(1u << 16) | 1u, {f, h}}, {(1u << 16) | 2u, {}}, {(1u << 16) | 3u, {s}}};
    WriteUIAnimation(w, d);
}

std::vector<uint8_t> UIAnimationFile() {
    return fixture::ObjectFileBytes(false, fixture::ui_id::kAnimation, kUIAnimationGUID.a, kUIAnimationGUID.b,
                                    "Animation", 0, UIAnimationBlock);
}

std::vector<uint8_t> MachineFile() {
    return fixture::ObjectFileBytes(false, 182, kMachineGUID.a, kMachineGUID.b, "Machine", 0,
                                    [](DataFileWriter& w) { MachineBlock(w, false); });
}

std::vector<uint8_t> StringTableFile() {
    return fixture::ObjectFileBytes(false, fixture::string_id::kStringTable, kStringTableGUID.a, kStringTableGUID.b,
                                    "Table", 0, StringTable);
}

// A procedural texture of version 6 drawn by the material's file, sized by the
// texture map.
std::vector<uint8_t> ProceduralTextureFile() {
    render::ProceduralDesc t;
    t.texture.name = "Glow";
    t.texture.width = t.texture.height = 32;
    t.material = {render::kMaterialTypeId, kMaterialGUID.a, kMaterialGUID.b, true};
    t.sizeMode = 1;
    t.source = {render::kTextureMapTypeId, kTextureGUID.a, kTextureGUID.b, true};
    t.clearFlags = 3;
    return fixture::ObjectFileBytes(false, render::kProceduralTextureTypeId, kProceduralGUID.a, kProceduralGUID.b,
                                    "Glow", 0, [&](DataFileWriter& w) { render::WriteProceduralTexture(w, t); });
}

// A camera effect of two layers naming the material's file.
std::vector<uint8_t> CameraEffectFile() {
    render::CameraEffectDesc e;
    e.layers = {{render::kMaterialTypeId, kMaterialGUID.a, kMaterialGUID.b, true}, {}};
    e.hidden = true;
    return fixture::ObjectFileBytes(false, render::kCameraEffectTypeId, kCameraEffectGUID.a, kCameraEffectGUID.b,
                                    "Flash", 0, [&](DataFileWriter& w) { render::WriteCameraEffect(w, e); });
}

// A curve asset of the current form: three keys, linear, with float or colour values.
void CurveAsset(DataFileWriter& w, bool colour) {
    w.Begin(2).Begin(2).Begin(2).Begin(1).Name(colour ? "Tint" : "Ramp").End().U16(0).End().End();
    w.Begin(1).Begin(1).Begin(2);
    w.S32(3).F32(0.0f).F32(0.5f).F32(2.0f);
    w.S32(2).U8(0).U8(0);
    w.S32(0).U8(0).End();
    w.S32(3);
    for (uint32_t v : {0x11223344u, 0x80FF8040u, 0xFFFFFFFFu}) colour ? w.U32(v) : w.F32(static_cast<float>(v >> 28));
    w.End().End().End();
}

// A particle template with a modifier of every slot naming the two curves, and the
// collision modifier (which finds no physics world here).
void ParticleTemplate(DataFileWriter& w, bool packed, bool graphs) {
    auto curve = [packed](const cGUID& g, bool colour) {
        return [=](DataFileWriter& out) {
            out.Reference(colour ? eColorGraphObject::Type()->GetTypeId() : eDataGraphObject::Type()->GetTypeId(),
                          g.a, g.b, packed);
        };
    };
    using particle::Kind;
    particle::Template t;
    t.name = "Sparks";
    t.maxParticles = 30;
    t.birthRate = 60.0f;
    t.initializers[0] = Kind(0x83420101u, [](DataFileWriter& o) { o.S32(300); });
    t.positionModifier = Kind(0x32810103u, [](DataFileWriter& o) { o.F32(50.0f).F32(0.5f).U32(0xFFFFFFFFu); });
    t.velocityModifiers = {Kind(0x32810201u, [](DataFileWriter& o) { o.F32(0).F32(0).F32(-9.8f); }),
                           Kind(0x32810202u, [](DataFileWriter& o) { o.F32(1).F32(2).F32(3).F32(4); }),
                           Kind(0x32810203u, [](DataFileWriter& o) { o.F32(0.5f); })};
    if (graphs) {
        t.modifiers[0] = Kind(0x32810302u, curve(kDataCurveGUID, false));
        t.modifiers[2] = Kind(0x32810502u, curve(kColorCurveGUID, true));
        t.modifiers[3] = Kind(0x32810602u, curve(kDataCurveGUID, false));
        t.modifiers[4] = Kind(0x32810702u, curve(kDataCurveGUID, false));
        t.modifiers[5] = Kind(0x32810802u, curve(kDataCurveGUID, false));
    } else {
        t.positionModifier = Kind(0x32810102u, [](DataFileWriter& o) { o.F32(0.1f).F32(1).F32(1).F32(1); });
        t.modifiers[0] = Kind(0x32810301u);
        t.modifiers[2] = Kind(0x32810501u, [](DataFileWriter& o) { o.U32(0xFF0000FFu); });
        t.modifiers[3] = Kind(0x32810603u, [](DataFileWriter& o) { o.F32(0.1f).F32(0.2f); });
        t.modifiers[4] = Kind(0x32810701u, [](DataFileWriter& o) { o.F32(3.0f); });
        t.modifiers[5] = Kind(0x32810801u, [](DataFileWriter& o) { o.F32(2.0f); });
    }
    t.modifiers[1] = Kind(0x32810401u, [](DataFileWriter& o) { o.F32(2.0f); });
    particle::WriteTemplateBlock(w, t);
}

void WriteSeeds(const char* dir) {
    int n = 0;
    for (int packed = 0; packed < 2; ++packed) {
        std::vector<uint8_t> set = File(packed, kSetId, kSetGUID, [&](DataFileWriter& w) {
            w.Begin(1).Begin(1).Begin(2).Begin(1).Name("Set").End().U16(0).End().End();
            // The root thing: its own file (the input's second part), or inline when packed.
            Ref(w, kThingId, kThingGUID, 1024, true, packed);
            if (packed) Thing(w, "Root", packed, 1);
            // The groups: parts, an unknown one, the curves, the geom templates and the
            // rest; their count is known once every group is written.
            const size_t groupCountAt = w.Pos();
            int groups = 0;
            auto group = [&](uint32_t id) -> DataFileWriter& {
                ++groups;
                return w.U8(1).U32(id);
            };
            w.S32(0);
            group(kPartGroupId).Begin(1).Begin(2).U8(1);
            Ref(w, kPartId, cGUID(7, 7), 256, true, packed);
            Thing(w, "Part", packed, 1);
            w.U8(1);
            Ref(w, kThingId, cGUID(8, 8), 0, false, packed);
            w.U8(0).End().End();
            group(0xF023FFFF).Begin(1).S32(5).End();
            // The particle template's curves, inline in the packed set.
            group(eGraphObjectGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, eDataGraphObject::Type()->GetTypeId(), kDataCurveGUID, 256, true, packed);
            if (packed) CurveAsset(w, false);
            w.U8(1);
            Ref(w, eColorGraphObject::Type()->GetTypeId(), kColorCurveGUID, 256, true, packed);
            if (packed) CurveAsset(w, true);
            w.U8(0).End().End();
            group(eGeomTemplateGroup::Type()->GetTypeId()).Begin(1).Begin(2);
            for (uint32_t v = 2; v <= 3; ++v) {
                w.U8(1);
                Ref(w, tDynamicGeomTemplate::Type()->GetTypeId(), cGUID(0x6E0, v), 256, true, packed);
                if (packed) GeomTemplate(w, "Template", v, v - 1);
            }
            // A fluid template, loaded from its own file when the set is not packed.
            w.U8(1);
            Ref(w, eDynamicFluidTemplate::Type()->GetTypeId(), kFluidGUID, 256, true, packed);
            if (packed) FluidTemplate(w);
            // A trail and a curve template, likewise.
            w.U8(1);
            Ref(w, eGeomTrailTemplate::Type()->GetTypeId(), kTrailGUID, 256, true, packed);
            if (packed) ribbon::WriteTrailBlock(w, ribbon::Trail{});
            w.U8(1);
            Ref(w, eGeomCurveTemplate::Type()->GetTypeId(), kCurveGUID, 256, true, packed);
            if (packed) {
                ribbon::Curve curve;
                curve.taper = true;
                curve.taperPercent = 20.0f;
                ribbon::WriteCurveBlock(w, curve);
            }
            w.U8(1);
            Ref(w, eDynamicModelTemplate::Type()->GetTypeId(), kModelTemplateGUID, 1024, true, packed);
            if (packed) ModelTemplate(w, 41);
            w.U8(1);
            Ref(w, eDynamicModelTemplate::Type()->GetTypeId(), kRigidBodyTemplateGUID, 1024, true, packed);
            if (packed) RigidBodyModelTemplate(w);
            w.U8(1);
            Ref(w, eDynamicModelTemplate::Type()->GetTypeId(), kBipedTemplateGUID, 1024, true, packed);
            if (packed) BipedModelTemplate(w);
            w.U8(1);
            Ref(w, eDynamicModelTemplate::Type()->GetTypeId(), kVehicleTemplateGUID, 1024, true, packed);
            if (packed) VehicleModelTemplate(w);
            w.U8(1);
            Ref(w, eDynamicModelTemplate::Type()->GetTypeId(), kSimpleVehicleTemplateGUID, 1024, true, packed);
            if (packed) SimpleVehicleModelTemplate(w);
            // A particle template, likewise; its curves come before it.
            w.U8(1);
            Ref(w, eParticleSystemTemplate::Type()->GetTypeId(), kParticleGUID, 1024, true, packed);
            if (packed) ParticleTemplate(w, packed, true);
            w.U8(0).End().End();
            // A skin of the model template, inline in the packed set.
            group(eSkinGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, eSkin::Type()->GetTypeId(), kSkinGUID, 256, true, packed);
            if (packed) fixture::WriteSkin(w, 2, "Skin", {}, {}, {});
            w.U8(0).End().End();
            // A renderer, loaded from its own file (the input's second part) when
            // the set is not packed.
            group(eRendererGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kRendererTypeId, kRendererGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // A texture map, loaded from its own file when the set is not packed.
            group(eTextureGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kTextureMapTypeId, kTextureGUID, 1024, !packed, packed);
            w.U8(1);
            Ref(w, render::kProceduralTextureTypeId, kProceduralGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // A camera effect, loaded from its own file when not packed.
            group(eCameraEffectGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kCameraEffectTypeId, kCameraEffectGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // A room set, loaded with its room and portal from their files.
            group(eRoomSetGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::kRoomSetTypeId, kRoomSetGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // A font and a sprite, loaded from their own files when not packed.
            group(eFontGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kFontTypeId, kFontGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(eSpriteGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kSpriteGridTypeId, kSpriteGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // An occluder, inline in the packed set.
            group(kOccluderGroupId).Begin(1).Begin(2).U8(1);
            Ref(w, kOccluderId, cGUID(0x0CC, 1), 256, true, packed);
            if (packed) Occluder(w);
            w.U8(0).End().End();
            // A viewport's record inside an object, inline in the packed set.
            group(kViewportHolderGroupId).Begin(1).Begin(2).U8(1);
            Ref(w, kViewportHolderId, cGUID(0x7E8, 1), 256, true, packed);
            if (packed) ViewportHolder(w);
            w.U8(0).End().End();
            // A material, loaded from its own file when the set is not packed.
            group(eMaterialGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kMaterialTypeId, kMaterialGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // Both kinds of mesh and a lighting manager, from their own files.
            group(eMeshGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, eDynamicMesh::Type()->GetTypeId(), kDynamicMeshGUID, 1024, !packed, packed);
            w.U8(1);
            Ref(w, eStaticMesh::Type()->GetTypeId(), kStaticMeshGUID, 1024, !packed, packed);
            w.U8(1);
            Ref(w, eDynamicMesh::Type()->GetTypeId(), kJointMeshGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(eMeshInstanceDataManagerGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, eMeshInstanceDataManager::Type()->GetTypeId(), kLightingGUID, 1024, !packed, packed);
            w.U8(1);
            Ref(w, eMeshInstanceDataManager::Type()->GetTypeId(), kProbeLightingGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // A sky, an environment and an environment map from their own files.
            group(eSkyGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kSkyTypeId, kSkyGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(eEnvironmentGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kEnvironmentTypeId, kEnvironmentGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(eEnvironmentMapGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, render::kEnvironmentMapTypeId, kEnvironmentMapGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            // A clip, a blend-node configuration and a transition table from their
            // own files when the set is not packed; an animation inline when it is.
            group(eAnimationClipGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::kAnimationClipTypeId, kClipGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(eAnimationBlendNodeConfigGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::kBlendNodeConfigTypeId, kBlendConfigGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(eAnimationTransitionTableGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::kTransitionTableTypeId, kTransitionTableGUID, 1024, !packed, packed);
            w.U8(0).End().End();
            group(tAnimationOwnerGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, tAnimationOwner::Type()->GetTypeId(), kAnimationOwnerGUID, 512, true, packed);
            if (packed) Animation(w, packed);
            w.U8(0).End().End();
            group(eAnimationGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::kAnimationTypeId, kAnimationGUID, 1024, true, packed);
            if (packed) AnimationAsset(w, packed);
            w.U8(0).End().End();
            // A model owner, inline in the packed set.
            group(kModelOwnerGroupId).Begin(1).Begin(2).U8(1);
            Ref(w, kModelOwnerId, kModelOwnerGUID, 512, true, packed);
            if (packed) ModelOwner(w, packed);
            w.U8(0).End().End();
            // A spline path and a point, inline in the packed set.
            group(ePathGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, ePath::Type()->GetTypeId(), kPathGUID, 512, true, packed);
            if (packed) {
                fixture::PathData path;
                path.channels = {fixture::Polyline({{0, 0, 0}, {3, 4, 0}})};
                path.segments = {{fixture::PathSegmentData()}};
                path.lengths = {5};
                path.modes = {1};
                fixture::WritePathBlock(w, 3, path);
            }
            w.U8(0).End().End();
            // A string table, from its language folder when the set is not packed.
            group(gcStringTableGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::string_id::kStringTable, kStringTableGUID, 512, true, packed);
            if (packed) StringTable(w);
            w.U8(0).End().End();
            if (packed) {
                group(gcEntityAttackGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
                Ref(w, gcEntityAttack::Type()->GetTypeId(), kAttackGUID, 1024, true, packed);
                AttackBlock(w);
                w.U8(0).End().End();
            }
            // A state machine, from its own file when the set is not packed.
            group(gcStateMachineGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, 182, kMachineGUID, 512, true, packed);
            if (packed) MachineBlock(w, packed);
            w.U8(0).End().End();
            // An interface template, from its own file when the set is not packed.
            group(gcUITemplateGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::ui_id::kTemplate, kUITemplateGUID, 4096, true, packed);
            if (packed) UITemplateBlock(w);
            w.U8(0).End().End();
            // An interface animation, from its own file when the set is not packed.
            group(gcUIAnimationGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, fixture::ui_id::kAnimation, kUIAnimationGUID, 1024, true, packed);
            if (packed) UIAnimationBlock(w);
            w.U8(0).End().End();
            group(ePointGroup::Type()->GetTypeId()).Begin(1).Begin(2).U8(1);
            Ref(w, ePoint::Type()->GetTypeId(), kPointGUID, 256, true, packed);
            if (packed) {
                const float pos[3] = {1, 2, 3}, basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                fixture::WritePointBlock(w, 2, pos, basis, 7);
            }
            w.U8(0).End().End();
            w.Put32At(groupCountAt, static_cast<uint32_t>(groups));
            w.End();
        });
        std::vector<uint8_t> thing = File(true, kThingId, kThingGUID, [](DataFileWriter& w) { Thing(w, "Own", true, 2); });
        for (int compressed = 0; compressed < 34; ++compressed) {
            std::vector<uint8_t> t = compressed == 33  ? UIAnimationFile()
                                     : compressed == 32 ? UITemplateFile()
                                     : compressed == 31 ? File(false, eDynamicModelTemplate::Type()->GetTypeId(),
                                                              kVehicleTemplateGUID, VehicleModelTemplate)
                                     : compressed == 30 ? File(false, eDynamicModelTemplate::Type()->GetTypeId(),
                                                              kBipedTemplateGUID, BipedModelTemplate)
                                     : compressed == 29 ? JointMeshFile()
                                     : compressed == 28 ? MachineFile()
                                     : compressed == 27 ? StringTableFile()
                                     : compressed == 26 ? File(false, eColorGraphObject::Type()->GetTypeId(),
                                                              kColorCurveGUID, [](DataFileWriter& w) { CurveAsset(w, true); })
                                     : compressed == 25 ? File(false, eDataGraphObject::Type()->GetTypeId(),
                                                              kDataCurveGUID, [](DataFileWriter& w) { CurveAsset(w, false); })
                                     : compressed == 24 ? File(false, eParticleSystemTemplate::Type()->GetTypeId(),
                                                              kParticleGUID,
                                                              [](DataFileWriter& w) { ParticleTemplate(w, false, false); })
                                     : compressed == 23 ? ProbeLightingFile()
                                     : compressed == 22 ? EnvironmentMapFile()
                                     : compressed == 21 ? EnvironmentFile()
                                     : compressed == 20 ? SkyFile()
                                     : compressed == 19 ? File(false, eGeomCurveTemplate::Type()->GetTypeId(), kCurveGUID,
                                                               [](DataFileWriter& w) { ribbon::WriteCurveBlock(w, {}); })
                                     : compressed == 18 ? File(false, eGeomTrailTemplate::Type()->GetTypeId(), kTrailGUID,
                                                               [](DataFileWriter& w) { ribbon::WriteTrailBlock(w, {}); })
                                     : compressed == 17 ? CameraEffectFile()
                                     : compressed == 16 ? ProceduralTextureFile()
                                     : compressed == 15 ? File(false, eDynamicFluidTemplate::Type()->GetTypeId(),
                                                               kFluidGUID, FluidTemplate)
                                     : compressed == 14 ? TransitionTableFile()
                                     : compressed == 13 ? BlendConfigFile()
                                     : compressed == 12 ? ClipFile()
                                     : compressed == 11 ? LightingFile()
                                     : compressed == 10 ? StaticMeshFile()
                                     : compressed == 9 ? DynamicMeshFile()
                                     : compressed == 8 ? MaterialFile()
                                     : compressed == 7 ? SpriteGridFile()
                                     : compressed == 6 ? FontFile()
                                     : compressed == 5 ? RoomFile()
                                     : compressed == 4 ? RoomSetFile()
                                     : compressed == 3 ? TextureMapFile()
                                     : compressed == 2 ? RendererFile()
                                     : compressed      ? fixture::WriteContainer(thing)
                                                       : thing;
            std::vector<uint8_t> input = {static_cast<uint8_t>(set.size()), static_cast<uint8_t>(set.size() >> 8)};
            input.insert(input.end(), set.begin(), set.end());
            input.insert(input.end(), t.begin(), t.end());
            std::string name = std::string(dir) + "/seed" + std::to_string(n++);
            FILE* f = fopen(name.c_str(), "wb");
            if (!f) return;
            fwrite(input.data(), 1, input.size(), f);
            fclose(f);
        }
    }
}

// What loaded is safe to use: clips sampled over every node from the root and past
// it, configurations and tables asked about every place, transitions named and
// looked up, lengths measured, animations evaluated.
void UseAnimations(const cFactory* set) {
    static eAnimationClipKey keys[0x8000];
    for (int g = 0; g < set->GetNumGroups(); ++g) {
        const cGroup* group = set->GetGroup(g);
        if (!group) continue;
        for (cObject* o = group->GetFirst(); o; o = group->GetNext(o)) {
            if (const eAnimationClip* clip = dcast<const eAnimationClip*>(o)) {
                const int n = clip->GetNodeCount();
                for (int t : {-1000, -7, 0, 13, 20, 59, 60, 100000}) {
                    clip->GetKeys(t, t - 20, 1.0f, 0, n, keys);
                    clip->GetKeys(t, t - 20, 1.0f, 1, n, keys);
                }
            } else if (const eAnimationBlendNodeConfig* config = dcast<const eAnimationBlendNodeConfig*>(o)) {
                for (int i = -1; i <= config->GetNumEntries(); ++i) {
                    const eAnimationBlendNodeHandle pair = config->Get(i);
                    for (int offset = -1; offset <= 1; ++offset) {
                        (void)config->IsValid(pair.GetSubHandle(), offset);
                        (void)config->GetSubObject(pair.GetSubHandle(), offset);
                    }
                }
            } else if (const eAnimationTransitionTable* table = dcast<const eAnimationTransitionTable*>(o)) {
                for (int i = 0; i < table->GetNumCategories(); ++i) {
                    const eAnimationTransitionCategory* category = table->GetCategory(i);
                    if (!category) continue;
                    (void)table->IsValid(category->GetSubHandle(), 1);
                    for (int k = 0; k < category->GetNumTransitions(); ++k) {
                        const eAnimationTransition* transition = category->GetTransition(k);
                        if (!transition) continue;
                        char name[eAnimationTransitionCategoryHandle::kNameSize];
                        transition->GetName(name);
                        (void)category->FindTransition(transition->GetOtherCategory());
                    }
                }
            } else if (const eAnimation* animation = dcast<const eAnimation*>(o)) {
                float parameters[eAnimation::kMaxBlendNodes] = {-1.0f, 0.25f};
                for (float phase : {-0.5f, 0.0f, 0.3f, 0.99f}) {
                    for (int step : {-20, 0, 15, 1000}) {
                        float p = phase;
                        int count = 8;
                        const eAnimationEvent* events[8];
                        bool ended = false, valid = false;
                        (void)animation->GetKeys(&p, step, 1, 8, parameters, keys, &count, events, 10, &ended, &valid);
                    }
                    const eAnimationIkInterval* intervals[4];
                    (void)animation->GetIkIntervals(4, intervals, phase, nullptr);
                    parameters[0] += 0.75f;
                }
            } else if (const tAnimationOwner* animation = dcast<const tAnimationOwner*>(o)) {
                for (int i = 0; i < animation->configs.GetSize(); ++i)
                    if (const eAnimationClipConfig* c = animation->configs.Get(i)) (void)c->GetTotalLength();
            }
        }
    }
}

// Every model read is shown with its template, updated and asked for its root motion.
void UseModels(const cFactory* set, cMemPool* pool) {
    for (int g = 0; g < set->GetNumGroups(); ++g) {
        const cGroup* group = set->GetGroup(g);
        if (!group) continue;
        for (cObject* o = group->GetFirst(); o; o = group->GetNext(o)) {
            const tModelOwner* owner = dcast<const tModelOwner*>(o);
            eDynamicModel* model = owner ? owner->model.Get() : nullptr;
            if (!model) continue;
            model->SetTemplate(owner->tmpl.Get());
            model->Reset(pool, true);
            for (int step : {20, 0, 600}) model->Update(cTimeValue(step), cTimeValue(step));
            mVec3 position;
            mQuat rotation;
            model->CalcMeshRootDelta(cTimeValue(20), &position, &rotation);
            mOCS frame;
            for (int i = -1; i <= model->GetUpdateState().nodes.GetSize(); ++i) model->GetSubObjectToWorld(i, &frame);
            model->ClearPrimaryAnimation();
            model->ResetControllers();
            // The template may go before the model does.
            model->SetTemplate(nullptr);
            model->Reset(pool, true);
        }
    }
}

// Every particle template read runs two systems for a few frames (one spawned
// into), so that each modifier meets the curves and values the data gave it.
void UseParticles(const cFactory* set, cMemPool* pool) {
    for (int g = 0; g < set->GetNumGroups(); ++g) {
        const cGroup* group = set->GetGroup(g);
        if (!group) continue;
        for (cObject* o = group->GetFirst(); o; o = group->GetNext(o)) {
            eParticleSystemTemplate* t = dcast<eParticleSystemTemplate*>(o);
            if (!t) continue;
            // The data's values may be anything: keep the sets small and quick.
            if (t->nMaxParticles > 100) t->nMaxParticles = 100;
            if (static_cast<int>(t->preWarmTime) > 600) t->preWarmTime = 600;
            t->Reset(pool, false);
            eGeom* a = nullptr;
            eGeom* b = nullptr;
            eGeomTemplate::CreateAndResetInstance(pool, nullptr, t, &a);
            eGeomTemplate::CreateAndResetInstance(pool, nullptr, t, &b);
            for (int frame = 0; frame < 6; ++frame) {
                ++eVideo::s_nCurFrame;
                if (a) static_cast<eParticleSystem*>(a)->Update(20, 20);
                if (b) static_cast<eParticleSystem*>(b)->Update(20, 20);
                if (frame == 2 && a) static_cast<eParticleSystem*>(a)->SpawnParticle();
            }
            delete a;
            delete b;
        }
    }
}

// Every string of every table looked up with offsets, named, and formatted as a
// pattern with a number and a string argument; every text ends inside its buffer.
void UseStrings(const cFactory* set, cMemPool* pool) {
    const cGroup* group = set->FindGroup(gcStringTable::Type());
    for (cObject* o = group ? group->GetFirst() : nullptr; o; o = group->GetNext(o)) {
        const gcStringTable* table = dcast<const gcStringTable*>(o);
        if (!table) continue;
        for (int i = -1; i <= table->GetSize(); ++i) {
            const gcStringHandle pair = table->GetStringHandle(i);
            char name[gcStringHandle::kNameSize];
            pair.GetName(name, true, true);
            for (int offset = -1; offset <= 2; ++offset) (void)pair.GetSubObject(offset);
            const gcString* s = table->Get(i);
            if (!s) continue;
            (void)s->GetFirstLink().GetSubObject(0);
            if (wcslen(s->Get()) > 0x40000 || wcslen(s->GetSecondText()) > 0x40000) abort();
            auto* format = static_cast<gcFormatString*>(gcFormatString::New(pool, nullptr));
            auto* argument = static_cast<gcFormatString*>(gcFormatString::New(pool, nullptr));
            gcValNumber* number = new (pool, __FILE__, __LINE__) gcValNumber(nullptr, -2.5f);
            if (!format || !argument || !number) abort();
            format->SetFormat(pair);
            argument->SetFormat(table->GetStringHandle(0));
            format->GetNumbers().Add(number);
            format->GetStrings().Add(argument);
            wchar_t out[40];
            out[39] = L'#';
            format->Get(out, 39);
            if (out[39] != L'#' || wcsnlen(out, 39) == 39) abort();
            delete format;
        }
    }
}

// Every machine's lookups run to an end over every slot and one past either end,
// whatever rings the data made; what they answer resolves in the machine or its
// base chain.
// Every joint read measures a pair of bodies turned against each other (and one
// body against the world) and adds its rows, unlocked and then locked.
void UseJoints(const cFactory* set, cMemPool* pool) {
    eConstraintSolver solver(64, 8, 4);
    FixedMassBody a(1.0f, mVec3(1.0f), mVec3(0.0f), mVec3(0.0f, 0.0f, 1.0f));
    FixedMassBody b(0.5f, mVec3(2.0f), mVec3(0.0f, 1.0f, 0.0f), mVec3(0.0f));
    mOCS turned = mOCS::Identity();
    turned.basis.SetHPR(30.0f, 20.0f, 10.0f);
    turned.position.Set(0.0f, 1.0f, 0.0f);
    b.state.SetLocalToWorld(turned);
    for (int g = 0; g < set->GetNumGroups(); ++g) {
        const cGroup* group = set->GetGroup(g);
        if (!group) continue;
        for (cObject* o = group->GetFirst(); o; o = group->GetNext(o)) {
            const eDynamicMesh* mesh = dcast<const eDynamicMesh*>(o);
            for (int i = 0; mesh && i < mesh->GetNumJoints(); ++i) {
                const eJoint* joint = dcast<const eJoint*>(mesh->GetJoint(i));
                if (!joint) continue;
                eJointState* state = nullptr;
                eJoint::CreateJointStateInstance(pool, nullptr, joint, &state);
                if (!state) continue;
                for (int pass = 0; pass < 4; ++pass) {
                    state->Lock(pass >= 2, false);
                    eRigidBodyState* other = pass & 1 ? nullptr : &b.state;
                    solver.ClearSolver();
                    state->ComputeJointState(&a.state, other);
                    joint->AddConstraints(&solver, &a.state, other, state, 1.0f / 60.0f);
                    solver.Solve(2, 2);
                }
                delete state;
            }
        }
    }
}

// Every template loaded makes an instance in its block (from the set's pool), which
// is sized, copied and reset, and freed again.
void UseTemplates(const cFactory* set, cMemPool* pool) {
    const cGroup* group = set->FindGroup(gcUITemplate::Type());
    gcUITemplate::s_pDynamicInstancePool = pool;
    for (cObject* o = group ? group->GetFirst() : nullptr; o; o = group->GetNext(o)) {
        const gcUITemplate* t = dcast<const gcUITemplate*>(o);
        if (!t || t->GetInstanceSize() > (1u << 20)) continue;
        gcUITemplateInstance* i = t->CreateDynamicInstance(cGUID());
        if (!i) continue;
        i->UpdateSize();
        i->UpdateState();
        i->Reset(pool, true);
        i->UpdateSize();
        gcUITemplate::FreeDynamicInstance(i);
    }
    gcUITemplate::s_pDynamicInstancePool = nullptr;
}

void UseMachines(const cFactory* set, cMemPool* pool) {
    const cGroup* group = set->FindGroup(gcStateMachine::Type());
    for (cObject* o = group ? group->GetFirst() : nullptr; o; o = group->GetNext(o)) {
        gcStateMachine* m = dcast<gcStateMachine*>(o);
        if (!m) continue;
        m->Reset(pool, false);
        for (int i = -1; i <= m->GetNumStates(); ++i) {
            const gcStateRef ref = m->GetStateHandle(i);
            const gcStateRef v = m->GetVirtualState(ref);
            if (!v.IsEmpty() && !v.GetSubObject(0)) abort();
            (void)m->GetParentState(ref);
            (void)m->FindDerivedState(ref);
            if (const gcState* s = m->GetState(i)) {
                (void)s->GetBaseMostState();
                char name[cName::kSize];
                for (int h = 0; h < s->m_handlers.GetSize(); ++h)
                    if (const gcStateHandler* handler = s->m_handlers.Get(h)) handler->GetName(name);
            }
        }
        (void)m->GetVirtualState(m->GetInitialState());
    }
}

void Put(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::path p = std::filesystem::path(s_disc) / name;
    std::filesystem::create_directories(p.parent_path());
    FILE* f = fopen(p.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

std::string NameOf(const char* dir, const cGUID& guid, const char* ext) {
    char text[cGUID::kTextSize];
    return std::string(dir) + "/" + guid.GetText(text) + "." + ext;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzzfactoryXXXXXX";
    if (!mkdtemp(pattern)) abort();
    s_disc = pattern;
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    host::SetDiscDir(s_disc.c_str());
    cFile::SetDataDirectory("");
    eParticleSystemTemplate::Initialize();
    eAnimationIkInterval::s_pGetOwnerClipConfigs = tAnimationOwner::GetClipConfigs;
    // The joints' solver takes its rows from the physics pool.
    if (!ePhysics::Initialize()) abort();
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_disc, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A pool that answers null when it is full: data may ask for any block size.
    static cDynamicMemPool pool("FuzzFactory", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    // Texture images go to a video pool, as the renderer configuration's do.
    static cDynamicMemPool video("FuzzFactoryVideo", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    pool.SetValue(eVideo::GetVideoPoolId(), &video);
    const size_t split = size >= 2 ? (data[0] | data[1] << 8) : 0;
    const uint8_t* setBytes = size >= 2 ? data + 2 : data;
    const size_t setSize = size >= 2 ? (split < size - 2 ? split : size - 2) : size;
    Put(NameOf("Sets", kSetGUID, "set"), setBytes, setSize);
    Put(NameOf("Things", kThingGUID, "thg"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Renderers", kRendererGUID, "ren"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Textures", kTextureGUID, "txr"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Meshes", kDynamicMeshGUID, "msh"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Meshes", kStaticMeshGUID, "msh"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Meshes", kJointMeshGUID, "msh"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("InstanceData", kLightingGUID, "light"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("RoomSets", kRoomSetGUID, "rst"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Rooms", kRoomGUID, "rm"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Portals", kPortalGUID, "prt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Fonts", kFontGUID, "fnt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Sprites", kSpriteGUID, "spr"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Materials", kMaterialGUID, "mtl"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("AnimationClips", kClipGUID, "anc"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("AnimationBlendNodeConfigs", kBlendConfigGUID, "abn"), setBytes + setSize,
        size - (setBytes - data) - setSize);
    Put(NameOf("AnimationTransitionTables", kTransitionTableGUID, "att"), setBytes + setSize,
        size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kFluidGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kTrailGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kCurveGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Textures", kProceduralGUID, "txr"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("CameraEffects", kCameraEffectGUID, "cfx"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kModelTemplateGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kRigidBodyTemplateGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kBipedTemplateGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kVehicleTemplateGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kSimpleVehicleTemplateGUID, "gt"), setBytes + setSize,
        size - (setBytes - data) - setSize);
    Put(NameOf("Skins", kSkinGUID, "skn"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Skies", kSkyGUID, "sky"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("Environments", kEnvironmentGUID, "env"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("EnvironmentMaps", kEnvironmentMapGUID, "env"), setBytes + setSize,
        size - (setBytes - data) - setSize);
    Put(NameOf("InstanceData", kProbeLightingGUID, "light"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("ModelOwners", kModelOwnerGUID, "mdo"), setBytes + setSize, size - (setBytes - data) - setSize);
    const std::string strings = std::string("StringTables/") + cLanguage::GetLanguageShortName(cLanguage::s_textLanguage);
    Put(NameOf(strings.c_str(), kStringTableGUID, "stb"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("StateMachines", kMachineGUID, "sm"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("UITemplates", kUITemplateGUID, "ui"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("UIAnimations", kUIAnimationGUID, "uan"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("StateMachines", kBaseMachineGUID, "sm"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("GeomTemplates", kParticleGUID, "gt"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("DataGraphs", kDataCurveGUID, "dgr"), setBytes + setSize, size - (setBytes - data) - setSize);
    Put(NameOf("ColorGraphs", kColorCurveGUID, "cgr"), setBytes + setSize, size - (setBytes - data) - setSize);

    const int registered = cManager::GetCount();
    tSet* set = static_cast<tSet*>(tSet::New(&pool, nullptr));
    if (!set) abort();
    set->SetGUID(kSetGUID);
    set->CreateGroups(false, false, false, AddGroups);
    pool.SetFactory(set);

    set->Load();
    Check(set);
    UseAnimations(set);
    UseModels(set, &pool);
    UseParticles(set, &pool);
    UseStrings(set, &pool);
    UseMachines(set, &pool);
    UseTemplates(set, &pool);
    UseJoints(set, &pool);
    set->Clean(false);
    Check(set);
    set->root.Empty();
    set->Clean(false);
    Check(set);
    delete set;
    if (pool.GetFactory() || s_live != 0 || cManager::GetCount() != registered ||
        pool.GetAllocator()->GetUsedSize() != 0 || video.GetAllocator()->GetUsedSize() != 0 ||
        eParticleSystemTemplate::s_pool.GetAllocator()->GetUsedSize() != 0)
        abort();
    return 0;
}
