// Lights, the camera's environment, the physics world, portals and planner goals as
// scripts drive them.
#include "script-nodes/world/gcWorldOpNodes.h"

#include "core/cGroup.h"
#include "core/cReferenceVisitor.h"
#include "effects/eLight.h"
#include "effects/eLightInstance.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcPlannerTask.h"
#include "entity/gcSubGeomControllers.h"
#include "game/gcCamera.h"
#include "game/gcLightInstance.h"
#include "game/gcMap.h"
#include "game/gcPrefab.h"
#include "game/gcRegion.h"
#include "math/eGraphObject.h"
#include "physics/ePhysics.h"
#include "render/eCamera.h"
#include "render/eEnvironment.h"
#include "render/eSky.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/ePortal.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

cDEFINE_TYPE(gcDoLightOp, gcAction, 645, "Light Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEnvironmentOp, gcAction, 796, "Environment Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPhysicsOp, gcAction, 612, "Physics Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPortalActivate, gcAction, 550, "Portal Activate", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPlannerOp, gcAction, 714, "Planner Op", nullptr, nullptr, 4, 0);

namespace worldops {

// A value that falls back to 1.0 when it holds no expression.
float OrOne(const gcDesiredValue& v) { return v.IsEmpty() ? 1.0f : v.Evaluate(); }

// The bytes go to the constructor from the highest down: 0x80FF4000 passes 0x80, 0xFF, 0x40 and
// 0x00. Each cast keeps only the low eight bits of the shifted value.
eColor ColorOf(unsigned int argb) {
    return eColor(static_cast<unsigned char>(argb >> 24), static_cast<unsigned char>(argb >> 16),
                  static_cast<unsigned char>(argb >> 8), static_cast<unsigned char>(argb));
}

// Channels 0..255 as 0..1, in the order red, green, blue, alpha.
mVec4 ColorVec(unsigned int argb) {
    const eColor c = ColorOf(argb);
    // Dividing by 255 lets a full byte reach exactly 1.0; 0x80 becomes 128 / 255, about 0.502.
    return mVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The placed lights of one region: its lighting data's light instances, then its prefabs.
void EvaluateRegion(const gcDoLightOp& op, const gcRegionBase* region) {
    if (!region) return;
    if (const eMeshInstanceDataManager* lighting = region->GetLightingData().Get()) {
        // The lights are looked up under gcLightInstance first and under eLightInstance only when
        // that group is missing, so at most one of the two groups is walked. Both may be missing;
        // EvaluateGroup accepts null.
        const cGroup* lights = lighting->FindGroup(gcLightInstance::Type());
        if (!lights) lights = lighting->FindGroup(eLightInstance::Type());
        op.EvaluateGroup(lights);
    }
    op.EvaluatePrefabGroup(static_cast<const gcPrefabGroup*>(region->FindGroup(gcPrefab::Type())));
}

}  // namespace worldops

using namespace worldops;

// --- Light Op -----------------------------------------------------------------------------------

gcDoLightOp::gcDoLightOp(cBase* owner)
    : gcAction(owner),
      m_time(this),
      m_entity(this),
      m_subGeom(this),
      m_graph(this),
      m_graphSpeed(this),
      m_graphScale(this),
      m_intensity(this) {
    // The graph selection starts as kNamed, which is what remains after reading a version 3 block,
    // since that version stores no graph.
    m_graph.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
}

bool gcDoLightOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 5, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        if (version == 3) {
            // The old form named one light; the mask replaced it.
            gcDesiredLight dropped(this);
            // The value is thrown away, but its bytes have to be consumed or the mask would be
            // read from the wrong place.
            ok = dropped.Read(file, pool);
        }
        block.Read(m_nLightMask);
        block.Read(m_nOperation);
        ok = m_time.Read(block) && ok;
        block.Read(m_nTarget);
        // Version 3 stops after the target. A new node then keeps its constructed entity, graph,
        // intensity and color settings.
        if (version >= 4) {
            ok = m_entity.Read(file, pool) && ok;
            ok = m_subGeom.Read(block) && ok;
            ok = m_graph.Read(file, pool) && ok;
            ok = m_graphSpeed.Read(block) && ok;
            ok = m_graphScale.Read(block) && ok;
            ok = m_intensity.Read(block) && ok;
            block.Read(m_nColor);
            // Version 4 has one more byte between the color and the random-start flag; without the
            // skip the flag would take that byte.
            if (version == 4) gcSkipByte(block);
            block.Read(m_bRandomStart);
        }
        return ok;
    });
}

void gcDoLightOp::AssignCopy(const cBase* source) {
    const gcDoLightOp* o = dcast<const gcDoLightOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nLightMask = o->m_nLightMask;
    m_nOperation = o->m_nOperation;
    m_time = o->m_time;
    m_nTarget = o->m_nTarget;
    m_entity = o->m_entity;
    m_subGeom = o->m_subGeom;
    m_graph = o->m_graph;
    m_graphSpeed = o->m_graphSpeed;
    m_graphScale = o->m_graphScale;
    m_intensity = o->m_intensity;
    m_nColor = o->m_nColor;
    m_bRandomStart = o->m_bRandomStart;
}

void gcDoLightOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                  unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_subGeom.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_graph, mask, this, callback, user, options);
    m_graphSpeed.VisitReferences(mask, this, callback, user, options);
    m_graphScale.VisitReferences(mask, this, callback, user, options);
    m_intensity.VisitReferences(mask, this, callback, user, options);
}

float gcDoLightOp::Evaluate() const {
    if (m_nTarget == kEntityLight) return EvaluateEntityLight();
    // A target number that is neither kind counts as done and gives 1.0.
    if (m_nTarget != kPlacedLights) return 1.0f;
    const gcMap* map = gcMap::s_pMap;
    if (!map) return 0.0f;
    EvaluateRegion(*this, map);
    for (int slot = 0; slot < gcMap::kNumRegionSlots; ++slot) EvaluateRegion(*this, map->GetLoadedRegion(slot));
    return 1.0f;
}

float gcDoLightOp::EvaluateEntityLight() const {
    gcEntity* entity = gcGetTargetEntity(m_entity, true);
    if (!entity) return 0.0f;
    // The sub-geometry number is an expression, so its fraction is dropped before it picks a
    // controller: 2.9 picks 2.
    gcSubGeomController* controller = gcGetSubGeomController(entity, gcTruncate(m_subGeom.Evaluate()), nullptr);
    if (!controller) return 0.0f;
    gcLightController* light = dcast<gcLightController*>(controller);
    // A controller of another kind isn't treated as a failure: nothing is changed and the result
    // is 1.0, while a missing controller gives 0.0.
    if (!light) return 1.0f;
    const cTimeValue time = gcSecondsToTicks(m_time.Evaluate());
    switch (m_nOperation) {
        case kOn: light->Activate(true, time); break;
        case kOff: light->Activate(false, time); break;
        case kIntensity: light->SetIntensity(m_intensity.Evaluate(), time); break;
        case kIntensityGraph:
            // Without a data graph of the right type the intensity stays as it is and the action
            // still returns 1.0. Empty speed and scale expressions count as 1.0 through OrOne.
            if (const auto* g = dcast<const eDataGraphObject*>(m_graph.Get(eDataGraphObject::Type(), true)))
                light->SetIntensity(cHandleT<eDataGraphObject>(g), OrOne(m_graphSpeed), OrOne(m_graphScale),
                                    m_bRandomStart, time);
            break;
        case kColor: light->SetColor(ColorOf(m_nColor), time); break;
        case kColorGraph:
            if (const auto* g = dcast<const eColorGraphObject*>(m_graph.Get(eColorGraphObject::Type(), true)))
                light->SetColor(cHandleT<eColorGraphObject>(g), OrOne(m_graphSpeed), m_bRandomStart, time);
            break;
        default: break;
    }
    return 1.0f;
}

void gcDoLightOp::EvaluateGroup(const cGroup* group) const {
    if (!group) return;
    for (cObject* o = group->GetFirst(); o; o = group->GetNext(o))
        if (eLightInstance* instance = dcast<eLightInstance*>(o)) EvaluateLight(instance);
}

void gcDoLightOp::EvaluatePrefabGroup(const gcPrefabGroup* group) const {
    if (!group) return;
    for (cObject* o = group->GetFirst(); o; o = group->GetNext(o)) {
        const gcPrefab* prefab = dcast<const gcPrefab*>(o);
        // This test comes before the per-light one in EvaluateLight and drops the whole prefab. A
        // light inside is reached only if the prefab's m_lightGroups also meets the mask, so those
        // bits have to cover the groups of the lights it contains.
        if (!prefab || !(prefab->m_lightGroups & m_nLightMask)) continue;
        for (int i = 0; i < prefab->m_instances.GetSize(); ++i) {
            const auto* placed = dcast<const gcLightInstancePrefabInstance*>(prefab->m_instances[i]);
            if (placed) EvaluateLight(dcast<eLightInstance*>(placed->GetInstance()));
        }
    }
}

void gcDoLightOp::EvaluateLight(eLightInstance* instance) const {
    if (!instance) return;
    eLight* light = instance->GetLight();
    // Three conditions have to hold: the instance has a light, its groups share a bit with the
    // mask (mask 6 meets groups 4, not 8), and scripts may control it. A mask of 0 therefore
    // reaches no light.
    if (!light || !(instance->m_nLightGroups & m_nLightMask) || !instance->m_bScriptControllable) return;
    // The time is evaluated again for each light that gets here, so an expression whose value
    // changes between calls can give the lights of one action different times.
    const cTimeValue time = gcSecondsToTicks(m_time.Evaluate());
    switch (m_nOperation) {
        case kOn:
            // A light whose instance is out of the world would switch on unseen.
            if (!instance->IsActive()) instance->Activate(true);
            light->Activate(true, time);
            break;
        // Only the light is switched off here; the instance isn't deactivated, whereas kOn may
        // activate both.
        case kOff: light->Activate(false, time); break;
        case kIntensity: light->SetIntensity(m_intensity.Evaluate(), nullptr, 1.0f, 1.0f, false, time); break;
        case kIntensityGraph:
            if (const auto* g = dcast<const eDataGraphObject*>(m_graph.Get(eDataGraphObject::Type(), true)))
                light->SetIntensity(1.0f, g, OrOne(m_graphSpeed), OrOne(m_graphScale), m_bRandomStart, time);
            break;
        case kColor: light->SetColor(ColorOf(m_nColor), nullptr, 1.0f, false, time); break;
        case kColorGraph:
            if (const auto* g = dcast<const eColorGraphObject*>(m_graph.Get(eColorGraphObject::Type(), true)))
                light->SetColor(ColorOf(0xFFFFFFFFu), g, OrOne(m_graphSpeed), m_bRandomStart, time);
            break;
        default: break;
    }
}

// --- Environment Op -----------------------------------------------------------------------------

gcDoEnvironmentOp::gcDoEnvironmentOp(cBase* owner)
    : gcAction(owner), m_camera(this), m_value(this), m_time(this), m_environment(this) {
    m_environment.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
}

bool gcDoEnvironmentOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_camera.Read(file, pool);
        block.Read(m_nOperation);
        block.Read(m_bLocked);
        ok = m_value.Read(block) && ok;
        ok = m_time.Read(block) && ok;
        block.Read(m_nColor);
        if (version >= 6) {
            ok = m_environment.Read(file, pool) && ok;
        } else {
            // Before version 6 the block holds just the named reference, without the rest of the
            // selection. It is read straight into m_named, and the primary is set so that the
            // selection uses it.
            m_environment.m_selection.m_named.Read(block);
            m_environment.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
        }
        if (version >= 2) m_sky.Read(block);
        if (version >= 3) block.Read(m_bInvalidateMaps);
        // Only version 4 carries this extra handle; it is read to consume its bytes and then
        // dropped.
        if (version == 4) {
            cHandle dropped;
            dropped.Read(block);
        }
        return ok;
    });
}

void gcDoEnvironmentOp::AssignCopy(const cBase* source) {
    const gcDoEnvironmentOp* o = dcast<const gcDoEnvironmentOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_camera = o->m_camera;
    m_nOperation = o->m_nOperation;
    m_bLocked = o->m_bLocked;
    m_value = o->m_value;
    m_time = o->m_time;
    m_nColor = o->m_nColor;
    m_environment = o->m_environment;
    m_sky = o->m_sky;
    m_bInvalidateMaps = o->m_bInvalidateMaps;
}

void gcDoEnvironmentOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_environment, mask, this, callback, user, options);
    cVisitReference(m_sky, mask, this, callback, user, options);
}

float gcDoEnvironmentOp::Evaluate() const {
    gcCamera* camera = m_camera.Get(true);
    // The flag has to equal the camera's script-controlled state, in both directions: with
    // m_bLocked true a free camera gives 0.0, and with m_bLocked false a script-controlled one
    // does.
    if (!camera || m_bLocked != camera->IsScriptControlled()) return 0.0f;
    const cTimeValue t = gcSecondsToTicks(m_time.Evaluate());
    const mVec4 color = ColorVec(m_nColor);
    const mVec3 rgb(color.x, color.y, color.z);
    switch (m_nOperation) {
        case kBlendTo:
            if (const auto* env = static_cast<const eEnvironment*>(m_environment.Get(eEnvironment::Type(), true)))
                camera->SetEnvironment(cHandleT<eEnvironment>(env), t);
            break;
        case kLightColor1: camera->GetEnvColorMotion(0).Set(color, t); break;
        case kLightColor2: camera->GetEnvColorMotion(1).Set(color, t); break;
        case kLightColor3: camera->GetEnvColorMotion(2).Set(color, t); break;
        case kSunColor: camera->GetSunColorMotion().Set(rgb, t); break;
        case kSunHeading: camera->GetSunHeadingMotion().Set(m_value.Evaluate(), t); break;
        case kSunPitch: camera->GetSunPitchMotion().Set(m_value.Evaluate(), t); break;
        case kSunIntensity: camera->GetSunIntensityMotion().Set(m_value.Evaluate(), t); break;
        case kSky: camera->GetUpdateCamera().SetSky(m_sky); break;
        case kFogStart: camera->GetFogStartMotion().Set(m_value.Evaluate(), t); break;
        case kFogEnd: camera->GetFogEndMotion().Set(m_value.Evaluate(), t); break;
        case kFogColor:
            camera->GetFogColorMotion().Set(rgb, t);
            // The alpha motion gets a time of 0 while the color gets t, so m_time doesn't stretch
            // the alpha change.
            camera->GetFogAlphaMotion().Set(color.w, cTimeValue(0));
            break;
        case kBlendToDefault: camera->SetDefaultEnvironment(t); break;
        default: break;
    }
    // This comes after the switch and runs whatever the operation number was, with the same time
    // as the change itself.
    if (m_bInvalidateMaps) eEnvironmentMapCache::InvalidateAll(t);
    return 1.0f;
}

// --- Physics Op ---------------------------------------------------------------------------------

bool gcDoPhysicsOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        return m_value.Read(block);
    });
}

void gcDoPhysicsOp::AssignCopy(const cBase* source) {
    const gcDoPhysicsOp* o = dcast<const gcDoPhysicsOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nOperation = o->m_nOperation;
    m_value = o->m_value;
}

void gcDoPhysicsOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
}

float gcDoPhysicsOp::Evaluate() const {
    ePhysics* physics = ePhysics::Get();
    // The value is evaluated once before the switch, so its expression runs even when the
    // operation number is unknown or there is no physics world. As a count, 4.7 gives 4, while 0
    // and -3 give 1.
    const float value = m_value.Evaluate();
    // Counts below one mean one.
    const int count = gcTruncate(value) < 1 ? 1 : gcTruncate(value);
    switch (m_nOperation) {
        case kSubSteps:
            if (physics) physics->SetSubStepCount(count);
            break;
        case kVelocityIterations:
            if (physics) physics->SetVelocityIterations(count);
            break;
        case kPositionIterations:
            if (physics) physics->SetPositionIterations(count);
            break;
        case kGravity:
            // The map keeps the signed value along z and the physics world only its size: -9.8
            // gives the vector (0, 0, -9.8) and 9.8. The two are set independently, so either may
            // be missing.
            if (gcMap::s_pMap) gcMap::s_pMap->SetGravity(mVec3(0.0f, 0.0f, value));
            if (physics) physics->SetGravity(mAbs(value));
            break;
        case kJointLimitFactor:
            if (physics) physics->SetErrorCorrectionFactor(value);
            break;
        case kUnembedFactor:
            if (physics) physics->SetUnembedFactor(value);
            break;
        default: break;
    }
    return 1.0f;
}

// --- Portal Activate ----------------------------------------------------------------------------

bool gcDoPortalActivate::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_bActivate);
        return m_portal.Read(file, pool);
    });
}

void gcDoPortalActivate::AssignCopy(const cBase* source) {
    const gcDoPortalActivate* o = dcast<const gcDoPortalActivate*>(source);
    if (!o) return;
    AssignAction(*o);
    m_bActivate = o->m_bActivate;
    m_portal = o->m_portal;
}

void gcDoPortalActivate::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_portal, mask, this, callback, user, options);
}

float gcDoPortalActivate::Evaluate() const {
    // A portal that can't be found is skipped without changing the result.
    if (ePortal* portal = m_portal.Get(true)) portal->Activate(m_bActivate);
    return 1.0f;
}

// --- Planner Op ---------------------------------------------------------------------------------

gcDoPlannerOp::gcDoPlannerOp(cBase* owner)
    : gcAction(owner), m_entity(this, gcDesiredEntityHelper::kParticipant1), m_time(this), m_participant(this) {}

bool gcDoPlannerOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 5, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        bool ok = m_entity.Read(file, pool);
        // Versions 1 to 3 hold a handle between the entity and the task. It has to be consumed, or
        // the task would be read from the wrong position.
        if (version <= 3) {
            cHandle dropped;
            dropped.Read(block);
        }
        m_task.Read(block);
        ok = m_time.Read(block) && ok;
        // The stored version decides how far the block goes: participant from 2, priority from 3,
        // preplan flag from 5. Version 4 differs from 3 only by the absent handle above.
        if (version >= 2) m_participant.Read(block);
        if (version >= 3) block.Read(m_nPriority);
        if (version >= 5) block.Read(m_bPreplan);
        return ok;
    });
}

void gcDoPlannerOp::AssignCopy(const cBase* source) {
    const gcDoPlannerOp* o = dcast<const gcDoPlannerOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nOperation = o->m_nOperation;
    m_entity = o->m_entity;
    m_task = o->m_task;
    m_time = o->m_time;
    m_participant = o->m_participant;
    m_nPriority = o->m_nPriority;
    m_bPreplan = o->m_bPreplan;
}

void gcDoPlannerOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(m_task, mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_participant.Get(), mask, this, callback, user, options);
}

float gcDoPlannerOp::Evaluate() const {
    gcEntity* entity = gcGetTargetEntity(m_entity, true);
    // The planning state is checked here once for all operations; kStop below writes through it
    // without another check.
    if (!entity || !entity->GetPlanningState()) return 0.0f;
    // The priority is a signed byte in the planner's goal list.
    const char priority = static_cast<char>(static_cast<signed char>(m_nPriority));
    // A priority outside -128 to 127 has wrapped by now: 200 became -56.
    switch (m_nOperation) {
        case kClearGoals: entity->ClearGoalTasks(priority); return 1.0f;
        case kAddGoal:
        case kAddGoalAfterEqual: {
            // The participant is optional; without an expression a null goes to AddGoalTask. The
            // two add operations differ only in the last argument.
            cBase* participant = m_participant ? m_participant->GetObject(true) : nullptr;
            entity->AddGoalTask(m_task, participant, priority, m_nOperation == kAddGoalAfterEqual);
            return 1.0f;
        }
        case kStart:
            // Starting doesn't ask whether a goal is already executing, unlike the stop, subtask
            // and interrupt operations, and is the one case that uses m_time.
            entity->StartExecutingGoalTasks(m_bPreplan, gcSecondsToTicks(m_time.Evaluate()));
            return 1.0f;
        case kStop:
            // Stopping with nothing in progress reports 0.0; otherwise the plan is cleared before
            // the executing flag drops.
            if (!entity->IsExecutingGoalTask()) return 0.0f;
            entity->ClearPlan();
            entity->GetPlanningState()->m_bExecuting = false;
            return 1.0f;
        case kCompleteSubtask:
        case kFailSubtask: {
            if (!entity->IsExecutingGoalTask()) return 0.0f;
            const gcPlannerTask* task = m_task.Get();
            if (!task) return 0.0f;
            const gcPlannerPrimitiveTask* current = entity->GetCurrentSubTask();
            // Only a request for the subtask now in progress has an effect; for a different one
            // nothing changes, yet the result is 1.0. A task that isn't primitive casts to null,
            // and the check of current keeps null from matching null.
            if (current && dcast<const gcPlannerPrimitiveTask*>(task) == current) {
                if (m_nOperation == kCompleteSubtask) {
                    // The state has to move on first, because ExecuteCurSubTask takes whatever
                    // subtask is then current; in reverse order the finished one would be started
                    // again.
                    entity->AdvanceGoalTaskState();
                    entity->ExecuteCurSubTask();
                } else {
                    entity->QueueReplan();
                }
            }
            return 1.0f;
        }
        case kInterrupt: {
            if (!entity->IsExecutingGoalTask()) return 0.0f;
            const gcPlannerPrimitiveTask* current = entity->GetCurrentSubTask();
            // An uninterruptible subtask refuses with 0.0. With no current subtask there is
            // nothing to protect, so the replan is queued.
            if (current && current->m_bUninterruptible) return 0.0f;
            entity->QueueReplan();
            return 1.0f;
        }
        default: return 1.0f;
    }
}
