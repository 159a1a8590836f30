// Writes cinematic data: cinematic events and cinematics in every version they are
// read in, voice-overs, external and streamed cinematic files, and the
// streamed-cinematic configuration records and groups.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

constexpr uint32_t kVoiceOverId = 354;
constexpr uint32_t kCinematicId = 355;
constexpr uint32_t kCinematicEventId = 356;
constexpr uint32_t kStreamedCinematicId = 363;
constexpr uint32_t kStreamedCinematicConfigId = 446;
constexpr uint32_t kStreamedCinematicConfigGroupId = 276;
constexpr uint32_t kExternalCinematicId = 521;

// A reference record's target: type 0 is the null record.
struct CinRef {
    uint32_t type = 0;
    uint32_t a = 0, b = 0;
};

// A reference and a 32-bit sub-handle.
struct CinPair {
    CinRef owner;
    uint32_t sub = 0;
};

using BlockBody = std::function<void(DataFileWriter&)>;

struct CinematicEventData {
    uint32_t version = 9;
    std::vector<uint8_t> note;
    int32_t ticks = 0;
    BlockBody event;  // the "OnCinematicEvent" block; null writes an empty one
    CinRef soundEffect;
    CinPair displayText;
    CinRef speaker;
    CinPair relationship;
    BlockBody soundSlot;  // the node of the sound-slot parameter; null for none
    bool play2D = false;
    bool speakerIsManager = false;  // version 8 on
    bool attach = false;            // version 9 on
    // Bytes a version-5 block carries after its fields, which a reader steps over.
    std::vector<uint8_t> tail;
};

struct CinematicData {
    uint32_t version = 6;
    std::string name = "Cinematic";
    std::vector<CinematicEventData> events;
    bool skippable = false;
    bool cancellable = false;
    bool oldBool = false;  // version 5 only
    CinPair textBox;
    CinPair speakerBox;
    BlockBody ended;  // null writes an empty event
};

// An empty version-2 event block.
void WriteEmptyEvent(DataFileWriter& w);
// One event's block, and its record (the type id, then the block).
void WriteCinematicEventBlock(DataFileWriter& w, const CinematicEventData& e);
void WriteCinematicEvent(DataFileWriter& w, const CinematicEventData& e);
// The cinematic's block (its cObject block, events, flags, boxes, ended event).
void WriteCinematicBlock(DataFileWriter& w, const CinematicData& c);
// A cinematic's own file.
std::vector<uint8_t> CinematicFile(uint32_t a, uint32_t b, const CinematicData& c);
// An external cinematic's file: its block of the given version around the cinematic.
std::vector<uint8_t> ExternalCinematicFile(uint32_t a, uint32_t b, uint32_t version, const CinematicData& c);
// A streamed cinematic's file: the factory part, from version 2 no groups, then the
// cinematic.
std::vector<uint8_t> StreamedCinematicFile(uint32_t a, uint32_t b, uint32_t version, const CinematicData& c);

// A voice-over's block: the sound data block written by `soundData`, the subtitle
// and, in version 3, the dropped pair.
void WriteVoiceOverBlock(DataFileWriter& w, uint32_t version, const BlockBody& soundData, const CinPair& subtitle,
                         const CinPair& dropped = {});

struct StreamedCinematicConfigData {
    uint32_t version = 3;
    uint32_t a = 0, b = 0;
    CinRef initiator;
    bool fullscreen = false;
    uint32_t secondA = 0, secondB = 0;
    bool preload = false;
};

// A configuration group's block (name, owned configurations), and its record.
void WriteStreamedCinematicConfigGroupBlock(DataFileWriter& w, const std::string& name,
                                            const std::vector<StreamedCinematicConfigData>& configs);
void WriteStreamedCinematicConfigGroup(DataFileWriter& w, const std::string& name,
                                       const std::vector<StreamedCinematicConfigData>& configs);
// The owned array of groups a game, map or region holds.
void WriteStreamedCinematicConfigGroups(DataFileWriter& w,
                                        const std::vector<std::vector<StreamedCinematicConfigData>>& groups);

}  // namespace fixture
