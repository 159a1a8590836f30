// Stored forms of rooms, room sets and portals.
#include "tools/lib/RoomWriter.h"

namespace fixture {

namespace {

// Writes rooms, room sets and portals as versioned blocks, and builds a room's volume from a plain
// box. The box goes through WriteBareBox as six nodes and six planes, either bare or wrapped by
// WriteBoxRecord as an owned record; the cube writers only make a box and pass it on. Rooms use
// these for their own volume and for fluids, with the room's version choosing the form.
void WriteBox(DataFileWriter& w, const float* box) {
    for (int i = 0; i < 6; ++i) w.F32(box[i]);
}

}  // namespace

void WriteRoomRef(DataFileWriter& w, const RoomRef& ref, bool packed) {
    // Kind 0 with the type id after the version; kind -1 is no object.
    w.S16(static_cast<int16_t>(ref.type ? 0 : -1)).S16(2).U32(ref.type);
    // A null record ends at its type id, so the name is not written even in unpacked form.
    if (!ref.type) return;
    w.U32(ref.a).U32(ref.b).U32(ref.memorySize);
    if (!packed) w.Name(ref.name);
    w.U8(ref.loadNow ? 1 : 0);
}

void WriteBareBox(DataFileWriter& w, const float box[6], bool narrow) {
    // Plane i faces inwards; its back ends outside, the last front inside.
    w.S32(6);
    for (uint16_t i = 0; i < 6; ++i) {
        // Nodes 0 to 4 lead to the next node and node 5 to the end mark 0xFFFE. The narrow form
        // keeps the low byte, so the marks become 0xFF and 0xFE.
        const uint16_t front = i == 5 ? 0xFFFE : i + 1;
        if (narrow)
            w.U8(static_cast<uint8_t>(i)).U8(0xFF).U8(static_cast<uint8_t>(front));
        else
            w.U16(i).U16(0xFFFF).U16(front);
    }
    // A plane is its normal and its distance along it: x >= min x, -x >= -max x, ...
    w.S32(6);
    // The planes must come out in the order the nodes index them: +x, -x, +y, -y, +z, -z. For x
    // from 0 to 2 they are (1, 0, 0) with 0 and (-1, 0, 0) with -2; x = 1 passes both, as 1 >= 0
    // and -1 >= -2.
    for (int axis = 0; axis < 3; ++axis) {
        float n[3] = {0, 0, 0};
        n[axis] = 1;
        w.F32(n[0]).F32(n[1]).F32(n[2]).F32(box[axis]);
        n[axis] = -1;
        w.F32(n[0]).F32(n[1]).F32(n[2]).F32(-box[3 + axis]);
    }
}

void WriteBoxRecord(DataFileWriter& w, const float box[6]) {
    w.U32(kBspTreeTypeId).Begin(3);
    WriteBareBox(w, box);
    w.S32(0).S32(0).U32(0);  // no hull
    w.End();
}

void WriteBareCube(DataFileWriter& w, float size, bool narrow) {
    const float box[6] = {0, 0, 0, size, size, size};
    WriteBareBox(w, box, narrow);
}

void WriteCubeRecord(DataFileWriter& w, float size) {
    const float box[6] = {0, 0, 0, size, size, size};
    WriteBoxRecord(w, box);
}

void WriteRoom(DataFileWriter& w, const RoomDesc& r) {
    const uint32_t v = r.version;
    w.Begin(v).ObjectBlock("Room");
    if (v >= 8) w.U32(kRoomDataTypeId).Begin(3).S32(0).Reference(0, 0, 0).End();
    w.U32(r.flags);
    WriteBox(w, r.bounds);
    // Version 1 has byte nodes, versions 2 and 3 have 16-bit nodes, and version 4 on the full
    // record.
    if (v <= 3)
        WriteBareBox(w, r.volume, v == 1);
    else
        WriteBoxRecord(w, r.volume);
    w.S32(static_cast<int32_t>(r.portals.size()));
    for (const RoomRef& p : r.portals) WriteRoomRef(w, p);
    if (v <= 5) w.Reference(0, 0, 0).S32(0).S32(0);
    w.S32(0);  // materials
    if (v >= 9) {
        w.S32(static_cast<int32_t>(r.table.size()));
        // Rows may differ in length, since each has its own count.
        for (const auto& row : r.table) {
            w.S32(static_cast<int32_t>(row.size()));
            for (uint8_t b : row) w.U8(b);
        }
        w.S32(static_cast<int32_t>(r.reverse.size()));
        for (uint8_t b : r.reverse) w.U8(b);
    } else {
        w.S32(static_cast<int32_t>(r.words.size()));
        for (uint16_t word : r.words) w.U16(word);
    }
    // Position at the origin, then the three rows of an identity rotation.
    const float transform[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : transform) w.F32(f);
    w.S32(0);  // collision masks
    if (v == 10) w.S32(0);
    WriteRoomRef(w, r.modelTemplate);
    w.S32(static_cast<int32_t>(r.fluids.size()));
    for (float size : r.fluids) {
        // Only room versions 2 and 3 use the old fluid block, and oldFluidVersion is ignored
        // elsewhere. In it, version 1 has byte nodes and a further float at the end, version 3 the
        // owned volume record.
        if (v == 2 || v == 3) {
            w.Begin(r.oldFluidVersion);
            if (r.oldFluidVersion == 3)
                WriteCubeRecord(w, size);
            else
                WriteBareCube(w, size, r.oldFluidVersion == 1);
            w.F32(1.0f).F32(0.5f);
            if (r.oldFluidVersion == 1) w.F32(9.0f);
            w.End();
        } else {
            w.U32(kFluidVolumeTypeId).Begin(1);
            WriteCubeRecord(w, size);
            w.F32(1.0f).F32(0.5f).End();
        }
    }
    if (v == 3 || v == 4) w.NoObject();
    w.U8(r.modelType ? 1 : 0);
    // The type id doubles as the presence flag: 0 stores just the zero byte.
    if (r.modelType) w.U32(r.modelType).Begin(1).Begin(1).End().End();
    w.End();
}

void WriteRoomSet(DataFileWriter& w, const RoomSetDesc& s) {
    w.Begin(s.version).ObjectBlock("Set");
    w.S32(static_cast<int32_t>(s.nodes.size()));
    for (const auto& n : s.nodes) {
        // Both words go out unchanged, so the caller must already have set 0x8000 where a node
        // needs it.
        w.U16(n.first).U16(n.second);
        WriteBox(w, n.box);
    }
    w.S32(static_cast<int32_t>(s.rooms.size()));
    for (const RoomRef& r : s.rooms) WriteRoomRef(w, r);
    if (s.version >= 2) {
        w.S32(static_cast<int32_t>(s.portals.size()));
        for (const RoomRef& p : s.portals) WriteRoomRef(w, p);
        // Version 3 alone has this mark; version 4 ends after the portals.
        if (s.version == 3) w.NoObject();
    }
    w.End();
}

void WritePortal(DataFileWriter& w, const PortalDesc& p) {
    // The version only labels the block; the fields below do not depend on it.
    w.Begin(p.version).ObjectBlock("Portal");
    for (float f : p.corners) w.F32(f);
    for (float f : p.plane) w.F32(f);
    for (float f : p.frame) w.F32(f);
    w.F32(p.width).F32(p.height).End();
}

}  // namespace fixture
