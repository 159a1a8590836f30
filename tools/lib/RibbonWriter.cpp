// Geom trail and geom curve templates in their stored form.
#include "tools/lib/RibbonWriter.h"

namespace ribbon {

using fixture::DataFileWriter;

namespace {

// The dynamic-geom template (version 3) around the geom template (version 2).
void WriteBase(DataFileWriter& w, const std::string& name) {
    // Stores trail and curve templates, each as one versioned block: the nested base blocks first,
    // then the material reference, then the fields. The version must be settled before writing,
    // since it both opens the block and picks the fields. The file functions run a block writer on
    // a fresh DataFileWriter and return its Finish.
    w.Begin(3).Begin(2).ObjectBlock(name).U32(0xFFFFFFFFu).End().End();
}

}  // namespace

void WriteTrailBlock(DataFileWriter& w, const Trail& t) {
    w.Begin(t.version);
    WriteBase(w, t.name);
    w.Reference(t.materialType, t.materialGuid[0], t.materialGuid[1]);
    w.S32(t.ribbonMode).S32(t.segments).S32(t.subdivisions).F32(t.width).F32(t.tailFade);
    // One of two layouts is stored: from version 3 repeat is ignored, before it headFade,
    // textureMode and interpolation are.
    if (t.version >= 3)
        w.F32(t.headFade).S32(t.textureMode).S32(t.interpolation);
    else
        w.U8(t.repeat ? 1 : 0);
    if (t.version >= 2) w.S32(t.fadeInTicks);
    w.End();
}

std::vector<uint8_t> TrailFile(const Trail& t) {
    DataFileWriter w;
    WriteTrailBlock(w, t);
    return w.Finish();
}

void WriteCurveBlock(DataFileWriter& w, const Curve& c) {
    w.Begin(c.version);
    WriteBase(w, c.name);
    w.Reference(c.materialType, c.materialGuid[0], c.materialGuid[1]);
    w.S32(c.segments).F32(c.width).U8(c.tileByLength ? 1 : 0);
    w.F32(c.startTangent).F32(c.endTangent).F32(c.jitter).F32(c.noise).S32(c.noisePeriodTicks);
    // Later versions only append, so these gates rise in order.
    if (c.version >= 2) w.F32(c.textureLength);
    if (c.version >= 3) w.U8(c.taper ? 1 : 0).F32(c.taperPercent).S32(c.taperEnd);
    if (c.version >= 4) w.S32(c.shape);
    if (c.version >= 5) w.F32(c.headFade).F32(c.tailFade);
    w.End();
}

std::vector<uint8_t> CurveFile(const Curve& c) {
    DataFileWriter w;
    WriteCurveBlock(w, c);
    return w.Finish();
}

}  // namespace ribbon
