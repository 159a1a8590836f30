// Writers of material data, field by field in the order the engine reads them.
#include "tools/lib/MaterialWriter.h"

namespace render {

namespace {

// An empty record still takes up its slot, as the writer's NoObject marker, so an absent state or
// generator doesn't shift the fields that follow it.
void Owned(DataFileWriter& w, const Record& r) {
    if (r)
        r(w);
    else
        w.NoObject();
}

}  // namespace

// Nothing is written here: the returned record holds its own copy of the description and writes
// only when it is called. The caller may therefore change or drop p before the record reaches a
// template or material.
Record PropertyRecord(const PropertyDesc& p) {
    return [p](DataFileWriter& w) {
        w.Object(p.type).Begin(p.version);
        // The base block is nested and closed before the kind's own value, so the two versions are
        // independent of each other.
        w.Begin(p.baseVersion).U16(p.id).U8(p.auxiliary).U8(p.discriminator).End();
        switch (p.type) {
            case kPropertyColorTypeId: w.U32(p.color); break;
            case kPropertyDataGraphTypeId:
            case kPropertyColorGraphTypeId:
            case kPropertyTextureTypeId: WriteRef(w, p.ref); break;
            case kPropertyTexGenTypeId: Owned(w, p.gen); break;
            case kPropertyRendererVariableTypeId:
                WriteRef(w, p.ref);
                w.U32(p.subHandle);
                break;
            // Every type id not listed above lands here, not only the vector kinds. The floats go
            // out without a count, so the vector's length must fit the type: three for Vec1, N for
            // VecN.
            default:
                for (float f : p.floats) w.F32(f);
                break;
        }
        w.End();
    };
}

Record RenderStateRecord(const RenderStateDesc& s) {
    return [s](DataFileWriter& w) {
        w.Object(kMaterialRenderStateTypeId).Begin(1);
        w.S32(s.blend).S32(s.cull).S32(s.depth).U16(s.overrides).U16(s.cullFlags).U16(s.flags).U8(s.alphaRef);
        w.End();
    };
}

// The version both labels the block and selects its fields: version 1 goes straight from first to
// the channels, without start, last and fps.
Record TexGenRecord(const TexGenDesc& g, uint32_t version) {
    return [g, version](DataFileWriter& w) {
        w.Object(kTexCoordGenTypeId).Begin(version);
        w.S32(g.mode).U8(g.columns).U8(g.rows).U8(g.first);
        if (version >= 2) w.U8(g.start).U8(g.last).U8(g.fps);
        for (const TexGenChannel& c : g.channels) {
            w.S32(c.wave).F32(c.value);
            WriteRef(w, c.curve);
        }
        w.End();
    };
}

void WriteMaterialTemplate(DataFileWriter& w, const TemplateDesc& t, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, t.name);
    Owned(w, t.state);
    WriteRef(w, t.materialType);
    w.U16(t.valueA).U16(t.valueB).U8(t.engineTime ? 1 : 0).U8(t.byteA).U8(t.byteB);
    // Fields stand in stored order, not by age: the version 3 flag precedes the version 2 count
    // and revision.
    if (version >= 3) w.U8(t.flagC ? 1 : 0);
    if (version >= 2) w.U16(t.materialCount).U32(t.revision);
    w.Begin(t.platformVersion);
    // Version 0 still opens and closes the nested block but leaves it empty, without even a
    // property count.
    if (t.platformVersion != 0) {
        w.S32(static_cast<int32_t>(t.properties.size()));
        for (const Record& r : t.properties) Owned(w, r);
    }
    w.End();
    w.End();
}

void WriteMaterial(DataFileWriter& w, const MaterialDesc& m, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, m.name);
    // Below version 16 the block ends after the name part, and every other field of the
    // description is ignored.
    if (version >= 16) {
        WriteRef(w, m.materialTemplate);
        w.S32(static_cast<int32_t>(m.extras.size()));
        for (const Ref& r : m.extras) WriteRef(w, r);
        WriteRef(w, m.layer);
        w.S32(static_cast<int32_t>(m.properties.size()));
        for (const Record& r : m.properties) Owned(w, r);
        Owned(w, m.state);
    }
    if (version >= 17) {
        w.Begin(m.platformVersion);
        if (m.platformVersion != 0) {
            w.S32(m.lightingMode);
            // Mode 0 ends the platform data right after the mode. Otherwise three colour and
            // integer pairs and then the three stages follow, with no counts because both numbers
            // are fixed.
            if (m.lightingMode != 0) {
                for (int i = 0; i < 3; ++i) w.U32(m.colors[i]).S32(m.colorBytes[i]);
                for (const StageDesc& s : m.stages) {
                    w.S32(s.kind);
                    WriteRef(w, s.texture);
                    Owned(w, s.gen);
                }
            }
        }
        w.End();
    }
    w.End();
}

void WriteMaterialLayer(DataFileWriter& w, const LayerDesc& l, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, l.name);
    w.S32(l.priority);
    // Versions 2 to 4 hold zeros where version 5 has the state: four 32-bit values in version 2,
    // one more byte in version 3 and two in version 4. The layer's state is ignored in all of
    // them.
    if (version >= 2 && version <= 4) {
        w.U32(0).S32(0).S32(0).S32(0);
        if (version >= 3) w.U8(0);
        if (version == 4) w.U8(0);
    }
    if (version >= 5) Owned(w, l.state);
    w.End();
}

void WriteMaterialSet(DataFileWriter& w, const std::string& name, const std::vector<Ref>& materials) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    w.S32(static_cast<int32_t>(materials.size()));
    for (const Ref& r : materials) WriteRef(w, r);
    w.End();
}

}  // namespace render
