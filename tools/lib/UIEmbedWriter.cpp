// Writers of the radar, geom widget, template widget and interface geom template.
#include "tools/lib/UIEmbedWriter.h"

namespace fixture {

namespace {

void WriteEntryRef(DataFileWriter& w, const EntryRef& e) {
    WriteObjRef(w, e.set);
    w.U32(e.sub);
}

}  // namespace

WidgetData RadarWidget(WidgetData base, const RadarData& r) {
    base.kind = ui_id::kRadar;
    base.blocks = [r](DataFileWriter& w, const WidgetData& d) {
        w.Begin(r.version);
        WriteWidgetBaseBlock(w, d);
        w.U32(r.flags).S32(r.maxBlips).F32(r.size[0]).F32(r.size[1]);
        WriteObjRef(w, r.scale);
        if (r.version >= 5) WriteObjRef(w, r.iconScale);
        for (const EntryRef* e : {&r.centre, &r.category, &r.iconVariable, &r.iconSet, &r.stalkSet})
            WriteEntryRef(w, *e);
        if (r.version >= 4) WriteObjRef(w, r.hidden);
        if (r.version >= 3) {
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
        for (const auto& i : initializers) i(w);
        w.End();
    };
    return base;
}

}  // namespace fixture
