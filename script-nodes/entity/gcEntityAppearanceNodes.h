// Actions on how an entity looks, collides and moves its model: skins and their
// sets, scale, material variables, physics masks, sub-geometry controllers, blend
// weights and animations.
#pragma once
#include "core/cHandle.h"
#include "core/cName.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "script/gcExpression.h"

// Gives a model a skin found in one of three ways, together with its material, surface and
// collision mask sets. The mode picks which of the skin fields counts; the sets apply in all three
// modes.
class gcDoEntitySetSkin : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetSkin)

    enum gcMode : int { kByIndex = 0, kFromSource = 1, kSelected = 2 };

    // Each selector and expression gets this node as its owner, which is why the members can be
    // built only from within the constructor.
    explicit gcDoEntitySetSkin(cBase* owner)
        : gcAction(owner), m_entity(this), m_skinIndex(this), m_materialSet(this), m_surfaceSet(this),
          m_maskSet(this), m_source(this), m_skin(this) {}
    // Versions 6 to 9: 8 adds the surface set; below 7 the skin is a bare handle.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Runs the action and returns 1 when it went through, 0 when something it needs was not found.
    // The other actions here keep to the same convention.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    // Used with kByIndex. Empty means the model's current index, and a negative result falls back
    // to the entity's own skin.
    gcDesiredValue m_skinIndex;
    // This and the next two are independent of each other: an empty expression keeps the model's
    // present set.
    gcDesiredValue m_materialSet;
    gcDesiredValue m_surfaceSet;
    gcDesiredValue m_maskSet;
    // Read with kFromSource only; it lends its skin but not its sets.
    gcDesiredEntity m_source;
    gcDesiredSkin m_skin;
    int m_nMode = kByIndex;
};

// Scales the model by one evaluated factor on the axes chosen by a code.
class gcDoEntitySetScale : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetScale)

    // Below this a scale is raised to it.
    static constexpr float kMinScale = 0.00001f;

    explicit gcDoEntitySetScale(cBase* owner) : gcAction(owner), m_entity(this), m_scale(this) {}
    // Version 4 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // The geom's axis bits of an axes code; unknown codes mean all three.
    static unsigned int AxisBits(int axes);

    gcDesiredEntity m_entity;
    gcDesiredValue m_scale;
    // Code as stored in the data. The default 0 is none of the single or paired codes and so
    // scales all three axes.
    int m_nAxes = 0;
};

// Sets one numbered material variable of the model, reaching the value over a blend time.
class gcDoEntitySetMaterialVariable : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetMaterialVariable)

    explicit gcDoEntitySetMaterialVariable(cBase* owner)
        : gcAction(owner), m_entity(this), m_value(this), m_blendTime(this) {}
    // Versions 4 and 5 (5 adds the blend time).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredValue m_value;
    // In seconds; turned into ticks when the node runs.
    gcDesiredValue m_blendTime;
    int m_nVariable = 0;
};

// Sets, copies or edits one of the masks of the entity's physics controller; any
// machine's entity.
class gcDoEntitySetCollisionMask : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetCollisionMask)

    enum gcOperation : int { kSet = 0, kCopy = 1, kFromTemplate = 2, kAdd = 3, kRemove = 4 };
    // Chooses the mask that is read and written. Values outside the enum are treated as kHit.
    // kBiped works only on a simulated biped and otherwise makes the action give 0.
    enum gcKind : int { kHit = 0, kIgnore = 1, kBiped = 2, kContactReport = 3 };

    explicit gcDoEntitySetCollisionMask(cBase* owner) : gcAction(owner), m_entity(this), m_source(this) {}
    // Versions 7 and 8 (8 adds the mask kind).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Operand of kSet, kAdd and kRemove. Copying and resetting from the template ignore it and
    // take the mask from elsewhere.
    unsigned int m_nMask = 0;
    int m_nOperation = kSet;
    gcDesiredEntity m_entity;
    // Needed for kCopy only; with the other operations it is never evaluated.
    gcDesiredEntity m_source;
    int m_nKind = kHit;
};

// Points a curve sub-geometry of the entity at another entity's node or at a point. The controller
// must be of exactly the curve type; derived types are refused with 0.
class gcDoEntitySetGeomCurveTarget : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetGeomCurveTarget)

    explicit gcDoEntitySetGeomCurveTarget(cBase* owner) : gcAction(owner), m_entity(this), m_point(this), m_target(this) {}
    // Version 3 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    int m_nSubGeom = 0;
    // 0 takes m_target with m_node, 1 takes m_point; other values change nothing.
    int m_nTargetMode = 0;
    gcDesiredPoint m_point;
    gcDesiredEntity m_target;
    // Held in lower case from loading on. Code that fills it by another way than Read has to lower
    // it itself to match.
    cName m_node;
};

// Fades, scales and drives the particles of a sub-geometry controller.
class gcDoEntitySubGeomOp : public gcAction {
    cDECLARE_TYPE(gcDoEntitySubGeomOp)

    explicit gcDoEntitySubGeomOp(cBase* owner)
        : gcAction(owner), m_entity(this), m_subGeom(this), m_point(this), m_target(this), m_value(this),
          m_time(this) {}
    // Version 2 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredValue m_subGeom;
    gcDesiredPoint m_point;
    gcDesiredEntity m_target;
    cName m_name;
    // 0 fades, 3 scales all axes, 4 to 6 scale X, Y or Z, 7 sets the birth rate and 8 requests a
    // spawn. Scaling needs a dynamic model controller, 7 and 8 a particle system.
    int m_nOperation = 0;
    // Its meaning follows the operation: the fade, the scale factor or the birth rate. A spawn
    // request does not use it.
    gcDesiredValue m_value;
    // Seconds, used by the fade alone.
    gcDesiredValue m_time;
};

// Moves the weight of one node in the model's animation blending to an evaluated value over a
// blend time.
class gcDoEntitySetAnimationBlendWeight : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetAnimationBlendWeight)

    explicit gcDoEntitySetAnimationBlendWeight(cBase* owner)
        : gcAction(owner), m_entity(this), m_weight(this), m_blendTime(this) {}
    // Versions 1 to 4; only 4 names the blend node.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredValue m_weight;
    gcDesiredValue m_blendTime;
    // Names the blend node directly rather than through a selector, so it needs no owner. It must
    // be valid for the action to do anything.
    eAnimationBlendNodeHandle m_blendNode;
};

// Plays an animation on the whole entity, or clears the present one when the selection is left at
// none.
class gcDoEntityPlayAnimation : public gcAction {
    cDECLARE_TYPE(gcDoEntityPlayAnimation)

    explicit gcDoEntityPlayAnimation(cBase* owner) : gcAction(owner), m_entity(this), m_animation(this), m_speed(this) {}
    // Versions 5 and 6 (5 holds dropped fields).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEntityAnimation m_animation;
    // When empty, -1 is passed to the entity in place of a speed.
    gcDesiredValue m_speed;
};

// Plays an animation on one partial body layer of the entity, switching the layer on first if it
// is inactive.
class gcDoEntityPlayPartialBodyAnimation : public gcAction {
    cDECLARE_TYPE(gcDoEntityPlayPartialBodyAnimation)

    explicit gcDoEntityPlayPartialBodyAnimation(cBase* owner)
        : gcAction(owner), m_entity(this), m_controller(this), m_animation(this), m_speed(this) {}
    // Versions 4 to 7.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    // Identifies the layer by an enumeration entry. If the entity has no partial body controller
    // under it, the action gives 0.
    gcDesiredEnumerationEntry m_controller;
    gcDesiredEntityAnimation m_animation;
    gcDesiredValue m_speed;
};
