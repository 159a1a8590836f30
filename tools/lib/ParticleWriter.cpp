// Particle system template writer.
#include "tools/lib/ParticleWriter.h"

namespace particle {

using fixture::DataFileWriter;

// Builds records as data and writes them later: the makers fill in type id, versions and field
// callbacks, and WriteRecord turns them into nested blocks. WriteTemplateBlock places the records
// among the template's fixed fields, and TemplateFile finishes the result as bytes.
Record Kind(uint32_t typeId, Fields fields) {
    Record r;
    r.typeId = typeId;
    r.fields = std::move(fields);
    return r;
}

Record VelocityKind(uint32_t typeId, float speed, float tolerance, Fields fields) {
    Record r = Kind(typeId, std::move(fields));
    r.baseVersion = 2;
    r.baseFields = [=](DataFileWriter& w) { w.F32(speed).F32(tolerance); };
    return r;
}

Record RollVelocityKind(uint32_t typeId, int32_t spin, Fields fields) {
    Record r = Kind(typeId, std::move(fields));
    r.baseVersion = 2;
    r.baseFields = [=](DataFileWriter& w) { w.S32(spin); };
    return r;
}

void WriteRecord(DataFileWriter& w, const Record& r) {
    // An empty record still writes its word, so fixed slots keep their positions.
    if (r.typeId == fixture::kNoObject) {
        w.NoObject();
        return;
    }
    w.Object(r.typeId);
    w.Begin(r.kindVersion);
    w.Begin(r.baseVersion);
    w.Begin(r.rootVersion).End();
    // Base fields follow the root block but must come before the base's End; the kind's own fields
    // come after it.
    if (r.baseFields) r.baseFields(w);
    w.End();
    if (r.fields) r.fields(w);
    w.End();
}

void WriteTemplateBlock(DataFileWriter& w, const Template& t) {
    w.Begin(t.version);
    // The dynamic-geom template (version 3) around the geom template (version 2).
    w.Begin(3).Begin(2).ObjectBlock(t.name).U32(0xFFFFFFFFu).End().End();
    w.U8(t.flags).S32(t.maxParticles).S32(t.durationTicks).S32(t.preWarmTicks);
    w.F32(t.birthRate).F32(t.birthRateTolerance);
    w.Reference(t.materialType, t.materialGuid[0], t.materialGuid[1]);
    w.S32(t.orientationMode).F32(t.stretchFactor).F32(t.minStretch).F32(t.maxStretch);
    w.S32(t.sheetColumns).S32(t.sheetRows).S32(t.framesPerSecond).S32(t.firstFrame).S32(t.lastFrame);
    for (const Record& r : t.initializers) WriteRecord(w, r);
    WriteRecord(w, t.positionModifier);
    // Only this list stores a count, as its length varies; the ten initializers and six modifiers
    // are fixed arrays.
    w.S32(static_cast<int32_t>(t.velocityModifiers.size()));
    for (const Record& r : t.velocityModifiers) WriteRecord(w, r);
    for (const Record& r : t.modifiers) WriteRecord(w, r);
    w.End();
}

std::vector<uint8_t> TemplateFile(const Template& t) {
    DataFileWriter w;
    WriteTemplateBlock(w, t);
    return w.Finish();
}

}  // namespace particle
