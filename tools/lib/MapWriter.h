// Writes map and region files: the region-content block in versions 3 to 11 (no
// content), the region's block in versions 3 and 4, region sets and set groups, and
// the map's block in versions 16 to 23 with its events in file order; the map's
// memory preset goes into the file header.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/GameWriter.h"

namespace fixture {

struct RegionSetRecord {
    RegionSetRecord(uint32_t setId = 0, std::vector<GUIDWords> setRegions = {},
                    std::optional<int32_t> count = std::nullopt)
        : id(setId), regions(std::move(setRegions)), storedCount(count) {}
    uint32_t id = 0;
    std::vector<GUIDWords> regions;  // at most two in a sound file
    // The stored count when it is not the number of regions written.
    std::optional<int32_t> storedCount;
};

struct RegionSetGroupRecord {
    std::string name;
    std::vector<RegionSetRecord> sets;
};

// An object stored inline in a group's list: its reference record (loaded now), then
// its block.
struct InlineObject {
    uint32_t typeId = 0;
    GUIDWords guid{0, 0};
    std::string name;
    std::function<void(DataFileWriter&)> body;
};

// One group of a data set: the group's type id and its inline objects.
struct GroupRecord {
    uint32_t groupTypeId = 0;
    std::vector<InlineObject> objects;
};

// Writes the event of one map event (by the map's event index); null writes an empty
// version-2 event.
using MapEventWriter = std::function<void(DataFileWriter&, int index)>;

struct MapBlock {
    uint32_t version = 23;
    uint32_t baseVersion = 11;
    uint32_t startRegionSet = 0;
    // Version 16 keeps one list of sets: the first group's sets are written.
    std::vector<RegionSetGroupRecord> groups;
    MapEventWriter event;
    // The nested block that versions 16 to 19 and 21 carry after the events.
    uint32_t nestedVersion = 2;
    std::array<float, 3> gravity{0.0f, 0.0f, -9.8f};
    // The streamed-cinematic configuration groups (from base version 6); null: none.
    std::function<void(DataFileWriter&)> cinematicConfigGroups;
    // The map's own object groups (its content block's groups).
    std::vector<GroupRecord> objectGroups;
    // The environment (version 19 on), loaded from its file with the map; 0, 0 writes
    // the null record.
    GUIDWords environment{0, 0};
    // The map's room set (its content block's, base version 4 on); 0, 0: none.
    GUIDWords roomSet{0, 0};
};

// The map event indices in file order, each with the first version that has it.
struct MapEventSlot {
    int index;
    uint32_t since;
};
const std::vector<MapEventSlot>& MapEventFileOrder();

// What a region's (or map's) content block holds besides its name.
struct RegionContent {
    std::vector<GroupRecord> groups;
    // Up to version 3: the count of the obsolete object list and its objects (each
    // written by the caller as an owned record); a count of -1 writes the list's size.
    int32_t oldObjectCount = -1;
    std::vector<std::function<void(DataFileWriter&)>> oldObjects;
    // The streamed-cinematic configuration groups (from version 6); null: none.
    std::function<void(DataFileWriter&)> cinematicConfigGroups;
    // A region's "OnRegionLoaded" and "OnRegionUnloading" events; null: empty ones.
    std::function<void(DataFileWriter&)> loadedEvent;
    std::function<void(DataFileWriter&)> unloadingEvent;
    // The room set (from version 4), loaded from its file when not loaded yet; 0, 0
    // writes the null record.
    GUIDWords roomSet{0, 0};
    // The navigation-mesh block (from version 11); null: the region has none.
    std::function<void(DataFileWriter&)> navMesh;
};

void WriteGroups(DataFileWriter& w, const std::vector<GroupRecord>& groups);
void WriteRegionBaseBlock(DataFileWriter& w, uint32_t version, const std::string& name, const RegionContent& content);
// `cinematicConfigGroups` writes the configuration groups (null: none).
void WriteRegionBaseBlock(DataFileWriter& w, uint32_t version, const std::string& name,
                          const std::function<void(DataFileWriter&)>& cinematicConfigGroups = nullptr);
void WriteRegionSet(DataFileWriter& w, const RegionSetRecord& set);
void WriteRegionSetGroup(DataFileWriter& w, const RegionSetGroupRecord& group);
void WriteMapBlock(DataFileWriter& w, const MapBlock& m);
// Type 101, the preset in the header's user data.
std::vector<uint8_t> MapFile(uint32_t guidA, uint32_t guidB, const MapBlock& m, uint32_t preset = 0);
// Type 102: an empty region of the version (3 or 4).
std::vector<uint8_t> RegionFile(uint32_t guidA, uint32_t guidB, uint32_t version = 4,
                                const std::function<void(DataFileWriter&)>& cinematicConfigGroups = nullptr);
// Type 102 with content: the region block's version, then the base block's.
std::vector<uint8_t> RegionFile(uint32_t guidA, uint32_t guidB, uint32_t version, uint32_t baseVersion,
                                const RegionContent& content);

// A static instance's block (type 103, versions 9 to 11): the object part, the
// geometry template reference, the geom as an owned record (type 0: none), the
// scale and the dropped fields of older versions.
struct StaticInstanceBlock {
    uint32_t version = 11;
    std::string name = "Static";
    uint32_t templateType = 0;
    GUIDWords templateGuid{0, 0};
    uint32_t geomType = 0;
    std::function<void(DataFileWriter&)> geomBody;
    float scale = 1.0f;
    // The template (an external object) is loaded from its file with the instance.
    bool loadTemplate = false;
};
constexpr uint32_t kStaticInstanceTypeId = 103;
constexpr uint32_t kStaticInstanceGroupTypeId = 104;
void WriteStaticInstance(DataFileWriter& w, const StaticInstanceBlock& s);

// A prefab entry (type 413495462, versions 1 and 2): the object reference, the saved
// flag from version 2, then the transform as position and rows X, Y, Z.
struct PrefabEntryRecord {
    uint32_t version = 2;
    uint32_t objectType = 0;
    GUIDWords object{0, 0};
    bool saved = false;
    std::array<float, 12> transform{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The object (an external template) is loaded from its file with the entry.
    bool loadObject = false;
};
constexpr uint32_t kPrefabEntryTypeId = 413495462u;
constexpr uint32_t kPrefabTemplateTypeId = 268125066u;
constexpr uint32_t kPrefabTypeId = 1472938130u;
constexpr uint32_t kPrefabGroupTypeId = 2075562851u;
constexpr uint32_t kPrefabTemplateGroupTypeId = 2968197327u;
// As an owned record; a null entry writes no object.
void WritePrefabEntry(DataFileWriter& w, const std::optional<PrefabEntryRecord>& entry);
// A prefab template's block (version 1): the object part, then the entries.
void WritePrefabTemplate(DataFileWriter& w, const std::string& name,
                         const std::vector<std::optional<PrefabEntryRecord>>& entries);
// A prefab's block (versions 1 to 4).
struct PrefabBlock {
    uint32_t version = 4;
    std::string name = "Prefab";
    GUIDWords templateGuid{0, 0};
    std::vector<std::optional<PrefabEntryRecord>> overrides;
    // Up to version 3: the obsolete object list; a count of -1 writes the list's size.
    int32_t oldObjectCount = -1;
    std::vector<std::function<void(DataFileWriter&)>> oldObjects;
    std::array<float, 12> transform{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint32_t activationGroups = 0;
    uint32_t lightGroups = 0;
};
void WritePrefab(DataFileWriter& w, const PrefabBlock& p);

}  // namespace fixture
