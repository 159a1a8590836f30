// Writers of the radar, geom widget, template widget and interface geom template.
#include "tools/lib/UIEmbedWriter.h"

#include "tools/lib/LightWriter.h"

namespace fixture {

namespace {

void WriteEmbedEntryRef(DataFileWriter& w, const EntryRef& e) {
    WriteObjRef(w, e.enumeration);
    w.U32(e.sub);
}

}  // namespace

// Keeps the fields of base and replaces only its kind and block writer. The radar data is copied
// into the closure, while the widget fields come from the record passed in at writing time, so
// they may still be changed after this call.
WidgetData RadarWidget(WidgetData base, const RadarData& r) {
    base.kind = ui_id::kRadar;
    base.blocks = [r](DataFileWriter& w, const WidgetData& d) {
        w.Begin(r.version);
        WriteWidgetBaseBlock(w, d);
        w.U32(r.flags).S32(r.maxBlips).F32(r.size[0]).F32(r.size[1]);
        WriteObjRef(w, r.scale);
        if (r.version >= 5) WriteObjRef(w, r.iconScale);
        // The order of this list is the order in the block, so rearranging it changes the format.
        for (const EntryRef* e : {&r.centre, &r.category, &r.iconVariable, &r.iconSet, &r.stalkSet})
            WriteEmbedEntryRef(w, *e);
        if (r.version >= 4) WriteObjRef(w, r.hidden);
        if (r.version >= 3) {
            // The count precedes the keys, one byte each; a negative key keeps its bit pattern, so
            // -1 is written as 0xFF.
            w.S32(static_cast<int32_t>(r.sortKeys.size()));
            for (int8_t k : r.sortKeys) w.U8(static_cast<uint8_t>(k));
        }
        w.End();
    };
    return base;
}

WidgetData TemplateWidget(WidgetData base, const ObjRef& embedded,
                          std::vector<std::function<void(DataFileWriter&)>> initializers) {
    base.kind = ui_id::kTemplateWidget;
    base.blocks = [embedded, initializers](DataFileWriter& w, const WidgetData& d) {
        w.Begin(1);
        WriteWidgetBaseBlock(w, d);
        WriteObjRef(w, embedded);
        w.S32(static_cast<int32_t>(initializers.size()));
        // Each initializer must write one complete record, since the count above is taken from the
        // list and not from the output.
        for (const auto& i : initializers) i(w);
        w.End();
    };
    return base;
}

WidgetData GeomWidget(WidgetData base, const ObjRef& geomTemplate, std::array<float, 2> size) {
    base.kind = ui_id::kGeomWidget;
    base.blocks = [geomTemplate, size](DataFileWriter& w, const WidgetData& d) {
        w.Begin(1);
        WriteWidgetBaseBlock(w, d);
        WriteObjRef(w, geomTemplate);
        w.F32(size[0]).F32(size[1]);
        w.End();
    };
    return base;
}

// The dynamic geom template's block is nested first, inside this one.
void WriteUIGeomTemplate(DataFileWriter& w, const UIGeomTemplateData& d) {
    w.Begin(d.version);
    light::WriteDynamicGeomTemplate(w, d.name);
    w.S32(d.width).S32(d.height).F32(d.worldWidth);
    // Must stay before the activation event; version 1 goes straight from the world width to the
    // event.
    if (d.version >= 2) w.U8(0);
    Event(w, 2, d.activation);
    w.End();
}

}  // namespace fixture
