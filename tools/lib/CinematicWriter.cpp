// Cinematic data in its stored forms.
#include "tools/lib/CinematicWriter.h"

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace {

// Writes cinematic data as nested blocks and, for three kinds of object, wraps them into the bytes
// of a whole file. WriteCinematicBlock is the shared core: a plain cinematic file holds it
// directly, while the external and streamed forms put it inside a block with a version of their
// own. Event callbacks may be null and are then replaced by an empty event, because the block has
// no way to leave the field out. Streamed configuration groups are written separately from the
// cinematic block.
void CinRefRecord(DataFileWriter& w, const CinRef& r) { w.Reference(r.type, r.a, r.b); }

void CinPairRecord(DataFileWriter& w, const CinPair& p) {
    CinRefRecord(w, p.owner);
    w.U32(p.sub);
}

}  // namespace

void WriteEmptyEvent(DataFileWriter& w) { Event(w, 2, {}); }

void WriteCinematicEvent(DataFileWriter& w, const CinematicEventData& e) {
    w.Object(kCinematicEventId);
    WriteCinematicEventBlock(w, e);
}

void WriteCinematicEventBlock(DataFileWriter& w, const CinematicEventData& e) {
    w.Begin(e.version);
    // The note is stored as a byte count and its characters, with no terminator; an empty note is
    // just a zero count.
    w.S32(static_cast<int32_t>(e.note.size()));
    if (!e.note.empty()) w.Raw(e.note.data(), e.note.size());
    w.S32(e.ticks);
    if (e.event)
        e.event(w);
    else
        WriteEmptyEvent(w);
    CinRefRecord(w, e.soundEffect);  // before version 7 read and dropped
    CinPairRecord(w, e.displayText);
    CinRefRecord(w, e.speaker);
    CinPairRecord(w, e.relationship);
    Param(w, e.soundSlot);
    w.U8(e.play2D ? 1 : 0);
    // Version 7 ends at the play2D byte, version 8 adds one more and version 9 two.
    if (e.version >= 8) w.U8(e.speakerIsManager ? 1 : 0);
    if (e.version >= 9) w.U8(e.attach ? 1 : 0);
    // Extra bytes are copied unchanged before End, so they fall inside the event's block.
    if (!e.tail.empty()) w.Raw(e.tail.data(), e.tail.size());
    w.End();
}

void WriteCinematicBlock(DataFileWriter& w, const CinematicData& c) {
    w.Begin(c.version);
    WriteObjectBlock(w, c.name);
    w.S32(static_cast<int32_t>(c.events.size()));
    // Each event brings its type id, so this calls the variant that writes the id and not the
    // block alone.
    for (const CinematicEventData& e : c.events) WriteCinematicEvent(w, e);
    w.U8(c.skippable ? 1 : 0).U8(c.cancellable ? 1 : 0);
    // Only version 5 holds this byte; later versions go straight on to the text box.
    if (c.version == 5) w.U8(c.oldBool ? 1 : 0);
    CinPairRecord(w, c.textBox);
    CinPairRecord(w, c.speakerBox);
    if (c.ended)
        c.ended(w);
    else
        WriteEmptyEvent(w);
    w.End();
}

// The lambda captures by reference, so it has to run before this function returns.
std::vector<uint8_t> CinematicFile(uint32_t a, uint32_t b, const CinematicData& c) {
    return ObjectFileBytes(false, kCinematicId, a, b, c.name, 0, [&](DataFileWriter& w) { WriteCinematicBlock(w, c); });
}

std::vector<uint8_t> ExternalCinematicFile(uint32_t a, uint32_t b, uint32_t version, const CinematicData& c) {
    // The name is used three times: for the file, for the outer block and again within the
    // cinematic block. The version argument applies to the outer block only, and the inner one
    // keeps c.version.
    return ObjectFileBytes(false, kExternalCinematicId, a, b, c.name, 0, [&](DataFileWriter& w) {
        w.Begin(version);
        WriteObjectBlock(w, c.name);
        WriteCinematicBlock(w, c);
        w.End();
    });
}

std::vector<uint8_t> StreamedCinematicFile(uint32_t a, uint32_t b, uint32_t version, const CinematicData& c) {
    return ObjectFileBytes(false, kStreamedCinematicId, a, b, c.name, 0, [&](DataFileWriter& w) {
        w.Begin(version);
        // Here the name is one level deeper than in the external form, inside a block of version
        // 1.
        w.Begin(1);
        WriteObjectBlock(w, c.name);
        w.End();
        if (version >= 2) w.S32(0);
        WriteCinematicBlock(w, c);
        w.End();
    });
}

void WriteVoiceOverBlock(DataFileWriter& w, uint32_t version, const BlockBody& soundData, const CinPair& subtitle,
                         const CinPair& dropped) {
    w.Begin(version);
    // This is called without a null test, so a body must be given, and it must close the blocks it
    // opens.
    soundData(w);
    CinPairRecord(w, subtitle);
    // The second pair exists in version 3 alone; for other versions the argument is ignored.
    if (version == 3) CinPairRecord(w, dropped);
    w.End();
}

void WriteStreamedCinematicConfigGroup(DataFileWriter& w, const std::string& name,
                                       const std::vector<StreamedCinematicConfigData>& configs) {
    w.Object(kStreamedCinematicConfigGroupId);
    WriteStreamedCinematicConfigGroupBlock(w, name, configs);
}

void WriteStreamedCinematicConfigGroupBlock(DataFileWriter& w, const std::string& name,
                                            const std::vector<StreamedCinematicConfigData>& configs) {
    w.Begin(1);
    w.Begin(1).Name(name).End();
    w.S32(static_cast<int32_t>(configs.size()));
    for (const StreamedCinematicConfigData& c : configs) {
        // Each configuration carries its own version, while the group's block is fixed at 1.
        w.Object(kStreamedCinematicConfigId).Begin(c.version);
        w.U32(c.a).U32(c.b);
        CinRefRecord(w, c.initiator);
        w.U8(c.fullscreen ? 1 : 0);
        w.U32(c.secondA).U32(c.secondB);
        w.U8(c.preload ? 1 : 0);
        w.End();
    }
    w.End();
}

void WriteStreamedCinematicConfigGroups(DataFileWriter& w,
                                        const std::vector<std::vector<StreamedCinematicConfigData>>& groups) {
    w.S32(static_cast<int32_t>(groups.size()));
    int i = 0;
    // Names come from the position, so three groups become Group0, Group1 and Group2.
    for (const auto& g : groups) WriteStreamedCinematicConfigGroup(w, "Group" + std::to_string(i++), g);
}

}  // namespace fixture
