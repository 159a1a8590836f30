// Entity template blocks.
#include "tools/lib/EntityTemplateWriter.h"

namespace fixture {

namespace {

void OwnedList(DataFileWriter& w, const Nodes& records) {
    w.S32(static_cast<int32_t>(records.size()));
    for (const Node& r : records) Record(w, r);
}

void RefList(DataFileWriter& w, const std::vector<ObjRef>& refs) {
    w.S32(static_cast<int32_t>(refs.size()));
    for (const ObjRef& r : refs) WriteObjRef(w, r);
}

}  // namespace

void WriteEntityTemplate(DataFileWriter& w, const EntityTemplateBlock& b) {
    w.Begin(b.version);
    w.ObjectBlock(b.name);
    w.U8(b.flags);
    WriteObjRef(w, b.geometryTemplate);
    w.S32(0);  // geometry configurations
    w.S32(0);  // controller templates
    w.S32(0);  // partial controller templates
    OwnedList(w, b.constantSets);
    OwnedList(w, b.variableSets);
    RefList(w, b.timeSinceSets);
    if (b.version >= 20) RefList(w, b.timerSets);
    w.S32(0).S32(0);  // sound and rumble configurations
    w.S32(0);         // relationship sets
    w.S32(0);         // categories
    w.U32(b.instanceBlockSize);
    w.Name(b.attachNode).Name(b.secondNode);
    if (b.version == 16) w.U8(0);
    w.S32(b.networkMode);
    if (b.version == 16) w.U32(0);
    w.S32(0);  // default relationships
    if (b.version >= 17) w.Reference(0, 0, 0);
    if (b.version >= 18) w.Reference(0, 0, 0).U32(0);
    if (b.version >= 19) w.U32(b.color);
    w.End();
}

std::vector<uint8_t> EntityTemplateFile(const EntityTemplateBlock& b) {
    DataFileWriter w;
    WriteEntityTemplate(w, b);
    return w.Finish();
}

}  // namespace fixture
