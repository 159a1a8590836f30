// Writes the console-operation and log actions and the trigger, timer, point and
// data-curve nodes for tests, benchmarks and fuzz seeds, each with the chain of base
// blocks it carries.
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace system_id {
constexpr uint32_t kDoConsoleOp = 479;
constexpr uint32_t kDoLogFileOp = 1822041062u;
constexpr uint32_t kDoLog = 631764490u;
constexpr uint32_t kDoTriggerActivate = 251;
constexpr uint32_t kDoTimerActivate = 223;
constexpr uint32_t kValTriggerVariable = 2564756692u;
constexpr uint32_t kValPointValue = 520;
constexpr uint32_t kValEvaluateGraph = 41796;
constexpr uint32_t kDesiredTrigger = 302;
constexpr uint32_t kDesiredGraph = 9512;
}  // namespace system_id

// The console operation's block, versions 1 to 7: what a version does not hold is
// not written (version 3 writes `tail` bytes after parameter 1 instead).
struct ConsoleOpData {
    uint32_t version = 7;
    int operation = 0;
    Node parameter1;
    int textParameter = 0;
    Node parameter2;
    Node text1;
    Node text2;
    Node userIndex;
    int tail = 0;
};
Node ConsoleOp(const ConsoleOpData& d);

// Version 2 names the file by a string value; version 1 holds a reference record
// and a word instead.
Node LogFileOp(int operation, const Node& fileName, const Node& text = {}, uint32_t version = 2);
// The format is stored as given, with `terminated` deciding whether its zero goes too.
Node Log(int kind, const std::string& format, const Nodes& arguments, const Node& text = {}, uint32_t version = 2,
         bool terminated = true);

// The embedded selectors are written as family members of the given primary and
// named object (trigger and timer version 2, point and graph version 1).
Node TriggerActivate(int primary, ObjRef named, bool activate, unsigned int mask = 0, int mode = 0,
                     uint32_t version = 2);
Node TimerActivate(int primary, ObjRef named, bool start, bool reset);
Node TriggerVariable(int primary, ObjRef named, int variable);
Node PointValue(int source, int component, int primary = 7, ObjRef named = {});
Node EvaluateGraph(int primary, ObjRef named, const Node& x);

}  // namespace fixture
