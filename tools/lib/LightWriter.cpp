// Light data in its stored forms.
#include "tools/lib/LightWriter.h"

namespace light {

using fixture::DataFileWriter;

// A default Ref has type 0, so unset textures and graphs go out as null records and callers need
// no test for them.
void WriteRef(DataFileWriter& w, const Ref& r) { w.Reference(r.type, r.a, r.b, false, "", r.loadNow); }

// The object block and the trailing word belong to the inner block. Both blocks are closed before
// returning, so the caller continues in its own block.
void WriteDynamicGeomTemplate(DataFileWriter& w, const std::string& name) {
    w.Begin(3).Begin(2);
    fixture::WriteObjectBlock(w, name);
    w.U32(0xFFFFFFFFu).End().End();
}

// Each version adds to the one before: 21 holds the nested template alone, 22 adds `value`, and 23
// adds the flag too. Arguments the version lacks are dropped silently.
void WriteLightTypeTemplate(DataFileWriter& w, const std::string& name, uint32_t version, uint32_t value,
                            bool dynamicCastersOnly) {
    w.Begin(version);
    WriteDynamicGeomTemplate(w, name);
    if (version >= 22) w.U32(value);
    if (version >= 23) w.U8(dynamicCastersOnly);
    w.End();
}

namespace {

// The filler float sits between the size and the biases. The caller decides on it because the last
// version that has it differs by kind: 7 for omni and sun, 11 for spot, 3 for surface.
void WriteShadow(DataFileWriter& w, const Shadow& s, bool droppedFloat) {
    w.S32(s.type).U8(s.soft).S32(s.size);
    if (droppedFloat) w.F32(7.0f);
    w.F32(s.bias[0]).F32(s.bias[1]);
}

// The count comes first, so an empty list still takes up its zero count.
void WriteFloats(DataFileWriter& w, const std::vector<float>& v) {
    w.S32(static_cast<int32_t>(v.size()));
    for (float f : v) w.F32(f);
}

// Each kind's fields from the first version that has them.
void WriteKindFields(DataFileWriter& w, const TypeTemplate& t) {
    const uint32_t v = t.version;
    // The id only picks the field layout and is not written here. An id without a case, such as
    // the occluder template's, adds no fields to the block.
    switch (t.typeId) {
        case kOmniTemplateId:
            if (v < 5) return;
            WriteShadow(w, t.shadow, v <= 7);
            // Version 6 has both the filler float and this byte, 5 and 7 have only the float, and
            // 8 has neither.
            if (v == 6) w.U8(1);
            return;
        case kSpotTemplateId:
            if (v < 9) return;
            WriteShadow(w, t.shadow, v <= 11);
            WriteRef(w, t.texture);
            w.U8(t.orthographic);
            if (v == 10) w.F32(3.0f).F32(4.0f);
            return;
        case kSpotOmniTemplateId:
            // The two shadows are interleaved field by field, so WriteShadow does not fit. Only
            // the first shadow's biases are stored; those of `second` are ignored.
            w.S32(t.shadow.type).S32(t.second.type).U8(t.shadow.soft).U8(t.second.soft);
            w.S32(t.shadow.size).S32(t.second.size);
            if (v == 1) w.F32(7.0f);
            w.F32(t.shadow.bias[0]).F32(t.shadow.bias[1]);
            WriteRef(w, t.texture);
            return;
        case kSunTemplateId:
            if (v < 5) return;
            WriteShadow(w, t.shadow, v <= 7);
            WriteFloats(w, t.splits);
            if (v >= 9) WriteFloats(w, t.minRadius);
            if (v >= 10) {
                w.S32(static_cast<int32_t>(t.occluders.size()));
                for (bool b : t.occluders) w.U8(b);
            }
            // These two floats separate the version-gated lists from the texture, which version 5
            // lacks.
            w.F32(t.overlap).F32(t.backoff);
            if (v >= 6) WriteRef(w, t.texture);
            if (v >= 11) {
                WriteFloats(w, t.extra[0]);
                WriteFloats(w, t.extra[1]);
            }
            if (v >= 12) w.U8(t.singleBuffer);
            return;
        case kSurfaceTemplateId:
            if (v < 3) return;
            WriteShadow(w, t.shadow, v == 3);
            return;
        default:
            return;
    }
}

// The common tail of the light template and the light instance. The game's older instance layouts
// gate these fields by version and write them one by one instead.
void WriteParams(DataFileWriter& w, const Params& p) {
    for (float f : p.floats) w.F32(f);
    w.U8(p.noSpecular);
    WriteRef(w, p.texture);
    WriteRef(w, p.intensityGraph);
    WriteRef(w, p.colorGraph);
    w.U8(p.randomStart).F32(p.texScale[0]).F32(p.texScale[1]);
}

void WriteLightRecord(DataFileWriter& w, const LightRecord& light) {
    w.U32(light.typeId);
    // The no-object id stands alone: no block follows it.
    if (light.typeId == fixture::kNoObject) return;
    w.Begin(1).Begin(light.lightVersion);
    w.Begin(1).Begin(1).End().End();  // dynamic geom around geom
    if (light.lightVersion >= 2) {
        for (float f : light.position) w.F32(f);
        // Identity rows, so the light is stored unrotated. With the position they make twelve
        // floats, which light version 1 leaves out altogether.
        const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (float f : rows) w.F32(f);
    }
    w.End().End();
}

}  // namespace

void WriteTypeTemplateBlock(DataFileWriter& w, const TypeTemplate& t) {
    w.Begin(t.version);
    // The nested block keeps its default version 23 whatever `t.version` is; the kind's fields
    // follow once it is closed.
    WriteLightTypeTemplate(w, t.name);
    WriteKindFields(w, t);
    w.End();
}

void WriteLightTemplateBlock(DataFileWriter& w, const Params& p, uint32_t version) {
    w.Begin(version);
    WriteDynamicGeomTemplate(w, "Light");
    WriteRef(w, p.typeTemplate);
    w.S32(p.lightType).S32(p.blendMode).U32(p.argb);
    WriteParams(w, p);
    w.End();
}

// Unlike the light template, the groups and the two flags come between the light type and the
// blend mode.
void WriteLightInstanceBlock(DataFileWriter& w, const Instance& i) {
    const Params& p = i.params;
    w.Begin(i.version);
    fixture::WriteObjectBlock(w, i.name);
    WriteRef(w, p.typeTemplate);
    w.S32(p.lightType).U32(i.groups).U8(i.initiallyActive).U8(i.scriptControllable).S32(p.blendMode).U32(p.argb);
    WriteParams(w, p);
    WriteLightRecord(w, i.light);
    w.End();
}

void WriteGameLightInstanceBlock(DataFileWriter& w, uint32_t v, const Instance& i, bool blends) {
    const Params& p = i.params;
    w.Begin(v);
    if (v >= 13) {
        // The instance is copied to force the nested version to 2, so the caller's `version` has
        // no effect here. The code after this branch handles only versions up to 12.
        Instance current = i;
        current.version = 2;
        WriteLightInstanceBlock(w, current);
        w.End();
        return;
    }
    fixture::WriteObjectBlock(w, i.name);
    WriteRef(w, p.typeTemplate);
    if (v >= 12) w.S32(p.lightType);
    if (v >= 2) w.U32(i.groups).U8(i.initiallyActive);
    if (v >= 3) w.U8(i.scriptControllable);
    // Version 10 has the bool where 11 and later have the blend mode, so no version writes both.
    if (v == 10) w.U8(blends);
    if (v >= 11) w.S32(p.blendMode);
    if (v >= 4) {
        w.U32(p.argb);
        // Version 4 alone has fillers: an integer before the first float and three floats after
        // it.
        if (v == 4) w.S32(-7);
        w.F32(p.floats[0]);
        if (v == 4) w.F32(-1.0f).F32(-2.0f).F32(-3.0f);
        w.F32(p.floats[1]);
    }
    // Floats keep their index order while versions fill the gaps: 4 and 5 write 0, 1, 6, 7, 8,
    // version 6 adds 2, and 9 adds 3 to 5.
    if (v >= 6) w.F32(p.floats[2]);
    if (v >= 9) w.F32(p.floats[3]).F32(p.floats[4]).F32(p.floats[5]);
    if (v >= 4) {
        w.F32(p.floats[6]).F32(p.floats[7]).F32(p.floats[8]).U8(p.noSpecular);
        WriteRef(w, p.texture);
    }
    if (v >= 5) {
        WriteRef(w, p.intensityGraph);
        WriteRef(w, p.colorGraph);
    }
    if (v >= 7) w.U8(p.randomStart);
    if (v >= 8) w.F32(p.texScale[0]).F32(p.texScale[1]);
    WriteLightRecord(w, i.light);
    w.End();
}

// The callback fills a fresh writer, and Finish then yields the bytes.
std::vector<uint8_t> File(const std::function<void(DataFileWriter&)>& block) {
    DataFileWriter w;
    block(w);
    return w.Finish();
}

}  // namespace light
