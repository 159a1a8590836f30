// Writers of skies, environments, light-probe trees and environment maps.
#include "tools/lib/EnvironmentWriter.h"

namespace render {

void WriteSky(DataFileWriter& w, uint32_t version, const std::string& name, const Ref& geomTemplate, float scale) {
    w.Begin(version).ObjectBlock(name);
    WriteRef(w, geomTemplate);
    w.F32(scale).End();
}

// Both pointers must point to at least three floats, as the loops read exactly three from each.
void WriteSkyGeomTemplate(DataFileWriter& w, uint32_t version, const Ref& geomTemplate, bool flag,
                          const float offset[3], const float values[3]) {
    w.Begin(version);
    WriteRef(w, geomTemplate);
    w.U8(flag ? 1 : 0);
    for (int i = 0; i < 3; ++i) w.F32(offset[i]);
    for (int i = 0; i < 3; ++i) w.F32(values[i]);
    w.End();
}

void WriteEnvironment(DataFileWriter& w, const EnvironmentDesc& d) {
    const uint32_t v = d.version;
    w.Begin(v).ObjectBlock(d.name);
    if (v >= 3) WriteRef(w, d.sky);
    w.U32(d.colour1).U32(d.colour2);
    if (v >= 4) w.U32(d.colour3);
    // Below version 7 the type shrinks to a yes or no byte: a sunType of 2 is stored as 1 in
    // version 6 and as 2 in version 7.
    if (v < 7)
        w.U8(d.sunType != 0 ? 1 : 0);
    else
        w.S32(d.sunType);
    w.F32(d.sunHeading).F32(d.sunPitch);
    if (v >= 2) w.F32(d.sunIntensity).U32(d.sunColour);
    if (v >= 5) w.U8(d.fog ? 1 : 0).F32(d.fogNear).F32(d.fogFar).U32(d.fogColour);
    // Versions 6 and 7 end with this reference and version 9 with the textures; version 8 has
    // neither.
    if (v == 6 || v == 7) WriteRef(w, d.dropped);
    // All four references are written with no count in front, even those left at their default.
    if (v >= 9)
        for (const Ref& t : d.textures) WriteRef(w, t);
    w.End();
}

// Node links and probe counts go out as given, with no check against the size of either list.
void WriteProbeTree(DataFileWriter& w, const ProbeTreeDesc& d) {
    w.Begin(d.version);
    w.S32(static_cast<int32_t>(d.nodes.size()));
    for (const ProbeNodeDesc& n : d.nodes) {
        w.F32(n.split).U16(n.axis);
        // Version 3 keeps only the low 16 bits, so an index of 0x12345 is written as 0x2345. Other
        // versions store all 32.
        if (d.version == 3)
            w.U16(static_cast<uint16_t>(n.above));
        else
            w.U32(n.above);
        w.U16(n.below);
    }
    w.S32(static_cast<int32_t>(d.probes.size()));
    for (const ProbeDesc& p : d.probes) {
        for (float f : p.position) w.F32(f);
        // A probe is 11 floats from version 6, 10 in version 5 without the fourth colour value,
        // and 7 before that with no colour at all.
        if (d.version >= 6)
            for (float f : p.colour) w.F32(f);
        else if (d.version == 5)
            for (int i = 0; i < 3; ++i) w.F32(p.colour[i]);
        for (float f : p.corners) w.F32(f);
    }
    w.F32(d.spacing);
    // The callback must write the whole owned record; without one, NoObject fills its place.
    if (d.owned)
        d.owned(w);
    else
        w.NoObject();
    w.End();
}

void WriteEnvironmentMap(DataFileWriter& w, uint32_t version, const std::string& name, float x, float y, float z) {
    w.Begin(version).ObjectBlock(name).F32(x).F32(y).F32(z).End();
}

}  // namespace render
