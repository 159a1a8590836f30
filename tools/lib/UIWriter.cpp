// Interface data writers: widget blocks of every kind and template blocks.
#include "tools/lib/UIWriter.h"

#include <algorithm>

namespace fixture {

namespace {

uint32_t UIKindVersion(const WidgetData& d) {
    if (d.version) return d.version;
    switch (d.kind) {
        case ui_id::kSprite: return 9;
        case ui_id::kCheckBox: return 4;
        case ui_id::kBorder: return 4;
        case ui_id::kScrollBox: return 1;
        default: return 10;
    }
}

void WriteUIWidgetBase(DataFileWriter& w, const WidgetData& d) {
    w.Begin(d.widgetVersion);
    w.Begin(1).Name(d.name).End();
    w.U32(d.flags).U32(d.sub);
    w.S32(static_cast<int32_t>(d.handlers.size()));
    for (const auto& h : d.handlers) h(w);
    for (uint32_t n : d.neighbors) w.U32(n);
    for (uint32_t a : d.anchors) w.U32(a);
    w.U8(d.ownEdges[0]).U8(d.ownEdges[1]).U8(d.targetEdges[0]).U8(d.targetEdges[1]).U8(d.pivotOrigin);
    w.Vec3(d.position).Vec3(d.rotation).Vec3(d.scale).Vec3(d.pivot).F32(d.opacity);
    w.S32(d.childCount ? *d.childCount : static_cast<int32_t>(d.children.size()));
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

void WriteUIGroupBlock(DataFileWriter& w, const WidgetData& d) {
    w.Begin(10);
    WriteUIWidgetBase(w, d);
    w.F32(d.canvas[0]).F32(d.canvas[1]);
    w.End();
}

uint32_t UIMaxIndex(const WidgetData& d) {
    uint32_t m = d.sub && d.sub != ui_id::kRootHandle ? (d.sub & 0xFFFFu) + 1 : 0;
    for (const WidgetData& c : d.children) m = std::max(m, UIMaxIndex(c));
    return m;
}

}  // namespace

void WriteWidgetBlocks(DataFileWriter& w, const WidgetData& d) {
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
        default: WriteUIGroupBlock(w, d); break;
    }
}

void WriteWidget(DataFileWriter& w, const WidgetData& d) {
    w.Object(d.recordType ? d.recordType : d.kind);
    WriteWidgetBlocks(w, d);
}

std::function<void(DataFileWriter&)> UIHandler(const ObjRef& messages, uint32_t sub, const Nodes& actions) {
    return [=](DataFileWriter& w) {
        w.Object(ui_id::kMessageHandler).Begin(2);
        WriteObjRef(w, messages);
        w.U32(sub).S32(0);
        WriteObjRef(w, ObjRef{});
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
    w.S32(0);  // variable sets
    w.S32(static_cast<int32_t>(d.relationshipSets.size()));
    for (const ObjRef& r : d.relationshipSets) WriteObjRef(w, r);
    w.S32(d.defaultsCount ? *d.defaultsCount : static_cast<int32_t>(d.relationshipDefaults.size()));
    for (const auto& list : d.relationshipDefaults) {
        w.S32(static_cast<int32_t>(list.size()));
        for (const ObjRef& r : list) WriteObjRef(w, r);
    }
    if (d.version >= 2) {
        w.S32(static_cast<int32_t>(d.timeSinceSets.size()));
        for (const ObjRef& r : d.timeSinceSets) WriteObjRef(w, r);
    }
    if (d.version >= 4) {
        w.S32(static_cast<int32_t>(d.timerSets.size()));
        for (const ObjRef& r : d.timerSets) WriteObjRef(w, r);
    }
    w.S32(0);  // properties
    w.S32(d.tableSize ? *d.tableSize : static_cast<int32_t>(UIMaxIndex(d.root)));
    WriteWidget(w, d.root);
    w.End();
}

void WriteDialog(DataFileWriter& w, const DialogData& d) {
    w.Begin(d.version);
    WriteTemplate(w, d.base);
    w.U32(d.flags).U32(d.firstFocus);
    if (d.version >= 12) WriteObjRef(w, d.anims[0]), WriteObjRef(w, d.anims[1]);
    if (d.version >= 13) WriteObjRef(w, d.anims[2]), WriteObjRef(w, d.anims[3]);
    if (d.version >= 14)
        for (float f : d.speeds) w.F32(f);
    w.End();
}

}  // namespace fixture
