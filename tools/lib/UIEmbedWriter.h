// Writes the interface's embedding widgets: the radar, the geom widget and the
// template widget, and the interface geom template that carries a world
// interface, for tests, benchmarks and fuzz seeds.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/lib/UIWriter.h"

namespace fixture {

namespace ui_id {
constexpr uint32_t kRadar = 3776202269u;
constexpr uint32_t kGeomWidget = 432547830u;
constexpr uint32_t kTemplateWidget = 1628556507u;
constexpr uint32_t kUIGeomTemplate = 131;
}  // namespace ui_id

struct RadarData {
    uint32_t version = 5;
    uint32_t flags = 0;
    int32_t maxBlips = 50;
    std::array<float, 2> size{128.0f, 128.0f};
    ObjRef scale;
    ObjRef iconScale;  // from version 5
    EntryRef centre, category, iconVariable, iconSet, stalkSet;
    ObjRef hidden;  // from version 4
    std::vector<int8_t> sortKeys;  // from version 3
};

// A radar widget record: the widget fields of `base`, then the radar's.
WidgetData RadarWidget(WidgetData base, const RadarData& r);

// A template widget record (version 1): the widget fields of `base`, the embedded
// template, then the initializers, each an owned record writer.
WidgetData TemplateWidget(WidgetData base, const ObjRef& embedded,
                          std::vector<std::function<void(DataFileWriter&)>> initializers = {});

// A geom widget record (version 1): the widget fields of `base`, the geom template
// and the size.
WidgetData GeomWidget(WidgetData base, const ObjRef& geomTemplate, std::array<float, 2> size = {-4.0f, -4.0f});

// An interface geom template's block (versions 1 and 2): the dynamic geom
// template's block, the interface size, the world width, the unused bool (2) and
// the activation event.
struct UIGeomTemplateData {
    uint32_t version = 2;
    std::string name = "Panel";
    int32_t width = 640;
    int32_t height = 480;
    float worldWidth = 1.0f;
    Nodes activation;
};
void WriteUIGeomTemplate(DataFileWriter& w, const UIGeomTemplateData& d);

}  // namespace fixture
