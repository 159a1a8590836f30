// Interface data writers: widget blocks of every kind and template blocks.
#include "tools/lib/UIWriter.h"

#include <algorithm>

namespace fixture {

namespace {

uint32_t UIKindVersion(const WidgetData& d) {
    // Zero means "not set", so a block of version 0 cannot be asked for through this field. Any
    // other number is taken as it is, even one the kind has no layout for.
    if (d.version) return d.version;
    switch (d.kind) {
        case ui_id::kSprite: return 9;
        case ui_id::kCheckBox: return 4;
        case ui_id::kBorder: return 4;
        case ui_id::kScrollBox: return 1;
        case ui_id::kTextBox: return 3;
        case ui_id::kEditBox: return 6;
        case ui_id::kMarquee: return 3;
        case ui_id::kListBox: return 3;
        default: return 10;
    }
}

// Every kind's block starts with this one, and the children are written inside it. The kind's own
// fields therefore come after the whole subtree.
void WriteUIWidgetBase(DataFileWriter& w, const WidgetData& d) {
    w.Begin(d.widgetVersion);
    w.Begin(1).Name(d.name).End();
    w.U32(d.flags).U32(d.sub);
    w.S32(static_cast<int32_t>(d.handlers.size()));
    for (const auto& h : d.handlers) h(w);
    // Neighbors and anchors have fixed sizes of four and two, so no count goes before them.
    for (uint32_t n : d.neighbors) w.U32(n);
    for (uint32_t a : d.anchors) w.U32(a);
    w.U8(d.ownEdges[0]).U8(d.ownEdges[1]).U8(d.targetEdges[0]).U8(d.targetEdges[1]).U8(d.pivotOrigin);
    w.Vec3(d.position).Vec3(d.rotation).Vec3(d.scale).Vec3(d.pivot).F32(d.opacity);
    // An override changes the number only: childCount 5 with two children writes 5 and then two
    // records.
    w.S32(d.childCount ? *d.childCount : static_cast<int32_t>(d.children.size()));
    // WriteWidget leads back here for each child, so the call depth follows the depth of the tree.
    for (const WidgetData& c : d.children) WriteWidget(w, c);
    w.End();
}

void WriteUISpriteBlock(DataFileWriter& w, const WidgetData& d, uint32_t version) {
    w.Begin(version);
    WriteUIWidgetBase(w, d);
    if (version == 8) w.U32(0);
    WriteObjRef(w, d.sprite);
    w.F32(d.size[0]).F32(d.size[1]);
    w.End();
}

// The version is fixed at 10, also inside border, scroll box and list box blocks, which carry
// their own number outside it.
void WriteUIGroupBlock(DataFileWriter& w, const WidgetData& d) {
    w.Begin(10);
    WriteUIWidgetBase(w, d);
    w.F32(d.canvas[0]).F32(d.canvas[1]);
    w.End();
}

void WriteUITextBoxBlock(DataFileWriter& w, const WidgetData& d, uint32_t version) {
    w.Begin(version);
    WriteUIWidgetBase(w, d);
    w.U16(d.textFlags).U8(d.alignment);
    WriteObjRef(w, d.fontStyle);
    WriteObjRef(w, d.text);
    w.U32(d.textSub);
    // paramCount is not derived from paramLengths, whose size is written on its own below. A
    // caller who wants them to match must set both.
    w.U16(d.bufferLength).U8(d.paramCount).U8(d.overflow);
    w.S32(static_cast<int32_t>(d.paramLengths.size()));
    for (int32_t n : d.paramLengths) w.S32(n);
    w.S32(static_cast<int32_t>(d.textSprites.size()));
    for (const ObjRef& r : d.textSprites) WriteObjRef(w, r);
    w.F32(d.minSize[0]).F32(d.minSize[1]).F32(d.maxSize[0]).F32(d.maxSize[1]);
    w.End();
}

uint32_t UIMaxIndex(const WidgetData& d) {
    // The index is the low 16 bits of the handle, plus one to make a table size: sub 0x00030005
    // gives 6. Zero and the root handle count as nothing; without that test the root handle would
    // give 65536.
    uint32_t m = d.sub && d.sub != ui_id::kRootHandle ? (d.sub & 0xFFFFu) + 1 : 0;
    for (const WidgetData& c : d.children) m = std::max(m, UIMaxIndex(c));
    return m;
}

}  // namespace

void WriteWidgetBaseBlock(DataFileWriter& w, const WidgetData& d) { WriteUIWidgetBase(w, d); }

void WriteWidgetBlocks(DataFileWriter& w, const WidgetData& d) {
    // The hook replaces the switch entirely and must write complete blocks. It may call
    // WriteWidgetBaseBlock for the common part, but calling WriteWidgetBlocks with the same data
    // would come straight back here.
    if (d.blocks) {
        d.blocks(w, d);
        return;
    }
    const uint32_t version = UIKindVersion(d);
    switch (d.kind) {
        case ui_id::kSprite: WriteUISpriteBlock(w, d, version); break;
        case ui_id::kCheckBox:
            w.Begin(version);
            WriteUISpriteBlock(w, d, 9);
            w.End();
            break;
        case ui_id::kBorder:
            w.Begin(version);
            WriteUIGroupBlock(w, d);
            // The older layouts add up: version 1 puts 28 zero bytes before the sprite, version 2
            // puts 24, version 3 puts 8 and version 4 none.
            if (version == 1) w.U32(0);
            if (version <= 3) w.F32(0).F32(0);
            if (version <= 2) w.F32(0).F32(0).F32(0).F32(0);
            WriteObjRef(w, d.sprite);
            w.End();
            break;
        case ui_id::kScrollBox:
            w.Begin(version);
            WriteUIGroupBlock(w, d);
            w.End();
            break;
        case ui_id::kTextBox: WriteUITextBoxBlock(w, d, version); break;
        case ui_id::kEditBox:
            w.Begin(version);
            // The nested text box stays at version 3 whatever the edit box version is.
            WriteUITextBoxBlock(w, d, 3);
            w.S32(d.blink);
            WriteObjRef(w, d.cursorSprite);
            if (version >= 6) {
                WriteObjRef(w, d.allowed);
                w.U32(d.allowedSub);
            }
            w.End();
            break;
        case ui_id::kMarquee:
            w.Begin(version);
            WriteUITextBoxBlock(w, d, 3);
            w.U32(d.marqueeFlags).S32(d.pause).S32(d.speed);
            // The two zero floats belong to version 2 alone, so the test is for equality, not a
            // range.
            if (version == 2) w.F32(0).F32(0);
            w.End();
            break;
        case ui_id::kListBox:
            w.Begin(version);
            WriteUIGroupBlock(w, d);
            w.U32(d.listFlags);
            // NoObject fills the record's place when there is no source.
            if (d.listSource)
                d.listSource(w);
            else
                w.NoObject();
            w.End();
            break;
        // Plain groups land here, and so does any kind the switch does not list.
        default: WriteUIGroupBlock(w, d); break;
    }
}

void WriteUIAnimTrack(DataFileWriter& w, const UIAnimTrackData& t) {
    w.Object(t.kind).Begin(1);
    w.Begin(t.trackVersion).S32(t.keyType);
    // Version 1 track blocks have no direction, so one set by the caller is dropped.
    if (t.trackVersion >= 2) w.S32(t.direction);
    w.End();
    if (t.kind == ui_id::kTrackFloat) {
        // The curve: its outer block around the valued block around the keys.
        w.Begin(1).Begin(1).Begin(2);
        w.S32(static_cast<int32_t>(t.keys.size()));
        for (float k : t.keys) w.F32(k);
        // With no types given, each key gets type 1: three keys write the count 3 and three bytes
        // of 1. Types that are given go out with their own count, even if it differs from the
        // number of keys.
        const size_t nt = t.types.empty() ? t.keys.size() : t.types.size();
        w.S32(static_cast<int32_t>(nt));
        for (size_t i = 0; i < nt; ++i) w.U8(t.types.empty() ? 1 : t.types[i]);
        w.S32(0);
        // This closes the innermost of the three curve blocks. The values belong to the middle
        // one, and the two End calls after them close the rest.
        w.U8(t.looping ? 1 : 0).End();
        w.S32(static_cast<int32_t>(t.values.size()));
        for (float v : t.values) w.F32(v);
        w.End().End();
    } else {
        w.S32(static_cast<int32_t>(t.times.size()));
        for (int32_t k : t.times) w.S32(k);
        // Any kind other than float and handle is written as a string track. The times and the
        // objects or strings have separate counts, which are not checked against each other.
        if (t.kind == ui_id::kTrackHandle) {
            w.S32(static_cast<int32_t>(t.objects.size()));
            for (const ObjRef& r : t.objects) WriteObjRef(w, r);
        } else {
            w.S32(static_cast<int32_t>(t.strings.size()));
            for (const auto& [table, sub] : t.strings) {
                WriteObjRef(w, table);
                w.U32(sub);
            }
        }
    }
    w.End();
}

void WriteUIAnimation(DataFileWriter& w, const UIAnimationData& d) {
    w.Begin(d.version);
    w.ObjectBlock(d.name);
    w.U32(d.flags).S32(d.timeStep);
    w.S32(static_cast<int32_t>(d.nodes.size()));
    for (const UIAnimNodeData& n : d.nodes) {
        w.Object(ui_id::kAnimationNode).Begin(1).U32(n.widget);
        w.S32(static_cast<int32_t>(n.tracks.size()));
        for (const UIAnimTrackData& t : n.tracks) WriteUIAnimTrack(w, t);
        w.End();
    }
    w.End();
}

void WriteWidget(DataFileWriter& w, const WidgetData& d) {
    // recordType changes the type id alone; the blocks are still chosen by kind.
    w.Object(d.recordType ? d.recordType : d.kind);
    WriteWidgetBlocks(w, d);
}

std::function<void(DataFileWriter&)> UIHandler(const ObjRef& messages, uint32_t sub, const Nodes& actions) {
    return [=](DataFileWriter& w) {
        w.Object(ui_id::kMessageHandler).Begin(2);
        WriteObjRef(w, messages);
        w.U32(sub).S32(0);
        WriteObjRef(w, ObjRef{});
        // The event is an owned record here, so its type id must come before its blocks.
        w.Object(script_id::kEvent);
        Event(w, 2, actions);
        w.End();
    };
}

void WriteTemplateInstanceRelationship(DataFileWriter& w, const EntrySel& entry, int primary, int relationship,
                                       uint32_t version) {
    w.Begin(version);
    w.Begin(2);
    WriteEntrySel(w, entry);
    w.End();
    // Both codes are cut to one byte: -1 is stored as 255, which reads as -1 again when signed,
    // but 256 would become 0.
    w.Begin(4).U8(static_cast<uint8_t>(primary)).U8(static_cast<uint8_t>(relationship));
    WriteObjRef(w, ObjRef{});
    w.End();
    w.End();
}

void WriteTemplate(DataFileWriter& w, const TemplateData& d) {
    w.Begin(d.version);
    w.ObjectBlock(d.name);
    w.U32(d.flags).U32(d.instanceSize);
    WriteObjRef(w, d.stateMachine);
    w.S32(static_cast<int32_t>(d.handlers.size()));
    for (const auto& h : d.handlers) h(w);
    w.S32(static_cast<int32_t>(d.variableSets.size()));
    for (const Node& n : d.variableSets) n(w);
    w.S32(static_cast<int32_t>(d.relationshipSets.size()));
    for (const ObjRef& r : d.relationshipSets) WriteObjRef(w, r);
    // The override replaces the outer count only; each inner list still goes out with its real
    // size.
    w.S32(d.defaultsCount ? *d.defaultsCount : static_cast<int32_t>(d.relationshipDefaults.size()));
    for (const auto& list : d.relationshipDefaults) {
        w.S32(static_cast<int32_t>(list.size()));
        for (const ObjRef& r : list) WriteObjRef(w, r);
    }
    // Sets the version has no place for are left out without notice. Version 3 writes the same
    // fields as version 2.
    if (d.version >= 2) {
        w.S32(static_cast<int32_t>(d.timeSinceSets.size()));
        for (const ObjRef& r : d.timeSinceSets) WriteObjRef(w, r);
    }
    if (d.version >= 4) {
        w.S32(static_cast<int32_t>(d.timerSets.size()));
        for (const ObjRef& r : d.timerSets) WriteObjRef(w, r);
    }
    w.S32(static_cast<int32_t>(d.properties.size()));
    for (const Node& n : d.properties) n(w);
    // The size goes before the root, so the tree is walked once to find it and again to be
    // written.
    w.S32(d.tableSize ? *d.tableSize : static_cast<int32_t>(UIMaxIndex(d.root)));
    WriteWidget(w, d.root);
    w.End();
}

void WriteDialog(DataFileWriter& w, const DialogData& d) {
    w.Begin(d.version);
    // The template is nested whole, with its own version and flags from d.base, apart from those
    // of the dialog.
    WriteTemplate(w, d.base);
    w.U32(d.flags).U32(d.firstFocus);
    // The comma makes both writes one statement, so the condition covers both. Version 12 writes
    // two animations, version 13 four, and version 14 four and the speeds.
    if (d.version >= 12) WriteObjRef(w, d.anims[0]), WriteObjRef(w, d.anims[1]);
    if (d.version >= 13) WriteObjRef(w, d.anims[2]), WriteObjRef(w, d.anims[3]);
    if (d.version >= 14)
        for (float f : d.speeds) w.F32(f);
    w.End();
}

}  // namespace fixture
