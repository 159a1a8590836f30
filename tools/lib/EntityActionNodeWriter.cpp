// The node writers of the attachment, loop, controller and appearance actions.
#include "tools/lib/EntityActionNodeWriter.h"

namespace fixture {

// Builds deferred writers: a factory copies its arguments into a lambda and returns it, and the
// fields reach the file only when the result is run on a DataFileWriter. Most factories hand
// ActionNode an id, a version and that lambda; the two attached-entity actions open their own
// object and nest a shared base block in it. Small helpers put a default selector where an
// optional embed is null, so the slot is still filled. The order of calls in a lambda is the
// layout of the block, and version tests add, drop or replace fields.
Embed FamilySel(uint32_t version, int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesired(w, version, primary, named); };
}

namespace {

// A null embed still fills its slot, with a plain entity selector. The fallback primary is 0
// unless the caller passes another; the attach and find writers pass 1 for their main entity.
void Sel(DataFileWriter& w, const Embed& e, int fallbackPrimary = 0) {
    if (e)
        e(w);
    else
        WriteDesiredEntity(w, fallbackPrimary);
}

// A null template is written as primary 7 with an empty reference, so the fields after it keep
// their place.
void TemplateOrNone(DataFileWriter& w, const Embed& t) {
    if (t)
        t(w);
    else
        WriteDesiredEntityTemplate(w, 7, ObjRef{}, nullptr);
}

// Writes a count and then both halves of each pair: two pairs give 2, ref, sub, ref, sub, and an
// empty list gives just 0.
void Pairs(DataFileWriter& w, const std::vector<EntryPair>& list) {
    w.S32(static_cast<int32_t>(list.size()));
    for (const EntryPair& p : list) {
        WriteObjRef(w, p.enumeration);
        w.U32(p.sub);
    }
}

void Bool(DataFileWriter& w, bool b) { w.U8(b ? 1 : 0); }

// Writes the nested block that both attached-entity actions share. It has its own Begin and End
// under baseVersion and holds the ActionBase header, so callers must not write that header again.
void FindBase(DataFileWriter& w, const FindAttachedData& d) {
    w.Begin(d.baseVersion);
    ActionBase(w);
    w.S32(d.startKind);
    Sel(w, d.entity, 1);
    w.S32(d.categoryMode).S32(d.activity).S32(d.direction);
    TemplateOrNone(w, d.tmpl);
    Pairs(w, d.categories);
    w.End();
}

// Both attack actions up to the controller name.
void AttackFields(DataFileWriter& w, const Embed& entity, int operation, const Embed& attack, uint32_t version) {
    Sel(w, entity);
    w.S32(operation);
    // Has no fallback, unlike the entity above, so the caller must pass a usable attack embed.
    attack(w);
    // Version 5 alone has this constant; in 4 or 6 the shared fields end with the attack.
    if (version == 5) Param(w, Num(1.0f));
}

}  // namespace

// --- Attachment and loops ---------------------------------------------------------------------

Node EntityAttach(const AttachData& d) {
    return ActionNode(node_id::kDoEntityAttach, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        Sel(w, d.entity, 1);
        Sel(w, d.parent);
        w.Name(d.node);
        Param(w, d.index);
        Param(w, d.speed);
        if (d.version >= 6) {
            Param(w, d.heading);
            Param(w, d.pitch);
            Param(w, d.roll);
        }
    });
}

// Opens the object by hand because the action header goes inside the block that FindBase nests
// here. The tempObject value follows that block but is still inside the outer one.
Node EntityFindAttached(const FindAttachedData& d, int tempObject, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(node_id::kDoEntityFindAttached).Begin(version);
        FindBase(w, d);
        w.S32(tempObject);
        w.End();
    };
}

// Framed like EntityFindAttached, with the body list in place of tempObject.
Node EntityForEachAttached(const FindAttachedData& d, const Nodes& body, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(node_id::kDoEntityForEachAttached).Begin(version);
        FindBase(w, d);
        List(w, body);
        w.End();
    };
}

Node EntityForEach(const ForEachData& d) {
    return ActionNode(node_id::kDoEntityForEach, d.version, [=](DataFileWriter& w) {
        w.S32(d.filter).S32(d.set);
        TemplateOrNone(w, d.tmpl);
        List(w, d.body);
        // Categories follow the body here, whereas FindBase puts them straight after the template.
        Pairs(w, d.categories);
        if (d.version >= 5) w.U32(d.mask);
        if (d.version >= 6) Param(w, d.bitNumber);
        // The checks add up: version 7 ends with mask and bitNumber, while 8 and 9 also have the
        // centre selector and radius.
        if (d.version >= 8) {
            Sel(w, d.centre, 0);
            Param(w, d.radius);
        }
    });
}

// --- Controllers --------------------------------------------------------------------------------

Node EntitySetPrimaryController(const Embed& entity, const EntrySel& name, bool useTemplateDefault, uint32_t version) {
    return ActionNode(node_id::kDoEntitySetPrimaryController, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        if (version >= 5) WriteEntrySel(w, name);
        // Version 4 has three fixed values where version 5 has the name, so the name argument is
        // dropped for it. Version 6 writes entity, name and useTemplateDefault.
        if (version == 4) {
            Param(w, Num(3.0f));
            Bool(w, true);
            Bool(w, true);
        }
        if (version >= 6) Bool(w, useTemplateDefault);
    });
}

Node EntityActivatePartialController(const Embed& entity, int operation, const EntrySel& name, const Node& blend,
                                     uint32_t version) {
    return ActionNode(node_id::kDoEntityActivatePartialController, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        w.S32(operation);
        WriteEntrySel(w, name);
        if (version >= 3) Param(w, blend);
    });
}

Node EntitySendPartialControllerMessage(const Embed& entity, const EntrySel& name, const EntrySel& message,
                                        const Nodes& parameters, uint32_t version) {
    return ActionNode(node_id::kDoEntitySendPartialControllerMessage, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        WriteEntrySel(w, name);
        WriteEntrySel(w, message);
        // The count must equal the number of records after it, so both come from the same vector.
        w.S32(static_cast<int32_t>(parameters.size()));
        for (const Node& p : parameters) Record(w, p);
        w.NoObject();  // no event parameters
    });
}

Node EntitySetShape(const Embed& entity, std::array<float, 3> size, int kind, const Node& kindValue, bool flag,
                    uint32_t version) {
    return ActionNode(node_id::kDoEntityBipedSetShape, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        if (version != 2) w.Vec3(size);
        // From version 4 the kind is a parameter. A null kindValue is replaced by kind as a float
        // constant, so kind 2 becomes Num(2.0f); when kindValue is given, kind is ignored.
        if (version <= 3)
            w.S32(kind);
        else
            Param(w, kindValue ? kindValue : Num(static_cast<float>(kind)));
        // Version 1 ends with a fixed true whatever flag holds, 2 to 4 have no trailing byte, and
        // 5 writes flag.
        if (version == 1) Bool(w, true);
        if (version >= 5) Bool(w, flag);
    });
}

// Writes both point and target whatever the mode is; no choice between them is made here.
Node EntitySetIkTarget(const Embed& entity, const EntrySel& name, int mode, ObjRef point, const Embed& target,
                       const std::string& node, const Node& blend, uint32_t version) {
    return ActionNode(node_id::kDoEntitySetIkTarget, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        WriteEntrySel(w, name);
        w.S32(mode);
        WriteObjRef(w, point);
        Sel(w, target);
        w.Name(node);
        Param(w, blend);
    });
}

Node EntitySetLookAtTarget(const Embed& entity, const EntrySel& name, int mode, ObjRef point, const Embed& target,
                           const std::string& node, uint32_t version) {
    return ActionNode(node_id::kDoEntitySetLookAtTarget, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        WriteEntrySel(w, name);
        w.S32(mode);
        WriteObjRef(w, point);
        Sel(w, target);
        w.Name(node);
    });
}

Node EntityAttack(const Embed& entity, int operation, const Embed& attack, uint32_t version) {
    return ActionNode(node_id::kDoEntityAttack, version,
                  [=](DataFileWriter& w) { AttackFields(w, entity, operation, attack, version); });
}

// Appends the controller entry to the fields shared with EntityAttack, so a change in AttackFields
// alters both actions.
Node EntityPartialBodyAttack(const Embed& entity, int operation, const Embed& attack, const EntrySel& name,
                             uint32_t version) {
    return ActionNode(node_id::kDoEntityPartialBodyAttack, version, [=](DataFileWriter& w) {
        AttackFields(w, entity, operation, attack, version);
        WriteEntrySel(w, name);
    });
}

// --- Appearance and animation -------------------------------------------------------------------

Node EntitySetSkin(const SkinData& d) {
    return ActionNode(node_id::kDoEntitySetSkin, d.version, [=](DataFileWriter& w) {
        Sel(w, d.entity);
        Param(w, d.skin);
        Param(w, d.material);
        if (d.version >= 8) Param(w, d.surface);
        Param(w, d.mask);
        Sel(w, d.source);
        // From version 7 the skin is a selector made of skinPrimary and skinNamed. Below that only
        // the bare reference is written and skinPrimary has no effect.
        if (d.version >= 7)
            WriteDesired(w, 2, d.skinPrimary, d.skinNamed);
        else
            WriteObjRef(w, d.skinNamed);
        w.S32(d.mode);
        // Version 7 has this constant but no surface, 8 has both, and 9 has the surface alone.
        if (d.version <= 8) Param(w, Num(1.0f));
    });
}

Node EntitySetScale(const Embed& entity, const Node& scale, int axes, uint32_t version) {
    return ActionNode(node_id::kDoEntitySetScale, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        Param(w, scale);
        w.S32(axes);
    });
}

Node EntitySetMaterialVariable(const Embed& entity, const Node& value, const Node& blend, int index,
                               uint32_t version) {
    return ActionNode(node_id::kDoEntitySetMaterialVariable, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        Param(w, value);
        if (version >= 5) Param(w, blend);
        w.S32(index);
    });
}

Node EntitySetCollisionMask(uint32_t mask, int operation, const Embed& entity, const Embed& source, int kind,
                            uint32_t version) {
    return ActionNode(node_id::kDoEntitySetCollisionMask, version, [=](DataFileWriter& w) {
        w.U32(mask).S32(operation);
        Sel(w, entity);
        Sel(w, source);
        if (version >= 8) w.S32(kind);
    });
}

Node EntitySetGeomCurveTarget(const Embed& entity, int subGeom, int mode, const Embed& point, const Embed& target,
                              const std::string& node, uint32_t version) {
    return ActionNode(node_id::kDoEntitySetGeomCurveTarget, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        w.S32(subGeom).S32(mode);
        // A null point becomes a selector of version 1 with primary 0, so the target keeps its
        // position.
        point ? point(w) : WriteDesired(w, 1, 0);
        Sel(w, target);
        w.Name(node);
    });
}

Node EntitySubGeomOp(const Embed& entity, const Node& subGeom, const Embed& point, const Embed& target, int operation,
                     const Node& value, const Node& time, uint32_t version) {
    return ActionNode(node_id::kDoEntitySubGeomOp, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        Param(w, subGeom);
        point ? point(w) : WriteDesired(w, 1, 0);
        Sel(w, target);
        w.Name("unused");
        w.S32(operation);
        Param(w, value);
        Param(w, time);
    });
}

Node EntitySetAnimationBlendWeight(const Embed& entity, const Node& weight, const Node& blend, ObjRef config,
                                   uint32_t entry, uint32_t version) {
    return ActionNode(node_id::kDoEntitySetAnimationBlendWeight, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        // After the entity, version 1 holds 0.5 and weight; 2 adds blend; 3 adds blend and 0.25; 4
        // holds weight, blend, config and entry with no constants.
        if (version <= 3) Num(0.5f)(w);
        Param(w, weight);
        if (version >= 2) Param(w, blend);
        if (version == 3) Num(0.25f)(w);
        if (version >= 4) {
            WriteObjRef(w, config);
            w.U32(entry);
        }
    });
}

Node EntityPlayAnimation(const Embed& entity, const Embed& animation, const Node& speed, uint32_t version) {
    return ActionNode(node_id::kDoEntityPlayAnimation, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        // Only version 5 puts two fixed values between the entity and the animation.
        if (version == 5) {
            Num(2.0f)(w);
            w.S32(7);
        }
        animation(w);
        Param(w, speed);
    });
}

Node EntityPlayPartialBodyAnimation(const Embed& entity, const EntrySel& name, const Embed& animation,
                                    const Node& speed, uint32_t version) {
    return ActionNode(node_id::kDoEntityPlayPartialBodyAnimation, version, [=](DataFileWriter& w) {
        Sel(w, entity);
        WriteEntrySel(w, name);
        // The same two fixed values belong to version 4 in this action, not to 5 as in
        // EntityPlayAnimation.
        if (version == 4) {
            Num(2.0f)(w);
            w.S32(7);
        }
        animation(w);
        // Versions 5 and 7 end with the speed, 6 adds a fixed true after it, and 4 or below drops
        // the argument.
        if (version >= 5) Param(w, speed);
        if (version == 6) Bool(w, true);
    });
}

}  // namespace fixture
