// Writes animation data in its stored form: clips with their tracks and frame
// tables, blend-node configurations and entries, transition tables with their
// categories and transitions, clip configurations, IK intervals, and animations
// with their blend nodes and events. Each record lists its fields in file order.
#pragma once
#include <functional>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

constexpr uint32_t kAnimationClipTypeId = 46;
constexpr uint32_t kBlendNodeConfigTypeId = 3751660454u;
constexpr uint32_t kBlendNodeEntryTypeId = 1601077903u;
constexpr uint32_t kTransitionTableTypeId = 763;
constexpr uint32_t kTransitionCategoryTypeId = 766;
constexpr uint32_t kTransitionTypeId = 769;
constexpr uint32_t kClipConfigTypeId = 760;
constexpr uint32_t kIkIntervalTypeId = 4065743216u;
constexpr uint32_t kEnumerationTypeId = 171;
constexpr uint32_t kAnimationTypeId = 406;
constexpr uint32_t kBlendNodeTypeId = 761;

// A reference record to a persistent object by type and GUID; type 0 is null. A
// packed file's records carry no name.
struct AnimRef {
    uint32_t type = 0;
    uint32_t guid[2] = {0, 0};
    bool packed = false;
};

struct AnimationClipData {
    uint32_t version = 5;
    std::string name = "Clip";
    int32_t frameDuration = 20;
    int32_t length = 600;
    int16_t frameCount = 31;
    std::optional<int16_t> nodeCount;  // the flags' count unless given
    bool looping = true;
    bool keepPartner = false;
    bool spare = false;
    float positionScale = 1.0f;
    float scaleScale = 1.0f;
    std::vector<uint8_t> nodeFlags;
    std::vector<std::array<int16_t, 4>> rotations;
    std::vector<std::array<int16_t, 3>> positions;
    std::vector<std::array<int16_t, 3>> scales;
    std::vector<uint16_t> rotationFrames, positionFrames, scaleFrames;
    // Stored value counts, when they are to differ from the arrays'.
    std::optional<int32_t> rotationCount, positionCount, scaleCount;
};
void WriteAnimationClip(DataFileWriter& w, const AnimationClipData& c);

struct BlendNodeEntryData {
    uint32_t version = 1;
    std::string name = "Entry";
    uint32_t subHandle = 0;
    uint8_t flags = 0x1;
    float defaultWeight = 0.0f;
    float minimum = 0.0f, maximum = 1.0f;
};
void WriteBlendNodeEntry(DataFileWriter& w, const BlendNodeEntryData& e);

struct BlendNodeConfigData {
    uint32_t version = 1;
    std::string name = "Config";
    std::vector<std::optional<BlendNodeEntryData>> entries;  // empty places are null records
    uint8_t flags = 0;
};
void WriteBlendNodeConfig(DataFileWriter& w, const BlendNodeConfigData& c);

struct TransitionData {
    uint32_t version = 1;
    uint8_t flags = 0x1;
    int32_t blendTime = 0;
    float startPosition = 0.0f;
    AnimRef table;
    uint32_t category = 0;
};
void WriteTransition(DataFileWriter& w, const TransitionData& t);

struct TransitionCategoryData {
    uint32_t version = 1;
    std::string name = "Category";
    int32_t stateTime = 100;
    std::vector<std::optional<TransitionData>> transitions;
    uint32_t subHandle = 0;
};
void WriteTransitionCategory(DataFileWriter& w, const TransitionCategoryData& c);

struct TransitionTableData {
    uint32_t version = 1;
    std::string name = "Table";
    std::vector<std::optional<TransitionCategoryData>> categories;
};
void WriteTransitionTable(DataFileWriter& w, const TransitionTableData& t);

struct ClipConfigData {
    uint32_t version = 1;
    AnimRef clip;
    int32_t startOffset = 0;
    int32_t fadeIn = 0;
    int32_t fadeOut = 0;
    float speed = 1.0f;
};
void WriteClipConfig(DataFileWriter& w, const ClipConfigData& c);

struct IkIntervalData {
    uint32_t version = 4;
    AnimRef enumeration;
    uint32_t entry = 0;
    float start = 0.0f, end = 0.0f;         // version 4
    int32_t startTicks = 0, endTicks = 0;  // versions 1 to 3
    float value = -1.0f;                   // from version 2
    bool option = false;                   // from version 3
};
void WriteIkInterval(DataFileWriter& w, const IkIntervalData& i);

struct BlendNodeInputData {
    uint8_t type = 0;  // 0 a clip configuration, 1 a blend node
    uint8_t index = 0;
    float value = 0.0f;  // from version 2
};

struct BlendNodeData {
    uint32_t version = 4;
    AnimRef dropped;  // versions 1 to 3 carry a reference nobody uses
    uint8_t flags = 0;
    // Version 1 packs each input in a byte, type | index << 1, and stores no values.
    std::vector<BlendNodeInputData> inputs;
    AnimRef config;  // version 4: the blend-node entry driving the node
    uint32_t entry = 0;
};
void WriteBlendNode(DataFileWriter& w, const BlendNodeData& n);

// An event of some kind: its type id, then the event block. A kind with fields of its
// own wraps the event block in its block of the version and writes them after it.
struct AnimationEventData {
    uint32_t type = 0;
    uint32_t version = 1;
    int32_t time = 0;
    std::function<void(DataFileWriter&)> fields = nullptr;
};
void WriteAnimationEvent(DataFileWriter& w, const AnimationEventData& e);

struct AnimationData {
    uint32_t version = 8;
    std::string name = "Animation";
    // Version 2 stores the first configuration's clip reference only.
    std::vector<std::optional<ClipConfigData>> clipConfigs;
    std::vector<std::optional<BlendNodeData>> blendNodes;
    uint8_t flags = 0;
    int16_t rootBlendNode = 0;
    std::vector<std::optional<AnimationEventData>> events, startEvents, updateEvents, endEvents, primaryEvents;
    AnimRef transitionTable;  // from version 4, with the category's sub-handle
    uint32_t transitionCategory = 0;
    std::vector<std::optional<IkIntervalData>> ikIntervals;  // from version 7
};
void WriteAnimation(DataFileWriter& w, const AnimationData& a);

}  // namespace fixture
