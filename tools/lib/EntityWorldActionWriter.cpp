// The writers of the spawn, cast, impulse and physics-operation actions.
#include "tools/lib/EntityWorldActionWriter.h"

namespace fixture {

namespace {

// The entity selector's primary codes the defaults use.
constexpr int kParticipant1 = 1;

// The test relies on an Embed being empty when it was not set. The fallback argument is built on
// each call, even when it is not used.
Embed Or(const Embed& e, const Embed& fallback) { return e ? e : fallback; }

// Leaves the block open: the caller writes the node's own fields after the action base and must
// then call End itself.
void Action(DataFileWriter& w, uint32_t id, uint32_t version) {
    w.Object(id).Begin(version);
    ActionBase(w);
}

}  // namespace

// With primary 0 and no named object this also serves as the default point selector in
// EntitySpawn.
Embed TypedSel(int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesired(w, 1, primary, named); };
}

// The description is captured by value, so later changes to the caller's SpawnData do not reach
// the returned Node. Version checks sit at the exact place of each field, so moving a line changes
// the layout of every version that holds it.
Node EntitySpawn(const SpawnData& d) {
    return [=](DataFileWriter& w) {
        const uint32_t v = d.version;
        Action(w, node_id::kDoEntitySpawn, v);
        Or(d.tmpl, TemplateSel({}))(w);
        if (v >= 18) {
            WriteObjRef(w, d.stateMachine);
            w.U32(d.state);
        }
        w.S32(d.locationKind);
        Or(d.locationPoint, TypedSel(0))(w);
        Or(d.locationEntity, EntitySel(kParticipant1))(w);
        w.Name(d.locationNode);
        Param(w, d.locationNodeIndex);
        Param(w, d.launchSpeed);
        // Falls back to primary code 0, while the location entity above falls back to participant
        // 1. Swapping the two would give an unset aim a target.
        Or(d.aimEntity, EntitySel(0))(w);
        w.Name(d.aimNode);
        Param(w, d.aimNodeIndex);
        Param(w, d.headingLimit);
        Param(w, d.pitchLimit);
        w.U8(d.failOutsideLimits).U8(d.activate).U8(d.store).S32(d.slot);
        Param(w, d.headingTolerance);
        Param(w, d.pitchTolerance);
        // The same field changes size and place at version 20: a 32-bit value here below 20, a
        // byte after the frame roll from 20 on. Exactly one of the two is written for any version.
        if (v < 20) w.S32(d.leadTarget ? 1 : 0);
        Param(w, d.lobGravityScale);
        Param(w, d.headingOffset);
        Param(w, d.pitchOffset);
        Param(w, d.rollOffset);
        w.S32(d.aimMode);
        Or(d.aimPoint, TypedSel(0))(w);
        w.U8(d.lobHighArc).U8(d.lobFlightTime);
        if (v >= 23) w.U8(d.lobPeakAtTarget);
        // This range overlaps the next check at one version: 17 holds both this parameter and the
        // final roll group, 16 holds only this one, and 18 only the group.
        if (v <= 17) Param(w, Num(99.0f));  // a dropped parameter
        Param(w, d.finalHeading);
        Param(w, d.finalPitch);
        if (v >= 17) {
            Param(w, d.finalRoll);
            Param(w, d.frameHeading);
            Param(w, d.framePitch);
        }
        Param(w, d.fadeIn);
        Param(w, d.offsetY);
        if (v >= 16) w.U8(d.snapToColliderHeight);
        // Version 20 writes this byte and then the orientation group below, version 19 writes the
        // byte alone, and version 21 the group alone.
        if (v == 19 || v == 20) w.U8(1);  // a dropped flag
        if (v >= 20) {
            w.S32(d.orientationMode);
            Param(w, d.offsetX);
            Param(w, d.offsetZ);
            Param(w, d.frameRoll);
            w.U8(d.leadTarget);
            Or(d.locationCamera, CameraSel(0))(w);
        }
        if (v >= 22) Param(w, d.inheritVelocity);
        w.End();
    };
}

// Values that a version dropped are still written as fixed fillers for that version, so the fields
// after them keep their positions.
Node EntityCastRay(const CastData& d) {
    return [=](DataFileWriter& w) {
        const uint32_t v = d.version;
        Action(w, node_id::kDoEntityCastRay, v);
        Or(d.source, EntitySel(kParticipant1))(w);
        w.Name(d.sourceNode);
        Or(d.camera, CameraSel(0))(w);
        Param(w, d.length);
        Event(w, 2, d.onCollide);
        w.S32(d.sourceKind);
        Param(w, d.heading);
        Param(w, d.pitch);
        Record(w, d.end);
        w.Name(d.endNode);
        Record(w, d.eventParams);
        w.S32(static_cast<int32_t>(d.ignore.size()));
        // Each code is narrowed to one byte, so only 0 to 255 survive; 300 would be stored as 44.
        // The count written before the loop must match the number of blocks.
        for (int primary : d.ignore) {
            w.Begin(2).U8(static_cast<uint8_t>(primary)).U8(0).U8(0);
            WriteObjRef(w, {});
            w.End();
        }
        for (const Node& n : d.startOffset) Param(w, n);
        for (const Node& n : d.endOffset) Param(w, n);
        w.U32(d.hitMask);
        // The ray flag lies between the two values dropped after version 20, so the two checks
        // can't be merged without changing the order.
        if (v <= 20) w.U8(1);  // a dropped flag
        w.U8(d.rayFlag);
        if (v <= 20) WriteEntrySel(w, {});  // a dropped entry selector
        Param(w, d.sourceNodeIndex);
        Param(w, d.endNodeIndex);
        if (v >= 18) {
            Param(w, d.radius);
            Param(w, d.sphereMethod);
            w.U8(d.contactPoint);
        }
        if (v >= 19) w.U8(d.hitSoft);
        if (v >= 20) w.U8(d.checkBackfaces);
        if (v >= 21) {
            // Two blocks are nested here: the inner one ends after the zero word, so the null
            // parameter belongs to the outer one. The source is narrowed to a byte, as the ignore
            // codes are.
            w.Begin(1);
            w.Begin(2).U8(static_cast<uint8_t>(d.surfaceSource)).U8(0);
            WriteObjRef(w, {});
            w.U32(0).End();
            Param(w, nullptr);
            w.End();
        }
        // Present in version 22 alone; 21 and 23 go straight from the surface block to what
        // follows it.
        if (v == 22) w.U8(1);  // a dropped flag
        if (v >= 24) w.U32(d.ignoreMask);
        if (v >= 25) w.S32(d.angleReference).S32(d.startReference).S32(d.endReference);
        w.End();
    };
}

Node EntityApplyImpulse(const ImpulseData& d) {
    return [=](DataFileWriter& w) {
        const uint32_t v = d.version;
        Action(w, node_id::kDoEntityApplyImpulse, v);
        w.S32(d.kind).S32(d.positionReference).Name(d.node);
        Or(d.entity, EntitySel(kParticipant1))(w);
        Param(w, d.heading);
        Param(w, d.pitch);
        Param(w, d.magnitude);
        if (v >= 5) {
            Param(w, d.angularHeading);
            Param(w, d.angularPitch);
            Param(w, d.angularMagnitude);
        }
        // Version 5 writes the angular values and these three, version 6 these three and then the
        // collider index, and version 7 only the collider index and the fields after it.
        if (v <= 6)
            for (int i = 0; i < 3; ++i) Param(w, Num(7.0f));  // three dropped parameters
        if (v >= 6) Param(w, d.colliderIndex);
        if (v >= 7) {
            w.S32(d.bodySelection).Name(d.collider).S32(d.directionReference);
            Param(w, d.radius);
            // An unset reference entity becomes primary code 0, unlike the acting entity above,
            // which becomes participant 1.
            Or(d.referenceEntity, EntitySel(0))(w);
        }
        if (v >= 8) w.U8(d.isImpulse);
        w.End();
    };
}

// The operation code is written as given, without a range check, and a null entity again means
// participant 1.
Node EntityPhysicsOp(int operation, const Embed& entity, const Node& value, uint32_t version) {
    return [=](DataFileWriter& w) {
        Action(w, node_id::kDoEntityPhysicsOp, version);
        w.S32(operation);
        Or(entity, EntitySel(kParticipant1))(w);
        Param(w, value);
        w.End();
    };
}

}  // namespace fixture
