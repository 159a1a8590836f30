// Animation data in its stored form.
#include "tools/lib/AnimationWriter.h"

namespace fixture {

namespace {

// Turns plain animation records into nested, versioned blocks by streaming their fields through a
// DataFileWriter. Each Write function opens a block with the record's own version, emits the
// fields in stored order, and closes it; the version alone decides which fields appear. Owned
// children are nested by type id and block, while shared objects are written only as references,
// so a table never recurses through its own transitions. The order of the calls is the format:
// moving one shifts each field after it.
void WriteRef(DataFileWriter& w, const AnimRef& r) { w.Reference(r.type, r.guid[0], r.guid[1], r.packed, "Ref"); }

// An owned array: the count, then each element's type id and block, or the null
// record for an empty place.
template <typename T, typename F>
void WriteOwned(DataFileWriter& w, const std::vector<std::optional<T>>& items, uint32_t type, F write) {
    // The count includes empty places, so each must still produce a record: {A, empty, B} stores
    // 3, then A, null, B.
    w.S32(static_cast<int32_t>(items.size()));
    for (const std::optional<T>& item : items) {
        if (!item) {
            w.NoObject();
            continue;
        }
        // The element writers begin with their block and write no type id, so it has to be put out
        // here first.
        w.Object(type);
        write(w, *item);
    }
}

}  // namespace

void WriteAnimationClip(DataFileWriter& w, const AnimationClipData& c) {
    w.Begin(c.version);
    w.ObjectBlock(c.name);
    w.S32(c.frameDuration).S32(c.length).S16(c.frameCount);
    // An override changes only the stored number: nodeCount 5 with three flags stores 5 and still
    // writes three bytes. The size is narrowed to 16 bits, so it must not exceed 32767.
    w.S16(c.nodeCount ? *c.nodeCount : static_cast<int16_t>(c.nodeFlags.size()));
    w.U8(c.looping).U8(c.keepPartner).U8(c.spare);
    // This extra byte belongs to version 3 alone, so the test is for equality and not a range.
    if (c.version == 3) w.U8(0);
    // These count whole keys, not components: two rotations store 2 here and later give eight
    // 16-bit values.
    w.S32(c.rotationCount ? *c.rotationCount : static_cast<int32_t>(c.rotations.size()));
    w.S32(c.positionCount ? *c.positionCount : static_cast<int32_t>(c.positions.size()));
    w.S32(c.scaleCount ? *c.scaleCount : static_cast<int32_t>(c.scales.size()));
    w.F32(c.positionScale).F32(c.scaleScale);
    // The flags and the three value arrays follow without counts of their own; a reader depends on
    // the counts above to find where each ends.
    for (uint8_t f : c.nodeFlags) w.U8(f);
    for (const auto& q : c.rotations)
        for (int16_t v : q) w.S16(v);
    for (const auto& p : c.positions)
        for (int16_t v : p) w.S16(v);
    for (const auto& s : c.scales)
        for (int16_t v : s) w.S16(v);
    // Unlike the arrays above, each table is preceded by its own count, taken straight from its
    // size with no override.
    for (const std::vector<uint16_t>* table : {&c.rotationFrames, &c.positionFrames, &c.scaleFrames}) {
        w.S32(static_cast<int32_t>(table->size()));
        for (uint16_t i : *table) w.U16(i);
    }
    if (c.version == 3) w.U32(0xDEADBEEFu);  // older files carried more, which readers skip
    w.End();
}

void WriteBlendNodeEntry(DataFileWriter& w, const BlendNodeEntryData& e) {
    w.Begin(e.version);
    w.Begin(1).Name(e.name).End();
    w.U32(e.subHandle).U8(e.flags).F32(e.defaultWeight).F32(e.minimum).F32(e.maximum);
    w.End();
}

void WriteBlendNodeConfig(DataFileWriter& w, const BlendNodeConfigData& c) {
    w.Begin(c.version);
    w.ObjectBlock(c.name);
    WriteOwned(w, c.entries, kBlendNodeEntryTypeId, WriteBlendNodeEntry);
    w.U8(c.flags);
    w.End();
}

void WriteTransition(DataFileWriter& w, const TransitionData& t) {
    w.Begin(t.version);
    w.U8(t.flags).S32(t.blendTime).F32(t.startPosition);
    // Only a reference is written, so a transition may point back to the table that owns it.
    WriteRef(w, t.table);
    w.U32(t.category);
    w.End();
}

void WriteTransitionCategory(DataFileWriter& w, const TransitionCategoryData& c) {
    w.Begin(c.version);
    w.Begin(1).Name(c.name).End();
    w.S32(c.stateTime);
    WriteOwned(w, c.transitions, kTransitionTypeId, WriteTransition);
    // The sub-handle follows the transitions here, whereas a blend-node entry stores its own right
    // after the name.
    w.U32(c.subHandle);
    w.End();
}

void WriteTransitionTable(DataFileWriter& w, const TransitionTableData& t) {
    w.Begin(t.version);
    w.ObjectBlock(t.name);
    WriteOwned(w, t.categories, kTransitionCategoryTypeId, WriteTransitionCategory);
    w.End();
}

void WriteClipConfig(DataFileWriter& w, const ClipConfigData& c) {
    w.Begin(c.version);
    WriteRef(w, c.clip);
    w.S32(c.startOffset).S32(c.fadeIn).S32(c.fadeOut).F32(c.speed);
    w.End();
}

void WriteIkInterval(DataFileWriter& w, const IkIntervalData& i) {
    w.Begin(i.version);
    WriteRef(w, i.enumeration);
    w.U32(i.entry);
    // Both forms fill the same place. Version 2, for example, writes the two tick values, then the
    // value, and no option byte.
    if (i.version >= 4)
        w.F32(i.start).F32(i.end);
    else
        w.S32(i.startTicks).S32(i.endTicks);
    if (i.version >= 2) w.F32(i.value);
    if (i.version >= 3) w.U8(i.option);
    w.End();
}

void WriteBlendNode(DataFileWriter& w, const BlendNodeData& n) {
    w.Begin(n.version);
    // Versions 1 to 3 begin with a reference and a zero word; version 4 puts its own reference and
    // entry at the end instead.
    if (n.version <= 3) {
        WriteRef(w, n.dropped);
        w.U32(0);
    }
    w.U8(n.flags);
    if (n.version == 1) {
        w.U8(static_cast<uint8_t>(n.inputs.size()));
        // Type 1 with index 3 packs as 1 | 6 = 7. Only seven bits remain for the index, so it must
        // stay at or below 127, and the one-byte count above allows up to 255 inputs.
        for (const BlendNodeInputData& i : n.inputs) w.U8(static_cast<uint8_t>((i.type & 1) | (i.index << 1)));
    } else {
        w.S32(static_cast<int32_t>(n.inputs.size()));
        for (const BlendNodeInputData& i : n.inputs) w.U8(i.type).U8(i.index).F32(i.value);
    }
    // Zero floats close the older forms: version 1 gets one, version 2 gets three in all, and
    // version 3 none.
    if (n.version <= 2) w.F32(0.0f);
    if (n.version == 2) w.F32(0.0f).F32(0.0f);
    if (n.version >= 4) {
        WriteRef(w, n.config);
        w.U32(n.entry);
    }
    w.End();
}

void WriteAnimationEvent(DataFileWriter& w, const AnimationEventData& e) {
    // With extra fields, the version goes on the outer block and the time sits in an inner block
    // of version 1. The callback runs while the outer block is open, so it must close any block it
    // opens.
    if (e.fields) {
        w.Begin(e.version);
        w.Begin(1).S32(e.time).End();
        e.fields(w);
        w.End();
        return;
    }
    w.Begin(e.version);
    w.S32(e.time);
    w.End();
}

void WriteAnimation(DataFileWriter& w, const AnimationData& a) {
    w.Begin(a.version);
    w.ObjectBlock(a.name);
    if (a.version == 2) {
        // An empty list or an empty first place gives a null reference, so the field is present in
        // either case.
        WriteRef(w, !a.clipConfigs.empty() && a.clipConfigs[0] ? a.clipConfigs[0]->clip : AnimRef{});
        w.U32(0xDEADBEEFu);  // the rest of such a block is not read
        w.End();
        return;
    }
    WriteOwned(w, a.clipConfigs, kClipConfigTypeId, WriteClipConfig);
    WriteOwned(w, a.blendNodes, kBlendNodeTypeId, WriteBlendNode);
    w.U8(a.flags).S16(a.rootBlendNode);
    // Each list writes its count even when empty. WriteOwned takes one type id for a whole array,
    // but events carry their own, so the loop is repeated here.
    for (const auto* list : {&a.events, &a.startEvents, &a.updateEvents, &a.endEvents, &a.primaryEvents}) {
        w.S32(static_cast<int32_t>(list->size()));
        for (const std::optional<AnimationEventData>& e : *list) {
            if (!e) {
                w.NoObject();
                continue;
            }
            w.Object(e->type);
            WriteAnimationEvent(w, *e);
        }
    }
    // The version tests add up: version 5 ends after the category, while version 7 goes on to the
    // IK intervals.
    if (a.version >= 4) {
        WriteRef(w, a.transitionTable);
        w.U32(a.transitionCategory);
    }
    if (a.version >= 7) WriteOwned(w, a.ikIntervals, kIkIntervalTypeId, WriteIkInterval);
    w.End();
}

}  // namespace fixture
