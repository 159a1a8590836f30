// Map and region files, field by field in file order.
#include "tools/lib/MapWriter.h"

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace {

constexpr uint32_t kMapType = 101;
constexpr uint32_t kRegionType = 102;
constexpr uint32_t kRegionSetType = 254;
constexpr uint32_t kRegionSetGroupType = 275;
constexpr uint32_t kEnvironmentType = 794;
constexpr uint32_t kRoomSetType = 546;

void NullReference(DataFileWriter& w) { w.Reference(0, 0, 0); }

// Wraps the object block that carries the name in a version-1 block of its own.
void FactoryBlock(DataFileWriter& w, const std::string& name) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    w.End();
}

// The count is the number of set records that follow; a set's own `storedCount` affects only the
// count inside that set.
void SetList(DataFileWriter& w, const std::vector<RegionSetRecord>& sets) {
    w.S32(static_cast<int32_t>(sets.size()));
    for (const RegionSetRecord& s : sets) WriteRegionSet(w, s);
}

}  // namespace

// File order is not index order: event 7 comes before event 6. The table is built once and shared,
// so the returned reference stays valid.
const std::vector<MapEventSlot>& MapEventFileOrder() {
    // Started, ended, regions loaded, object loaded, player assigned, joining, left,
    // joined.
    static const std::vector<MapEventSlot> order = {{0, 16}, {1, 16}, {2, 23}, {3, 16},
                                                    {4, 16}, {5, 16}, {7, 16}, {6, 16}};
    return order;
}

// Groups are counted but their objects are not: a 1 byte precedes each object and a 0 byte ends
// the list. An empty group therefore holds just the 0 inside its two blocks.
void WriteGroups(DataFileWriter& w, const std::vector<GroupRecord>& groups) {
    w.S32(static_cast<int32_t>(groups.size()));
    for (const GroupRecord& g : groups) {
        w.U8(1).U32(g.groupTypeId);
        w.Begin(1).Begin(1);
        for (const InlineObject& o : g.objects) {
            w.U8(1);
            w.S16(0).S16(2).U32(o.typeId).U32(o.guid.first).U32(o.guid.second).U32(0).Name(o.name).U8(1);
            // Without a body only the reference record is written, with no block after it.
            if (o.body) o.body(w);
        }
        w.U8(0);
        w.End().End();
    }
}

// The version decides which fields exist, and their order is fixed. Content that the version has
// no place for is skipped without notice, such as a room set at version 3 or a navigation mesh at
// version 10.
void WriteRegionBaseBlock(DataFileWriter& w, uint32_t v, const std::string& name, const RegionContent& content) {
    w.Begin(v);
    FactoryBlock(w, name);
    if (v >= 8) NullReference(w);  // lighting data
    WriteGroups(w, content.groups);
    if (v <= 3) {
        // Any negative count means the list's size. Other counts are written as given, even if
        // they differ from the objects that follow: a count of 5 with two objects writes 5 and
        // then two objects.
        w.S32(content.oldObjectCount >= 0 ? content.oldObjectCount : static_cast<int32_t>(content.oldObjects.size()));
        for (const auto& o : content.oldObjects) o(w);
    } else {
        // One nonzero word is enough to make a real reference; only 0, 0 means none.
        if (content.roomSet.first || content.roomSet.second)
            w.Reference(kRoomSetType, content.roomSet.first, content.roomSet.second, false, "", true);
        else
            NullReference(w);
        if (v >= 5 && v <= 9) NullReference(w);
    }
    // Before version 6 a given callback is ignored and the zero count is written in its place.
    if (content.cinematicConfigGroups && v >= 6)
        content.cinematicConfigGroups(w);
    else
        w.S32(0);  // cinematic configuration groups, or before 6 the one list
    if (v == 7 || v == 8) w.U32(0).F32(0.0f);
    if (v >= 11) {
        // The byte tells whether a navigation-mesh block follows.
        w.U8(content.navMesh ? 1 : 0);
        if (content.navMesh) content.navMesh(w);
    }
    w.End();
}

void WriteRegionBaseBlock(DataFileWriter& w, uint32_t v, const std::string& name,
                          const std::function<void(DataFileWriter&)>& cinematicConfigGroups) {
    // Everything but the callback keeps its default: no groups, a null room set and no navigation
    // mesh. At version 3 the old object list gets a count of 0.
    RegionContent content;
    content.cinematicConfigGroups = cinematicConfigGroups;
    WriteRegionBaseBlock(w, v, name, content);
}

void WriteRegionSet(DataFileWriter& w, const RegionSetRecord& set) {
    w.Object(kRegionSetType);
    // `storedCount` changes only the number written; the loop below still writes every region in
    // the list.
    w.Begin(2).U32(set.id).S32(set.storedCount ? *set.storedCount : static_cast<int32_t>(set.regions.size()));
    for (const GUIDWords& g : set.regions) w.U32(g.first).U32(g.second);
    w.End();
}

void WriteRegionSetGroup(DataFileWriter& w, const RegionSetGroupRecord& group) {
    w.Object(kRegionSetGroupType);
    w.Begin(1);
    // The name has a version-1 block to itself, closed before the sets begin.
    w.Begin(1).Name(group.name).End();
    SetList(w, group.sets);
    w.End();
}

void WriteMapBlock(DataFileWriter& w, const MapBlock& m) {
    const uint32_t v = m.version;
    w.Begin(v);
    RegionContent content;
    content.groups = m.objectGroups;
    content.cinematicConfigGroups = m.cinematicConfigGroups;
    content.roomSet = m.roomSet;
    // The content block has its own version, independent of the map's. No navigation mesh is
    // passed on, so at base version 11 its byte is 0.
    WriteRegionBaseBlock(w, m.baseVersion, "Map", content);
    w.U32(m.startRegionSet);
    if (v >= 17) {
        w.S32(static_cast<int32_t>(m.groups.size()));
        for (const RegionSetGroupRecord& g : m.groups) WriteRegionSetGroup(w, g);
    } else {
        // Without set groups, only the first group's sets survive; its name and any later groups
        // are dropped. With no groups at all an empty list is written.
        SetList(w, m.groups.empty() ? std::vector<RegionSetRecord>() : m.groups[0].sets);
    }
    for (const MapEventSlot& e : MapEventFileOrder()) {
        // Event 2 starts at version 23, so versions 16 to 22 write seven events and 23 writes all
        // eight.
        if (v < e.since) continue;
        if (m.event)
            m.event(w, e.index);
        else
            Event(w, 2, {});
    }
    // Versions 20, 22 and 23 go straight from the events to gravity.
    if (v == 21 || (v >= 16 && v <= 19)) w.Begin(m.nestedVersion).U32(0xB10C0DEu).End();
    w.Vec3(m.gravity);
    if (v >= 18) NullReference(w);  // manager entity
    if (v >= 19) {
        if (m.environment.first || m.environment.second)
            w.Reference(kEnvironmentType, m.environment.first, m.environment.second, false, "", true);
        else
            NullReference(w);
    }
    w.End();
}

std::vector<uint8_t> MapFile(uint32_t guidA, uint32_t guidB, const MapBlock& m, uint32_t preset) {
    return ObjectFileBytes(false, kMapType, guidA, guidB, "Map", 0, [&](DataFileWriter& w) { WriteMapBlock(w, m); },
                           2, 0, preset);
}

std::vector<uint8_t> RegionFile(uint32_t guidA, uint32_t guidB, uint32_t version,
                                const std::function<void(DataFileWriter&)>& cinematicConfigGroups) {
    // The content block is fixed at version 11 here; the other overload lets the caller choose it.
    return ObjectFileBytes(false, kRegionType, guidA, guidB, "Region", 0, [&](DataFileWriter& w) {
        w.Begin(version);
        WriteRegionBaseBlock(w, 11, "Region", cinematicConfigGroups);
        Event(w, 2, {});
        if (version >= 4) Event(w, 2, {});
        w.End();
    });
}

std::vector<uint8_t> RegionFile(uint32_t guidA, uint32_t guidB, uint32_t version, uint32_t baseVersion,
                                const RegionContent& content) {
    return ObjectFileBytes(false, kRegionType, guidA, guidB, "Region", 0, [&](DataFileWriter& w) {
        w.Begin(version);
        WriteRegionBaseBlock(w, baseVersion, "Region", content);
        // Both arms must have type void to match the callback's result, hence the cast around
        // Event.
        content.loadedEvent ? content.loadedEvent(w) : void(Event(w, 2, {}));
        // The version test governs the whole conditional, so version 3 writes no second event even
        // when `unloadingEvent` is set.
        if (version >= 4) content.unloadingEvent ? content.unloadingEvent(w) : void(Event(w, 2, {}));
        w.End();
    });
}

void WriteStaticInstance(DataFileWriter& w, const StaticInstanceBlock& s) {
    w.Begin(s.version);
    WriteObjectBlock(w, s.name);
    w.Reference(s.templateType, s.templateGuid.first, s.templateGuid.second, false, "", s.loadTemplate);
    // A geom type without a body writes only the type id; type 0 writes the no-object record.
    if (s.geomType) {
        w.Object(s.geomType);
        if (s.geomBody) s.geomBody(w);
    } else {
        w.NoObject();
    }
    w.F32(s.scale);
    // The dropped fields shrink by version: 9 ends with two words and a byte, 10 with the byte
    // alone, 11 with the scale.
    if (s.version <= 9) w.U32(0).U32(0);
    if (s.version <= 10) w.U8(0);
    w.End();
}


void WritePrefabEntry(DataFileWriter& w, const std::optional<PrefabEntryRecord>& entry) {
    // An empty entry still takes its place in the list, so callers include it in their counts.
    if (!entry) {
        w.NoObject();
        return;
    }
    w.Object(kPrefabEntryTypeId).Begin(entry->version);
    w.Reference(entry->objectType, entry->object.first, entry->object.second, false, "", entry->loadObject);
    // At version 1 the saved flag is dropped and the transform directly follows the reference.
    if (entry->version >= 2) w.U8(entry->saved ? 1 : 0);
    for (float f : entry->transform) w.F32(f);
    w.End();
}

void WritePrefabTemplate(DataFileWriter& w, const std::string& name,
                         const std::vector<std::optional<PrefabEntryRecord>>& entries) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    w.S32(static_cast<int32_t>(entries.size()));
    for (const auto& e : entries) WritePrefabEntry(w, e);
    w.End();
}

void WritePrefab(DataFileWriter& w, const PrefabBlock& p) {
    w.Begin(p.version);
    WriteObjectBlock(w, p.name);
    w.Reference(kPrefabTemplateTypeId, p.templateGuid.first, p.templateGuid.second);
    w.S32(static_cast<int32_t>(p.overrides.size()));
    for (const auto& e : p.overrides) WritePrefabEntry(w, e);
    if (p.version <= 3) {
        // Only -1 stands for the list's size here; any other value, negative ones included, is
        // written as it is.
        w.S32(p.oldObjectCount != -1 ? p.oldObjectCount : static_cast<int32_t>(p.oldObjects.size()));
        for (const auto& o : p.oldObjects) o(w);
    }
    for (float f : p.transform) w.F32(f);
    // The group words come after the transform, so version 1 ends with the transform, version 2
    // adds the activation groups and version 3 the light groups.
    if (p.version >= 2) w.U32(p.activationGroups);
    if (p.version >= 3) w.U32(p.lightGroups);
    w.End();
}

}  // namespace fixture
