// Writes planner task data for tests, benchmarks and fuzz seeds: primitive and
// compound tasks with their methods, each event an action list in the event block.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace planner_id {
constexpr uint32_t kMethod = 712;
constexpr uint32_t kPrimitiveTask = 717;
constexpr uint32_t kCompoundTask = 718;
}  // namespace planner_id

struct PrimitiveTaskData {
    uint32_t version = 2;
    uint32_t taskVersion = 1;  // the block of the task base around the object block
    std::string name = "Task";
    bool useFixedCost = true;
    float fixedCost = 10.0f;
    Nodes cost, precondition, operatorEvent;
    bool useCompletionInterval = false;
    Nodes completionCheck;
    int32_t completionInterval = 600;  // ticks
    bool uninterruptible = false;      // version 2 on
};

struct MethodData {
    uint32_t version = 2;
    std::string name = "Method";
    Nodes precondition;
    std::vector<ObjRef> subtasks;
    // Version 2 on.
    bool hasSubtaskParameters = false;
    std::vector<float> parameters;
    bool loops = false;
    Nodes loopExit;
};

struct CompoundTaskData {
    uint32_t version = 3;
    uint32_t taskVersion = 1;
    std::string name = "Task";
    bool takeFirstValidMethod = true;
    std::vector<std::optional<MethodData>> methods;  // nullopt: an empty slot
};

// The blocks of each, without a type id (a data file holds one object's blocks).
void WritePrimitiveTask(DataFileWriter& w, const PrimitiveTaskData& t);
void WriteCompoundTask(DataFileWriter& w, const CompoundTaskData& t);
// An owned method record: the type id and the method's block.
void WriteMethod(DataFileWriter& w, const MethodData& m);

// Data files holding one task's blocks.
std::vector<uint8_t> PrimitiveTaskFile(const PrimitiveTaskData& t);
std::vector<uint8_t> CompoundTaskFile(const CompoundTaskData& t);

}  // namespace fixture
