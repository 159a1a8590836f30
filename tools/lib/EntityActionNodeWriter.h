// Writes the blocks of the entity actions on attachment and entity loops,
// controllers, and appearance and animation: one writer per class, each field in
// block order and present only in the versions that hold it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace node_id {
// Gives callers the object ids, input structs and factory functions for describing entity actions
// in code. A caller fills a struct or passes arguments, gets back a Node, and can place that Node
// in the body list of another action, as the loop writers allow. Actions with many fields take a
// struct whose defaults can be overridden one at a time; the others use default arguments. The
// version picks the layout, and a value that the chosen version has no field for is ignored
// without any error.
constexpr uint32_t kDoEntityAttach = 342;
constexpr uint32_t kDoEntityFindAttachedBase = 343;
constexpr uint32_t kDoEntityFindAttached = 345;
constexpr uint32_t kDoEntityForEachAttached = 346;
constexpr uint32_t kDoEntityForEach = 310;
constexpr uint32_t kDoEntitySetPrimaryController = 285;
constexpr uint32_t kDoEntityActivatePartialController = 266;
constexpr uint32_t kDoEntitySendPartialControllerMessage = 267;
constexpr uint32_t kDoEntityBipedSetShape = 393;
constexpr uint32_t kDoEntitySetIkTarget = 185001844u;
constexpr uint32_t kDoEntitySetLookAtTarget = 283;
constexpr uint32_t kDoEntityPartialBodyAttack = 329;
constexpr uint32_t kDoEntityAttack = 328;
constexpr uint32_t kDoEntitySetSkin = 308;
constexpr uint32_t kDoEntitySetScale = 205;
// The unsigned suffix matters for the type: 2776641239 is above 2147483647, the largest signed
// 32-bit value, but fits in uint32_t.
constexpr uint32_t kDoEntitySetMaterialVariable = 2776641239u;
constexpr uint32_t kDoEntitySetCollisionMask = 332;
constexpr uint32_t kDoEntitySetGeomCurveTarget = 472;
constexpr uint32_t kDoEntitySubGeomOp = 448;
constexpr uint32_t kDoEntitySetAnimationBlendWeight = 768;
constexpr uint32_t kDoEntityPlayAnimation = 193;
constexpr uint32_t kDoEntityPlayPartialBodyAnimation = 268;
}  // namespace node_id

// A typed selector of the family (point, skin, attack, animation) by primary code.
Embed FamilySel(uint32_t version, int primary, ObjRef named = {});
// An enumeration-entry pair as lists of categories hold it.
struct EntryPair {
    ObjRef enumeration;
    // Written right after the enumeration reference, so the two members together make one list
    // entry.
    uint32_t sub = 0;
};

// --- Attachment and loops ---------------------------------------------------------------------

struct AttachData {
    // Version 5 or lower leaves out heading, pitch and roll even when they are set.
    uint32_t version = 6;
    int operation = 0;
    Embed entity, parent;
    std::string node;
    Node index, speed;
    Node heading, pitch, roll;  // from 6
};
// A null entity is written with primary 1 and a null parent with primary 0.
Node EntityAttach(const AttachData& d);

// Input for the base block common to the find and for-each actions. What differs between them,
// tempObject or the body, is passed to the factory separately.
struct FindAttachedData {
    int startKind = 0;
    Embed entity;
    int categoryMode = 3;
    int activity = 2;
    int direction = 0;
    Embed tmpl;  // null: a named template selector naming nothing
    std::vector<EntryPair> categories;
    // Version of the nested base block only. The factories take the version of the outer block as
    // their own argument, so the two can be set independently.
    uint32_t baseVersion = 2;
};
Node EntityFindAttached(const FindAttachedData& d, int tempObject, uint32_t version = 1);
Node EntityForEachAttached(const FindAttachedData& d, const Nodes& body, uint32_t version = 1);

struct ForEachData {
    // The highest check in the writer is for 8, so 9 yields the same fields as 8 and differs only
    // in the version passed on.
    uint32_t version = 9;
    int filter = 0;
    int set = 0;
    // Null gives the same empty named selector as in FindAttachedData.
    Embed tmpl;
    Nodes body;
    std::vector<EntryPair> categories;
    // All 32 bits are set by default; the value is dropped below version 5.
    uint32_t mask = 0xFFFFFFFFu;  // from 5
    Node bitNumber;               // from 6
    Embed centre;                 // from 8 (null: primary none)
    Node radius;                  // from 8
};
Node EntityForEach(const ForEachData& d);

// --- Controllers --------------------------------------------------------------------------------

Node EntitySetPrimaryController(const Embed& entity, const EntrySel& name, bool useTemplateDefault = false,
                                uint32_t version = 6);
// The blend is written from version 3 on, which is the default.
Node EntityActivatePartialController(const Embed& entity, int operation, const EntrySel& name, const Node& blend = {},
                                     uint32_t version = 3);
// An empty parameter list is still written, as a count of 0.
Node EntitySendPartialControllerMessage(const Embed& entity, const EntrySel& name, const EntrySel& message,
                                        const Nodes& parameters = {}, uint32_t version = 3);
// Versions 1 to 5: the size where the version holds it, the kind as an int up to 3.
Node EntitySetShape(const Embed& entity, std::array<float, 3> size, int kind, const Node& kindValue = {},
                    bool flag = true, uint32_t version = 5);
Node EntitySetIkTarget(const Embed& entity, const EntrySel& name, int mode, ObjRef point, const Embed& target,
                       const std::string& node, const Node& blend = {}, uint32_t version = 1);
Node EntitySetLookAtTarget(const Embed& entity, const EntrySel& name, int mode, ObjRef point, const Embed& target,
                           const std::string& node, uint32_t version = 2);
// The attack embed is run without a null check and must be set; a null entity falls back to
// primary 0.
Node EntityAttack(const Embed& entity, int operation, const Embed& attack, uint32_t version = 6);
Node EntityPartialBodyAttack(const Embed& entity, int operation, const Embed& attack, const EntrySel& name,
                             uint32_t version = 6);

// --- Appearance and animation -------------------------------------------------------------------

struct SkinData {
    // At the default of 9 the block has the surface parameter and the skin selector, and no
    // trailing constant.
    uint32_t version = 9;
    Embed entity;
    Node skin, material, surface, mask;  // surface from 8
    Embed source;
    int skinPrimary = 1;  // from 7: the skin selector
    ObjRef skinNamed;     // below 7: the bare handle
    int mode = 0;
};
Node EntitySetSkin(const SkinData& d);
Node EntitySetScale(const Embed& entity, const Node& scale, int axes, uint32_t version = 4);
Node EntitySetMaterialVariable(const Embed& entity, const Node& value, const Node& blend, int index,
                               uint32_t version = 5);
// With version 7 or lower the kind argument is not written.
Node EntitySetCollisionMask(uint32_t mask, int operation, const Embed& entity, const Embed& source, int kind = 0,
                            uint32_t version = 8);
Node EntitySetGeomCurveTarget(const Embed& entity, int subGeom, int mode, const Embed& point, const Embed& target,
                              const std::string& node, uint32_t version = 3);
Node EntitySubGeomOp(const Embed& entity, const Node& subGeom, const Embed& point, const Embed& target, int operation,
                     const Node& value, const Node& time = {}, uint32_t version = 2);
// Config and entry are written only from version 4; lower versions ignore them.
Node EntitySetAnimationBlendWeight(const Embed& entity, const Node& weight, const Node& blend, ObjRef config,
                                   uint32_t entry, uint32_t version = 4);
// The animation embed is required here and in the partial-body form, since neither writer has a
// fallback for it.
Node EntityPlayAnimation(const Embed& entity, const Embed& animation, const Node& speed = {}, uint32_t version = 6);
Node EntityPlayPartialBodyAnimation(const Embed& entity, const EntrySel& name, const Embed& animation,
                                    const Node& speed = {}, uint32_t version = 7);

}  // namespace fixture
