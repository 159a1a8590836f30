// Writes the blocks of the cinematic, movie, interface-sound, sound-group and loading
// script nodes for tests, fuzz seeds and the demo data: each field in block order,
// present from the version that brought it (and only in the versions that kept it).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace world_id {
constexpr uint32_t kDoPlayCinematic = 362;
constexpr uint32_t kDoPlayMovie = 338;
constexpr uint32_t kDoPlay2dSound = 249;
constexpr uint32_t kDoAudioBusOp = 780;
constexpr uint32_t kDoLoadMap = 178;
constexpr uint32_t kDoLoadRegionSet = 180;
constexpr uint32_t kDoObjectLoad = 586;
constexpr uint32_t kValLoading = 400;
constexpr uint32_t kDesiredCinematic = 2084680974u;
constexpr uint32_t kDesiredExternalCinematic = 3852194439u;
constexpr uint32_t kDesiredSoundGroup = 3460370592u;
}  // namespace world_id

// Versions 5 and 6. Version 6 embeds the two selectors (primary and named object);
// version 5 holds only their named objects' reference records.
struct PlayCinematicData {
    uint32_t version = 6;
    int operation = 0;
    int cinematicPrimary = 7;
    ObjRef cinematic;
    int externalPrimary = 7;
    ObjRef external;
    GUIDWords streamed{0, 0};
    Node owner;  // an owned selector record; null: none
    Nodes parameters;
    Node group, entry;
};
Node PlayCinematic(const PlayCinematicData& d);

// Versions 1 to 6.
struct PlayMovieData {
    uint32_t version = 6;
    std::string movie;
    bool skippable = true;
    int kind = 0;                 // from 2
    ObjRef cinematic, external;   // from 2
    GUIDWords streamed{0, 0};      // from 2
    Node owner;                   // from 2
    Node parameter;               // from 2
    Node group;                   // from 4
    Node entry;                   // from 3
    Node nameText;                // from 3: an owned string-value record
};
Node PlayMovie(const PlayMovieData& d);

// Versions 8 to 12; 8 and 9 end after the effect (a few trailing bytes stand for what
// the node reads past).
struct Play2dSoundData {
    uint32_t version = 12;
    int operation = 0;
    int effectPrimary = 7;
    ObjRef effect;
    Node time;       // from 11
    Node handle;     // from 10
    Node paramIndex, paramValue;
    bool byEffect = false;
    Node channel;    // from 12
};
Node Play2dSound(const Play2dSoundData& d);

// Versions 2 to 6; version 2 writes the first DSP only (or a null record).
struct AudioBusOpData {
    uint32_t version = 6;
    int operation = 3;
    std::vector<ObjRef> dsps;
    int bus = 0;           // from 4
    int groupPrimary = 7;  // from 5; older blocks hold `oldGroupValue` there
    ObjRef group;
    Node oldGroupValue;
    Node level;
    Node unused;           // versions 3 to 5
    Node time;
};
Node AudioBusOp(const AudioBusOpData& d);

// Versions 6 to 9.
struct LoadMapData {
    uint32_t version = 9;
    bool mapByIndex = false;
    Node mapIndex;
    GUIDWords map{0, 0};
    bool screenByIndex = false;
    Node screenIndex;
    GUIDWords screen{0, 0};
    int operation = 0;
    bool keepRegionSet = false;  // from 9
    Node regionGroup;            // from 8
    Node regionSet;              // from 7
};
Node LoadMap(const LoadMapData& d);

// Versions 3 to 6; versions 3 to 5 carry two empty blocks before the force flag.
struct LoadRegionSetData {
    uint32_t version = 6;
    uint32_t id = 0;
    Node group, set;  // from 4
    bool force = false;
    bool byIndex = false;  // from 5
};
Node LoadRegionSet(const LoadRegionSetData& d);

// Versions 1 to 3.
struct ObjectLoadData {
    uint32_t version = 3;
    int operation = 0;
    ObjRef table;
    Node row, column;
    Node slot;             // from 2
    int entityPrimary = 0;  // from 3: the entity selector
    ObjRef entity;
};
Node ObjectLoad(const ObjectLoadData& d);

// Version 2 only.
Node Loading(int kind, bool flag = false, uint32_t version = 2);

}  // namespace fixture
