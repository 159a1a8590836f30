// Camera, cinematic and planner values.
#include "script-nodes/entity/gcCameraValues.h"

#include <cfloat>
#include <cmath>

#include "core/cFloatBits.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcPlannerTask.h"
#include "game/gcCamera.h"
#include "game/gcGame.h"
#include "game/gcStreamedCinematic.h"
#include "math/mMath.h"
#include "script/gcScriptUtil.h"

// Five script value nodes turn camera, cinematic and planner state into a float, and one of them,
// the camera variable, can also write. In each node Read takes the selectors in their stored
// order, AssignCopy copies them from a node of the same type, and VisitReferences runs the base
// class first and then reports the node's own references. Evaluate resolves the selectors anew on
// each call and answers 0 when the camera, entity or entry it needs is not there. Reads and writes
// of a camera variable share one slot table, so a code names the same member in both directions.
cDEFINE_TYPE(gcValCameraIsValid, gcValue, 455, "Camera Is Valid", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValCameraValue, gcValue, 207, "Camera Value", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValCameraVariable, gcLValue, 595, "Camera Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValCinematicInfo, gcValue, 477, "Cinematic Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValPlannerInfo, gcValue, 709, "Planner Info", nullptr, nullptr, 4, 0);

namespace camera_values {

float Flag(bool b) { return b ? 1.0f : 0.0f; }
// 180 / pi, since std::asin answers in radians and the field of view is shown in degrees.
constexpr float kRadToDeg = 57.29577951308232f;

// The camera selector's block and nothing else.
template <typename Node>
void CopyCamera(Node& node, const cBase* source) {
    // A source that is not of the node's own type leaves the camera selector as it was.
    const Node* other = dcast<const Node*>(source);
    if (other) node.m_camera = other->m_camera;
}

}  // namespace camera_values


// --- Camera Is Valid --------------------------------------------------------------------------

bool gcValCameraIsValid::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock&, unsigned int) {
        m_camera.Read(file, pool);
        return true;
    });
}

void gcValCameraIsValid::AssignCopy(const cBase* source) { camera_values::CopyCamera(*this, source); }

void gcValCameraIsValid::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    // The base call hands on the caller's `from`, while the selector is reported with this node as
    // its holder.
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
}

// A camera that does not resolve is an ordinary answer here and gives 0.
float gcValCameraIsValid::Evaluate() const { return camera_values::Flag(m_camera.Get(false) != nullptr); }

// --- Camera Value -----------------------------------------------------------------------------

bool gcValCameraValue::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 4, 4, [&](cReadBlock& block, unsigned int) {
        // Camera first, then the number: the order follows the stored data, so swapping the two
        // reads would misread both.
        m_camera.Read(file, pool);
        block.Read(m_nValue);
        return true;
    });
}

void gcValCameraValue::AssignCopy(const cBase* source) {
    const gcValCameraValue* other = dcast<const gcValCameraValue*>(source);
    if (!other) return;
    m_camera = other->m_camera;
    m_nValue = other->m_nValue;
}

void gcValCameraValue::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
}

float gcValCameraValue::Evaluate() const {
    gcCamera* camera = m_camera.Get(true);
    if (!camera) return 0.0f;
    eCamera& view = camera->GetUpdateCamera();
    const mOCS& frame = view.GetCameraToWorld();
    switch (m_nValue) {
        case kHeading:
        case kPitch:
        case kRoll: {
            mVec3 hpr;
            frame.basis.GetHPR(&hpr);
            // The code's distance from kHeading is the index, so the three codes must stay
            // consecutive and in the order GetHPR fills the vector: kHeading reads hpr[0], kRoll
            // hpr[2].
            return hpr[m_nValue - kHeading];
        }
        case kX:
        case kY:
        // The same indexing as for the angles: kX, kY and kZ must stay consecutive.
        case kZ: return frame.position[m_nValue - kX];
        case kHorizontalFOV:
        case kVerticalFOV: {
            // The side planes of the view's own frustum lean by half the field.
            const int plane = m_nValue == kHorizontalFOV ? mFrustum::kLeft : mFrustum::kTop;
            // For both planes the y component is the sine of half the field: y = 0.5 gives 30
            // degrees, doubled to 60. The clamp is needed because rounding can push a unit
            // normal's component just past 1, where asin answers NaN.
            const float y = mClamp(view.GetFrustum().plane[plane].y, -1.0f, 1.0f);
            return 2.0f * std::asin(y) * camera_values::kRadToDeg;
        }
        case kFOVScale:
            // The update has to come before the read, or the answer could be a scalar from an
            // earlier state of the view.
            view.UpdateFOVScalar();
            return view.GetFOVScalar();
        default: return 0.0f;
    }
}

// --- Camera Variable --------------------------------------------------------------------------

namespace camera_values {

// Where a variable lives in the current state, and how it is shown.
struct tSlot {
    // The form tells which pointer is set: `flag` for kBool, `number` for kPlain, kReadOnly and
    // kReciprocal, neither for kNone. Switch on it before following a pointer. kReadOnly differs
    // from kPlain only in that Put ignores it.
    enum tForm { kNone, kPlain, kReadOnly, kBool, kReciprocal };
    tForm form = kNone;
    float* number = nullptr;
    bool* flag = nullptr;
};

// The slot is filled by position, here and in Bool, so the order of the members of tSlot matters.
tSlot Plain(float& f, tSlot::tForm form = tSlot::kPlain) { return tSlot{form, &f, nullptr}; }
tSlot Bool(bool& b) { return tSlot{tSlot::kBool, nullptr, &b}; }

// Maps a variable code to the member behind it. The pointers lead into `s` itself, so a slot is
// good only as long as that state is. The codes are read from files as plain numbers, so
// renumbering a case changes what stored nodes refer to. Codes that Get and Put handle themselves
// have no case here.
tSlot SlotOf(gcCamera::gcState& s, int v) {
    gcCamera::gcEntityFollowState& f = s.m_follow;
    gcHPRMotion& look = s.m_lookOffset;
    gcHPRMotion& orbit = f.m_orbit;
    gcHPRMotion& offset = f.m_orbitOffset;
    gcScalarMotion& path = s.m_path.m_distance;
    switch (v) {
        case 3:
        case 4:
        // A run of codes indexes one vector: code 5 is m_target[5 - 3], its third component. The
        // other runs work the same way from their own first code.
        case 5: return Plain(look.m_target[v - 3]);
        case 6:
        case 7: return Plain(f.m_avoidanceBias.m_target[v - 6]);
        case 8: return Bool(f.m_bSteerByOrbitTarget);
        case 9:
        case 10: return Plain(orbit.m_target[v - 9]);
        case 11: return Plain(f.m_height.m_fTarget);
        case 12: return Plain(f.m_fDesiredDistance);
        case 13:
        case 14:
        // Current values can be read but not written; the writable side of this motion is its
        // target, codes 3 to 5.
        case 15: return Plain(look.m_current[v - 13], tSlot::kReadOnly);
        case 16: return Plain(f.m_fColliderRadius);
        case 17: return Plain(look.m_limits.m_fMaxSpeed);
        case 18: return Plain(orbit.m_limits.m_fMaxSpeed);
        case 19: return Plain(f.m_avoidanceBias.m_limits.m_fMaxSpeed);
        case 20: return Plain(f.m_distance.m_limits.m_fMaxSpeed);
        case 21: return Bool(f.m_bKeepPitch);
        case 22: return Bool(f.m_bHoldHeight);
        // The same member as code 34, in another form: with 0.5 stored, 34 shows 0.5 and 23 shows
        // 1 / (30 * 0.5), about 0.067. Codes 24, 31 and 32 pair with 35, 36 and 37 in the same
        // way.
        case 23: return Plain(orbit.m_limits.m_fAccelTime, tSlot::kReciprocal);
        case 24: return Plain(orbit.m_limits.m_fDecelTime, tSlot::kReciprocal);
        case 25: return Plain(f.m_fMinDistance);
        case 26:
        case 27: return Plain(orbit.m_current[v - 26], tSlot::kReadOnly);
        case 28:
        case 29: return Plain(offset.m_target[v - 28]);
        case 30: return Plain(offset.m_limits.m_fMaxSpeed);
        case 31: return Plain(offset.m_limits.m_fAccelTime, tSlot::kReciprocal);
        case 32: return Plain(offset.m_limits.m_fDecelTime, tSlot::kReciprocal);
        case 33: return Plain(f.m_fListenerFactor);
        case 34: return Plain(orbit.m_limits.m_fAccelTime);
        case 35: return Plain(orbit.m_limits.m_fDecelTime);
        case 36: return Plain(offset.m_limits.m_fAccelTime);
        case 37: return Plain(offset.m_limits.m_fDecelTime);
        case 38: return Plain(path.m_limits.m_fMaxSpeed);
        case 39: return Plain(path.m_limits.m_fAccelTime);
        case 40: return Plain(path.m_limits.m_fDecelTime);
        case 41: return Plain(path.m_fCurrent, tSlot::kReadOnly);
        case 42: return Plain(look.m_limits.m_fAccelTime);
        case 43: return Plain(look.m_limits.m_fDecelTime);
        case 44: return Plain(f.m_pullIn.m_fTarget);
        case 45: return Plain(f.m_distance.m_limits.m_fAccelTime);
        case 46: return Plain(f.m_distance.m_limits.m_fDecelTime);
        // An unknown code gives an empty slot, which reads as 0 and ignores writes.
        default: return tSlot{};
    }
}

// 1 / (30 a): an acceleration time shown as a rate per frame. A 0 (or a number
// whose rate a float cannot hold) has no rate; false then.
bool Reciprocal(float a, float* out) {
    // The formula is its own inverse, so Get and Put both use it: 0.5 becomes about 0.067, and
    // 0.067 becomes about 0.5 again. On false `out` is left untouched, and the callers rely on
    // that result.
    if (!cIsFinite(a) || a == 0.0f) return false;
    // Worked in double so that neither the product nor the quotient overflows before the range
    // test. An `a` of 1e-41 gives about 3.3e39, which is past FLT_MAX and is turned down instead
    // of being converted.
    const double r = 1.0 / (30.0 * static_cast<double>(a));
    if (!(std::fabs(r) <= static_cast<double>(FLT_MAX))) return false;
    *out = static_cast<float>(r);
    return true;
}

}  // namespace camera_values

bool gcValCameraVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_camera.Read(file, pool);
        // The flag is stored as one byte between the camera and the variable code; any value but 0
        // counts as true.
        unsigned char locked = 0;
        block.Read(locked);
        m_bLocked = locked != 0;
        block.Read(m_nVariable);
        return true;
    });
}

void gcValCameraVariable::AssignCopy(const cBase* source) {
    const gcValCameraVariable* other = dcast<const gcValCameraVariable*>(source);
    if (!other) return;
    m_camera = other->m_camera;
    m_bLocked = other->m_bLocked;
    m_nVariable = other->m_nVariable;
}

void gcValCameraVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
}

float gcValCameraVariable::Get(const gcCamera& camera, int v) {
    // The rotation comes from the camera and not from its state, so it has no slot, and Put cannot
    // write codes 0 to 2.
    if (v >= 0 && v <= 2) return camera.GetRotation()[v];
    // The pitch limits are static on gcCamera: they do not depend on which camera was passed.
    if (v == kMinPitch) return gcCamera::GetMinPitch();
    if (v == kMaxPitch) return gcCamera::GetMaxPitch();
    // The slot table is shared with writing; reading does not change the state.
    const camera_values::tSlot slot = camera_values::SlotOf(*const_cast<gcCamera&>(camera).GetCurrentState(), v);
    switch (slot.form) {
        case camera_values::tSlot::kPlain:
        case camera_values::tSlot::kReadOnly: return *slot.number;
        case camera_values::tSlot::kBool: return camera_values::Flag(*slot.flag);
        case camera_values::tSlot::kReciprocal: {
            float shown = 0.0f;
            // A stored time that has no rate, such as 0, shows as 0.
            return camera_values::Reciprocal(*slot.number, &shown) ? shown : 0.0f;
        }
        default: return 0.0f;
    }
}

// Writes through the slot that Get reads. Read-only and unknown codes are dropped without a sign
// to the caller.
void gcValCameraVariable::Put(gcCamera& camera, int v, float x) {
    if (v == kMinPitch) {
        // This sets a limit shared by all cameras, not just by the one selected.
        gcCamera::SetMinPitch(x);
        return;
    }
    if (v == kMaxPitch) {
        gcCamera::SetMaxPitch(x);
        return;
    }
    const camera_values::tSlot slot = camera_values::SlotOf(*camera.GetCurrentState(), v);
    switch (slot.form) {
        case camera_values::tSlot::kPlain: *slot.number = x; return;
        // Any number but 0 sets the flag, so a written 0.5 reads back as 1.
        case camera_values::tSlot::kBool: *slot.flag = x != 0.0f; return;
        case camera_values::tSlot::kReciprocal: {
            // A rate of 0 has no acceleration time: the stored one stays.
            float stored = 0.0f;
            // The script gives a rate and the state keeps a time: writing 0.1 stores 1 / (30 *
            // 0.1), about 0.33.
            if (camera_values::Reciprocal(x, &stored)) *slot.number = stored;
            return;
        }
        default: return;
    }
}

float gcValCameraVariable::Evaluate() const {
    const gcCamera* camera = m_camera.Get(true);
    return camera ? Get(*camera, m_nVariable) : 0.0f;
}

void gcValCameraVariable::Set(float x) {
    gcCamera* camera = m_camera.Get(true);
    // The lock flag must match the camera's mode: a locked node writes only while the camera is
    // script controlled, an unlocked one only while it is not. Evaluate has no such condition, so
    // reading works in both modes.
    if (!camera || m_bLocked != camera->IsScriptControlled()) return;
    Put(*camera, m_nVariable, x);
}

// --- Cinematic Info ---------------------------------------------------------------------------

bool gcValCinematicInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        // A version 1 block holds none of the selectors; they keep the values they had before the
        // read.
        if (version >= 2) {
            block.Read(m_nQuery);
            m_group.Read(block);
            m_entry.Read(block);
        }
        return true;
    });
}

void gcValCinematicInfo::AssignCopy(const cBase* source) {
    const gcValCinematicInfo* other = dcast<const gcValCinematicInfo*>(source);
    if (!other) return;
    m_nQuery = other->m_nQuery;
    m_group = other->m_group;
    m_entry = other->m_entry;
}

void gcValCinematicInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_group.VisitReferences(mask, this, callback, user, options);
    m_entry.VisitReferences(mask, this, callback, user, options);
}

float gcValCinematicInfo::Evaluate() const {
    if (m_nQuery == kFullscreenPlaying) return camera_values::Flag(gcStreamedCinematic::IsFullscreenPlaying());
    // This must come before the modulo below: a query of -1 would give (-1 - 1) % 3 = -2, an index
    // outside the table.
    if (m_nQuery < kHasCinematic || m_nQuery > kLastQuery) return 0.0f;
    // Each group of three asks the owner of this node, the current map, the game.
    static constexpr gcGame::gcFindStreamedCinematicContext kContexts[] = {gcGame::kFindInOwner, gcGame::kFindInMap,
                                                                           gcGame::kFindInGame};
    // Relies on the codes running in threes from 1, in the order of the table: query 5 gives (5 -
    // 1) % 3 = 1, the map.
    const gcGame::gcFindStreamedCinematicContext context = kContexts[(m_nQuery - 1) % 3];
    const int group = gcTruncate(m_group.Evaluate());
    if (m_nQuery < kGroupCount) {
        const gcStreamedCinematicConfig* config =
            gcGame::FindStreamedCinematic(group, gcTruncate(m_entry.Evaluate()), context, this);
        // An entry that exists but names no cinematic counts as not there.
        return camera_values::Flag(config && !config->m_streamedCinematic.IsNull());
    }
    const gcGame::ConfigGroups* groups = gcGame::FindStreamedCinematicConfigGroups(context, this);
    if (!groups) return 0.0f;
    // Counting groups needs no group index, so this answers before the index is checked.
    if (m_nQuery < kConfigCount) return static_cast<float>(groups->GetSize());
    // The index comes from a script expression and can be any number; one outside the list counts
    // as an empty group.
    if (group < 0 || group >= groups->GetSize()) return 0.0f;
    const gcStreamedCinematicConfigGroup* g = groups->Get(group);
    return g ? static_cast<float>(g->m_configs.GetSize()) : 0.0f;
}

// --- Planner Info -----------------------------------------------------------------------------

bool gcValPlannerInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        // Query, entity, task is the stored order, and the reads must keep it.
        block.Read(m_nQuery);
        m_entity.Read(file, pool);
        m_task.Read(block);
        return true;
    });
}

void gcValPlannerInfo::AssignCopy(const cBase* source) {
    const gcValPlannerInfo* other = dcast<const gcValPlannerInfo*>(source);
    if (!other) return;
    m_nQuery = other->m_nQuery;
    m_entity = other->m_entity;
    m_task = other->m_task;
}

void gcValPlannerInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(m_task, mask, this, callback, user, options);
}

float gcValPlannerInfo::Evaluate() const {
    const gcEntity* e = m_entity.GetLocalOnly(true);
    const gcEntityPlanningState* s = e ? e->GetPlanningState() : nullptr;
    // Covers a missing entity as well as one without a planning state, so the cases below may use
    // both `e` and `s` unchecked.
    if (!s) return 0.0f;
    switch (m_nQuery) {
        case kIsCurrentGoal: {
            const gcGoalTaskConfig* goal = s->GetGoal(s->m_nCurrentGoal);
            // An unset task is ruled out first, so that it cannot match a goal whose own task is
            // unset.
            return camera_values::Flag(goal && !m_task.IsNull() && goal->m_task == m_task);
        }
        case kIsAnyGoal:
            // As for the current goal, an unset task matches nothing; otherwise the first equal
            // task among the entity's goals settles the answer.
            if (m_task.IsNull()) return 0.0f;
            for (int i = 0; i < e->GetNumGoalTasks(); ++i)
                if (e->GetGoalTask(i) == m_task) return 1.0f;
            return 0.0f;
        // Looks only at the subtask now running; m_task plays no part, and without a subtask the
        // answer is 0.
        case kIsUninterruptible: {
            const gcPlannerPrimitiveTask* task = e->GetCurrentSubTask();
            return camera_values::Flag(task && task->m_bUninterruptible);
        }
        default: return 0.0f;
    }
}
