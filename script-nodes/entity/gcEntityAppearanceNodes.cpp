// Skins, scale, material variables, physics masks, sub-geometry controllers, blend
// weights and animations of an entity.
#include "script-nodes/entity/gcEntityAppearanceNodes.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcSubGeomControllers.h"
#include "physics/ePhysicsController.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eSimulatedBipedController.h"
#include "scene/eAnimation.h"
#include "physics/eDynamicModel.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

cDEFINE_TYPE(gcDoEntitySetSkin, gcAction, 308, "Entity Set Skin", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySetScale, gcAction, 205, "Entity Set Scale", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySetMaterialVariable, gcAction, 2776641239u, "Entity Set Material Variable", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcDoEntitySetCollisionMask, gcAction, 332, "Entity Set Physics Mask", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySetGeomCurveTarget, gcAction, 472, "Entity Set Geom Curve Target", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySubGeomOp, gcAction, 448, "Entity Sub Geom Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySetAnimationBlendWeight, gcAction, 768, "Entity Set Animation Blend Weight", nullptr, nullptr,
             4, 0);
cDEFINE_TYPE(gcDoEntityPlayAnimation, gcAction, 193, "Entity Play Animation", nullptr, nullptr, 4, 0x80);
cDEFINE_TYPE(gcDoEntityPlayPartialBodyAnimation, gcAction, 268, "Entity Play Partial Body Animation", nullptr, nullptr,
             4, 0x80);

namespace appearancenodes {

// Both scale paths raise anything lower to this floor, so a scale of 0 or -2 becomes 0.00001 and a
// model axis is never given a zero or negative factor that came from an expression.
constexpr float kMinScale = 0.00001f;

// Moves the block past a value that old data hold and the node no longer keeps. Skipping it is
// what leaves the reads after it at the right position; the temporary needs an owner only to be
// constructed.
void SkipValue(cBase* owner, cReadBlock& block) {
    gcDesiredValue dropped(owner);
    dropped.SkipRead(block);
}

// The set index a parameter names, or the model's current one without an expression.
int SetIndex(const gcDesiredValue& value, int current) {
    // The fraction is dropped, not rounded: an expression giving 2.9 selects set 2. An empty
    // expression leaves that part of the appearance as it is, so a node can change one set and
    // keep the others.
    return value.IsEmpty() ? current : gcTruncate(value.Evaluate());
}

// A selected object of another type gives an empty handle instead of a wrong cast. That is why
// both play nodes test the handle with Get() before they play it.
cHandleT<eAnimation> Animation(const gcDesiredEntityAnimation& selector) {
    return cHandleT<eAnimation>(dcast<eAnimation*>(selector.Get(true)));
}

// The -1 stands for "no speed given" and is handed on unchanged to PlayAnimation. An expression
// that itself evaluates to -1 cannot be told apart from an empty one.
float Speed(const gcDesiredValue& speed) { return speed.IsEmpty() ? -1.0f : speed.Evaluate(); }

// Reads one mask of a physics controller by kind; false where the kind is the biped
// mask and the controller is no simulated biped.
bool ReadMask(const ePhysicsController* c, int kind, unsigned int* out) {
    // On false nothing is written to out, so callers must leave before using it. The template
    // reader and the writer below switch over the same kinds; a new kind has to be added to all
    // three.
    switch (kind) {
        case gcDoEntitySetCollisionMask::kIgnore: *out = c->GetIgnoreMask(); return true;
        case gcDoEntitySetCollisionMask::kContactReport: *out = c->GetContactReportMask(); return true;
        case gcDoEntitySetCollisionMask::kBiped: {
            const auto* biped = dcast<const eSimulatedBipedController*>(c);
            // The wall walk mask exists on simulated bipeds only, so for this kind the result
            // depends on the controller's type and not just on the kind.
            if (!biped) return false;
            *out = biped->GetWallWalkMask();
            return true;
        }
        // The hit mask is the default case: kHit lands here, and so does a kind value outside the
        // enum.
        default: *out = c->GetHitMask(); return true;
    }
}

// The same choice as ReadMask, made on the template a controller was built from. It serves
// kFromTemplate, which puts the template's mask back on the live controller.
bool ReadTemplateMask(const ePhysicsControllerTemplate* t, int kind, unsigned int* out) {
    switch (kind) {
        case gcDoEntitySetCollisionMask::kIgnore: *out = t->GetIgnoreMask(); return true;
        case gcDoEntitySetCollisionMask::kContactReport: *out = t->GetContactReportMask(); return true;
        case gcDoEntitySetCollisionMask::kBiped: {
            // The template has a biped type of its own, so the cast is to the template class and
            // not to the controller class.
            const auto* biped = dcast<const eSimulatedBipedControllerTemplate*>(t);
            if (!biped) return false;
            *out = biped->GetWallWalkMask();
            return true;
        }
        default: *out = t->GetHitMask(); return true;
    }
}

// Replaces the whole mask of the kind; merging with the old bits is done by the caller beforehand.
// False means that the biped mask was asked of another sort of controller and nothing was written.
bool WriteMask(ePhysicsController* c, int kind, unsigned int mask) {
    switch (kind) {
        case gcDoEntitySetCollisionMask::kIgnore: c->SetIgnoreMask(mask); return true;
        case gcDoEntitySetCollisionMask::kContactReport: c->SetContactReportMask(mask); return true;
        case gcDoEntitySetCollisionMask::kBiped: {
            auto* biped = dcast<eSimulatedBipedController*>(c);
            if (!biped) return false;
            biped->SetWallWalkMask(mask);
            return true;
        }
        default: c->SetHitMask(mask); return true;
    }
}

}  // namespace appearancenodes


// --- Set Skin --------------------------------------------------------------------------------

bool gcDoEntitySetSkin::Read(cFile& file, cMemPool* pool) {
    // Versions 6 to 9 are accepted. The lambda reads the fields in the order in which they are
    // stored, so its statements cannot be rearranged without misreading existing data.
    return gcReadNode<gcAction>(*this, file, pool, 6, 9, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        // The read stands left of && so that it runs even when an earlier one failed. With ok
        // first, a failure would short-circuit the later reads and leave their data unread. The
        // other Read methods here follow the same pattern.
        ok = m_skinIndex.Read(block) && ok;
        ok = m_materialSet.Read(block) && ok;
        // Data of version 6 or 7 have no surface set; the member then stays as constructed.
        if (version >= 8) ok = m_surfaceSet.Read(block) && ok;
        ok = m_maskSet.Read(block) && ok;
        ok = m_source.Read(file, pool) && ok;
        // Both branches end with the skin in m_skin, so Evaluate needs no knowledge of the version
        // that was loaded.
        if (version >= 7) {
            ok = m_skin.Read(file, pool) && ok;
        } else {
            // Older data name the skin directly.
            m_skin.m_selection.m_named.Read(block, pool);
            // Marks the selection as a named one, so that the handle just read is what the
            // selector is set to use. Without it the selector would keep the primary kind it was
            // constructed with.
            m_skin.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
        }
        block.Read(m_nMode);
        // Versions 6, 7 and 8 end with one more value, which has no member any more; version 9 no
        // longer stores it.
        if (version <= 8) appearancenodes::SkipValue(this, block);
        return ok;
    });
}

// Copies the settings of a node of the same type. With a source of another type the cast gives
// null and this node stays untouched. A field added to the class must be added here too, or copies
// silently lose it.
void gcDoEntitySetSkin::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetSkin*>(source);
    if (!other) return;
    // The part inherited from gcAction is copied first by its own helper; the lines below cover
    // just the fields of this class.
    AssignAction(*other);
    m_entity = other->m_entity;
    m_skinIndex = other->m_skinIndex;
    m_materialSet = other->m_materialSet;
    m_surfaceSet = other->m_surfaceSet;
    m_maskSet = other->m_maskSet;
    m_source = other->m_source;
    m_skin = other->m_skin;
    m_nMode = other->m_nMode;
}

void gcDoEntitySetSkin::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    // The base gets the caller's from, while the fields are reported with this node as the holder
    // of the reference. The mode is a plain int and has nothing to report.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_skinIndex.VisitReferences(mask, this, callback, user, options);
    m_materialSet.VisitReferences(mask, this, callback, user, options);
    // Expressions are visited as well as selectors, since an expression may itself hold
    // references. One left out here would be unknown to whoever walks them.
    m_surfaceSet.VisitReferences(mask, this, callback, user, options);
    m_maskSet.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_source, mask, this, callback, user, options);
    cVisitReference(&m_skin, mask, this, callback, user, options);
}

float gcDoEntitySetSkin::Evaluate() const {
    // Limits the action to an entity of this machine. If none is found the node gives 0 and
    // changes nothing, which is how most actions below report a missing entity.
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    eDynamicModel& model = e->GetModel();
    // All four indices are settled before the switch, from the target's own model. Each SetSkin
    // overload takes the three sets along with the skin, so the current ones have to be passed
    // back in to be kept.
    const int skin = appearancenodes::SetIndex(m_skinIndex, model.GetSkinIndex());
    const int material = appearancenodes::SetIndex(m_materialSet, model.GetMaterialSetIndex());
    const int surface = appearancenodes::SetIndex(m_surfaceSet, model.GetSurfaceSetIndex());
    const int maskSet = appearancenodes::SetIndex(m_maskSet, model.GetCollisionMaskSetIndex());
    switch (m_nMode) {
        case kByIndex:
            // A negative index, from the expression or from the model itself, cannot select a skin
            // by number. The entity's own skin handle is used then, and the sets are still
            // applied.
            if (skin >= 0)
                model.SetSkin(skin, material, surface, maskSet);
            else
                model.SetSkin(e->GetSkin(), material, surface, maskSet);
            break;
        case kFromSource: {
            const gcEntity* source = m_source.Get(true);
            // Without a source entity the action stops here, before the model is touched, so the
            // sets are not applied either.
            if (!source) return 0.0f;
            // Only the skin comes from the source. Material, surface and mask sets are still the
            // ones worked out for the target: with the three expressions empty, the target keeps
            // its own sets under the new skin.
            model.SetSkin(source->GetSkin(), material, surface, maskSet);
            break;
        }
        // The selector's result goes straight into the handle without a test, so here, unlike in
        // the source mode, an unresolved skin does not stop the action.
        case kSelected: model.SetSkin(cHandleT<eSkin>(m_skin.Get(true)), material, surface, maskSet); break;
        // A mode outside the enum leaves the model alone but still counts as done, giving 1.
        default: break;
    }
    return 1.0f;
}

// --- Set Scale -------------------------------------------------------------------------------

bool gcDoEntitySetScale::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 4, 4, [&](cReadBlock& block, unsigned int) {
        bool ok = m_entity.Read(file, pool);
        ok = m_scale.Read(block) && ok;
        // The axes code is stored raw and translated at each Evaluate, so the loaded number stays
        // as the data have it and unknown codes need no check here.
        block.Read(m_nAxes);
        return ok;
    });
}

void gcDoEntitySetScale::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetScale*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_scale = other->m_scale;
    m_nAxes = other->m_nAxes;
}

void gcDoEntitySetScale::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_scale.VisitReferences(mask, this, callback, user, options);
}

// Axes as the data names them (1 X, 2 Y, 3 Z, 4 X and Y, 5 Y and Z, 6 X and Z, else
// all three), in the geom's own axis bits.
unsigned int gcDoEntitySetScale::AxisBits(int axes) {
    // Code 6 gives the X and Z bits together and leaves Y alone. Code 0, the member's default, and
    // anything above 6 or below 1 fall to all three axes.
    switch (axes) {
        case 1: return eGeom::kScaleX;
        case 2: return eGeom::kScaleY;
        case 3: return eGeom::kScaleZ;
        case 4: return eGeom::kScaleX | eGeom::kScaleY;
        case 5: return eGeom::kScaleY | eGeom::kScaleZ;
        case 6: return eGeom::kScaleX | eGeom::kScaleZ;
        default: return eGeom::kScaleAxes;
    }
}

float gcDoEntitySetScale::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // One factor is evaluated and applied to all the selected axes; scaling X and Y differently
    // takes two nodes.
    const float scale = m_scale.Evaluate();
    // An expression giving 0.5 passes unchanged, while one giving 0 is raised to the floor. The
    // axis bits are passed alongside so the model knows which axes the factor is meant for.
    e->GetModel().SetScale(scale < appearancenodes::kMinScale ? appearancenodes::kMinScale : scale, AxisBits(m_nAxes));
    return 1.0f;
}

// --- Set Material Variable -------------------------------------------------------------------

bool gcDoEntitySetMaterialVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 4, 5, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        ok = m_value.Read(block) && ok;
        // The blend time sits between the value and the variable number, so the version test must
        // stay at this place. Version 4 leaves the member as constructed.
        if (version >= 5) ok = m_blendTime.Read(block) && ok;
        block.Read(m_nVariable);
        return ok;
    });
}

void gcDoEntitySetMaterialVariable::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetMaterialVariable*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_value = other->m_value;
    m_blendTime = other->m_blendTime;
    m_nVariable = other->m_nVariable;
}

void gcDoEntitySetMaterialVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                    void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
    m_blendTime.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntitySetMaterialVariable::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // The value and the blend time are evaluated anew at each run, while the variable is a fixed
    // number from the data. The time is written in seconds and the model takes it in ticks, hence
    // the conversion.
    e->GetModel().SetMaterialVariable(m_nVariable, m_value.Evaluate(), gcSecondsToTicks(m_blendTime.Evaluate()));
    return 1.0f;
}

// --- Set Physics Mask ------------------------------------------------------------------------

bool gcDoEntitySetCollisionMask::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 7, 8, [&](cReadBlock& block, unsigned int version) {
        // Unlike in the other nodes, the mask and the operation are stored ahead of the entity.
        block.Read(m_nMask);
        block.Read(m_nOperation);
        bool ok = m_entity.Read(file, pool);
        ok = m_source.Read(file, pool) && ok;
        // Version 7 data hold no kind, so the member keeps its default, kHit, and such a node goes
        // on editing the hit mask.
        if (version >= 8) block.Read(m_nKind);
        return ok;
    });
}

void gcDoEntitySetCollisionMask::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetCollisionMask*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nMask = other->m_nMask;
    m_nOperation = other->m_nOperation;
    m_entity = other->m_entity;
    m_source = other->m_source;
    m_nKind = other->m_nKind;
}

void gcDoEntitySetCollisionMask::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                 unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_source, mask, this, callback, user, options);
}

// Works in three steps: read the current mask if the operation builds on it, work out the new
// mask, then write it. Each exit with 0 comes before the write, so a failed run leaves the old
// mask whole.
float gcDoEntitySetCollisionMask::Evaluate() const {
    // Get instead of GetLocalOnly: this action also reaches an entity that belongs to another
    // machine.
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    ePhysicsController* physics = e->GetModel().GetCurrentPhysicsController();
    if (!physics) return 0.0f;

    unsigned int current = 0;
    // Only adding and removing start from the present bits. For the other operations the read is
    // left out, and a biped kind on another sort of controller is then refused at the final write.
    if ((m_nOperation == kAdd || m_nOperation == kRemove) && !appearancenodes::ReadMask(physics, m_nKind, &current)) return 0.0f;

    unsigned int mask = 0;
    // With current 1100 and m_nMask 0110 in binary, kSet gives 0110, kAdd gives 1110 and kRemove
    // gives 1000. Bits of m_nMask that are not set in current make no difference to kRemove.
    switch (m_nOperation) {
        case kSet: mask = m_nMask; break;
        case kAdd: mask = current | m_nMask; break;
        case kRemove: mask = current & ~m_nMask; break;
        case kCopy: {
            const gcEntity* source = m_source.Get(true);
            // The source must have a primary controller as well as a physics controller; the
            // target is held to the same condition before the write.
            if (!source || !source->GetPrimaryController()) return 0.0f;
            const ePhysicsController* other = source->GetModel().GetCurrentPhysicsController();
            // The same kind is read from the source as is written to the target. Copying the biped
            // mask therefore needs a simulated biped on both sides.
            if (!other || !appearancenodes::ReadMask(other, m_nKind, &mask)) return 0.0f;
            break;
        }
        case kFromTemplate: {
            // The template is that of the target's current physics controller, so this undoes
            // earlier edits of the mask without a second entity. A controller without a template
            // gives 0.
            const ePhysicsControllerTemplate* t = physics->GetTemplate();
            if (!t || !appearancenodes::ReadTemplateMask(t, m_nKind, &mask)) return 0.0f;
            break;
        }
        default: break;
    }

    // Tested after the mask has been worked out, so selectors such as m_source have been evaluated
    // by then even if nothing is written.
    if (!e->GetPrimaryController()) return 0.0f;
    // WriteMask fails only for the biped kind on a controller that is no simulated biped; the node
    // passes that on as 0.
    return appearancenodes::WriteMask(physics, m_nKind, mask) ? 1.0f : 0.0f;
}

// --- Geom curve target and sub-geometry operations -------------------------------------------

bool gcDoEntitySetGeomCurveTarget::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 3, [&](cReadBlock& block, unsigned int) {
        bool ok = m_entity.Read(file, pool);
        block.Read(m_nSubGeom);
        block.Read(m_nTargetMode);
        ok = m_point.Read(file, pool) && ok;
        ok = m_target.Read(file, pool) && ok;
        m_node.Read(block);
        // The node name is brought to lower case once at load, so Evaluate hands it over in that
        // form and copies made by AssignCopy have it already.
        m_node.ToLower();
        return ok;
    });
}

void gcDoEntitySetGeomCurveTarget::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetGeomCurveTarget*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_nSubGeom = other->m_nSubGeom;
    m_nTargetMode = other->m_nTargetMode;
    m_point = other->m_point;
    m_target = other->m_target;
    m_node = other->m_node;
}

void gcDoEntitySetGeomCurveTarget::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                   void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
}

float gcDoEntitySetGeomCurveTarget::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // The index is a fixed number from the data, not an expression as in the sub-geometry
    // operation node.
    gcSubGeomController* c = e->GetSubGeomController(m_nSubGeom);
    // Exactly a curve: classes made from it drive their targets themselves.
    if (!c || c->GetType() != gcGeomCurveController::Type()) return 0.0f;
    // The static cast rests on the exact type test above. If that test were loosened to other
    // controllers, this would need a checked cast.
    auto* curve = static_cast<gcGeomCurveController*>(c);
    // Mode 0 follows an entity, at the named node, and mode 1 a point. Only the selector of the
    // active mode is evaluated. Any other mode leaves the curve's target as it was and still gives
    // 1.
    if (m_nTargetMode == 0)
        curve->SetTarget(cHandleT<gcEntity>(m_target.Get(true)), m_node);
    else if (m_nTargetMode == 1)
        curve->SetTarget(cHandleT<ePoint>(m_point.Get(true)));
    return 1.0f;
}

bool gcDoEntitySubGeomOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 2, [&](cReadBlock& block, unsigned int) {
        bool ok = m_entity.Read(file, pool);
        ok = m_subGeom.Read(block) && ok;
        ok = m_point.Read(file, pool) && ok;
        ok = m_target.Read(file, pool) && ok;
        m_name.Read(block);
        m_name.ToLower();
        // The operation is a bare number with no enum; its meaning is set by the case labels in
        // Evaluate, so renumbering those would change what existing data do.
        block.Read(m_nOperation);
        ok = m_value.Read(block) && ok;
        ok = m_time.Read(block) && ok;
        return ok;
    });
}

void gcDoEntitySubGeomOp::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySubGeomOp*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_subGeom = other->m_subGeom;
    m_point = other->m_point;
    m_target = other->m_target;
    m_name = other->m_name;
    m_nOperation = other->m_nOperation;
    m_value = other->m_value;
    m_time = other->m_time;
}

void gcDoEntitySubGeomOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_subGeom.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntitySubGeomOp::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // The sub-geometry index is an expression here and loses its fraction: 1.8 addresses
    // controller 1.
    gcSubGeomController* c = e->GetSubGeomController(gcTruncate(m_subGeom.Evaluate()));
    if (!c) return 0.0f;
    // Both casts are made up front and may give null. An operation that needs the other sort of
    // controller is then passed over, and the node still returns 1, so 1 does not prove that
    // anything changed.
    auto* model = dcast<gcDynamicModelController*>(c);
    auto* particles = dcast<gcParticleSystemController*>(c);
    switch (m_nOperation) {
        // Fading is asked of the base controller, so it works whatever the controller's type. The
        // value is the fade to reach and the time, in seconds, becomes ticks.
        case 0: c->SetFade(m_value.Evaluate(), gcSecondsToTicks(m_time.Evaluate())); break;
        case 1:
            if (particles) m_point.Get(true);
            break;
        case 2:
            if (particles) m_target.Get(true);
            break;
        // Operations 3 to 6 share one body and differ only in the axes they scale.
        case 3:
        case 4:
        case 5:
        case 6:
            if (model) {
                // All three, X, Y, Z.
                static const unsigned int kAxes[] = {eGeom::kScaleAxes, eGeom::kScaleX, eGeom::kScaleY,
                                                     eGeom::kScaleZ};
                const float scale = m_value.Evaluate();
                // Subtracting 3 turns the operation into an index of the table: 3 picks entry 0,
                // all axes, and 6 picks entry 3, Z alone. The case labels keep the index within 0
                // to 3, so a further label here needs a further entry.
                model->SetScale(scale < appearancenodes::kMinScale ? appearancenodes::kMinScale : scale, kAxes[m_nOperation - 3]);
            }
            break;
        case 7:
            // The rate is evaluated only when there is a particle controller to take it, so an
            // expression with side effects does not run for other types.
            if (particles) particles->SetBirthRate(m_value.Evaluate());
            break;
        case 8:
            if (particles) particles->RequestSpawn();
            break;
        default: break;
    }
    return 1.0f;
}

// --- Blend weights and animations ------------------------------------------------------------

bool gcDoEntitySetAnimationBlendWeight::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 4, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        // The first three versions store a nested node at this point that is read past and
        // dropped.
        if (version <= 3) gcSkipNode(block);
        ok = m_weight.Read(block) && ok;
        if (version >= 2) ok = m_blendTime.Read(block) && ok;
        // Version 3 alone has a second dropped node, after the blend time. Version 4 stores the
        // blend node handle in that place.
        if (version == 3) gcSkipNode(block);
        // Data before version 4 name no blend node, so the member stays as constructed and
        // Evaluate's validity test decides whether the node can run.
        if (version >= 4) m_blendNode.Read(block);
        return ok;
    });
}

void gcDoEntitySetAnimationBlendWeight::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetAnimationBlendWeight*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_weight = other->m_weight;
    m_blendTime = other->m_blendTime;
    m_blendNode = other->m_blendNode;
}

void gcDoEntitySetAnimationBlendWeight::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                        void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_weight.VisitReferences(mask, this, callback, user, options);
    m_blendTime.VisitReferences(mask, this, callback, user, options);
    // The blend node is not a selector, so it is reported through the handle inside it and not by
    // its own address.
    cVisitReference(m_blendNode.GetHandle(), mask, this, callback, user, options);
}

float gcDoEntitySetAnimationBlendWeight::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // Checked before the weight and the time are evaluated: without a valid blend node there is
    // nothing to weight, and the node gives 0.
    if (!m_blendNode.IsValid(0)) return 0.0f;
    e->GetModel().SetAnimationBlendNodeWeight(m_blendNode, m_weight.Evaluate(),
                                              gcSecondsToTicks(m_blendTime.Evaluate()));
    return 1.0f;
}

bool gcDoEntityPlayAnimation::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 5, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        // Version 5 has a node and an integer between the entity and the animation. They must be
        // consumed in this order for the animation to be read from its right place.
        if (version == 5) {
            gcSkipNode(block);
            gcSkipInt(block);
        }
        ok = m_animation.Read(file, pool) && ok;
        ok = m_speed.Read(block) && ok;
        return ok;
    });
}

void gcDoEntityPlayAnimation::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityPlayAnimation*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_animation = other->m_animation;
    m_speed = other->m_speed;
}

void gcDoEntityPlayAnimation::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_animation, mask, this, callback, user, options);
    m_speed.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntityPlayAnimation::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // No source and no primary selection means that the node was set up with no animation at all.
    // That is taken as a request to stop the present one, and it succeeds with 1.
    if (!m_animation.GetSource() && m_animation.m_selection.m_primary == gcDesiredObjectHelper::kNone) {
        e->ClearAnimation();
        return 1.0f;
    }
    const cHandleT<eAnimation> animation = appearancenodes::Animation(m_animation);
    // Here an animation was asked for but did not resolve. The node gives 0 and, unlike in the
    // case above, what is playing is left alone.
    if (!animation.Get()) return 0.0f;
    e->PlayAnimation(animation, appearancenodes::Speed(m_speed));
    return 1.0f;
}

bool gcDoEntityPlayPartialBodyAnimation::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 4, 7, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        ok = m_controller.Read(file, pool) && ok;
        // Only version 4 has the extra node and integer, and it has no speed; the speed comes with
        // version 5.
        if (version == 4) {
            gcSkipNode(block);
            gcSkipInt(block);
        }
        ok = m_animation.Read(file, pool) && ok;
        if (version >= 5) ok = m_speed.Read(block) && ok;
        // Version 6 alone ends with an extra byte. Version 7 therefore has the same layout as
        // version 5.
        if (version == 6) gcSkipByte(block);
        return ok;
    });
}

void gcDoEntityPlayPartialBodyAnimation::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityPlayPartialBodyAnimation*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_controller = other->m_controller;
    m_animation = other->m_animation;
    m_speed = other->m_speed;
}

void gcDoEntityPlayPartialBodyAnimation::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                         void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
    cVisitReference(&m_animation, mask, this, callback, user, options);
    m_speed.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntityPlayPartialBodyAnimation::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    gcEnumEntryPair name;
    // The selector fills in the enumeration entry that identifies the partial body layer, and the
    // entity is then searched by that entry.
    m_controller.GetSubObject(&name);
    // The type passed to the lookup is what the static cast relies on; the two have to be changed
    // together.
    auto* body = static_cast<gcPartialBodyController*>(
        e->GetPartialController(name, nullptr, gcPartialBodyController::Type()));
    if (!body) return 0.0f;
    const cHandleT<eAnimation> animation = appearancenodes::Animation(m_animation);
    // Resolved before the layer is switched on, so a missing animation does not leave an activated
    // layer with nothing to play.
    if (!animation.Get()) return 0.0f;
    // An inactive layer plays nothing: it is switched on first, at once.
    if (!body->IsActive()) body->Activate(true, cTimeValue(-1));
    // There is no clearing here as in the full-body node: an empty selection ends above with 0.
    body->PlayAnimation(animation, appearancenodes::Speed(m_speed));
    return 1.0f;
}
