// Script tests state events and nodes as data (tests/support/ScriptWriter.h), read
// them into a pool of their own and run them; this is the shared harness, with a
// marking action that records the order in which actions run.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "script/gcEvent.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/FloatTraps.h"
#include "tools/lib/ScriptWriter.h"

namespace scripttest {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using namespace fixture;

constexpr uint32_t kMarkId = 0x7E5A0301u;

// The tags of the marking actions, in the order they ran.
std::vector<int>& Ran();

// An action that appends its tag to Ran(); its block (version 1) holds the action
// block and the tag.
class tMark : public gcAction {
    cDECLARE_TYPE(tMark)
    explicit tMark(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    int m_nTag = 0;
};

Node Mark(int tag, bool commentedOut = false);

// One script that uses every node class of the runtime, and the number it returns
// from a fresh record (worked out by hand beside it).
Nodes EveryNode();
constexpr float kEveryNodeAnswer = -957.0f;

// Damaged copies of a data file, each handed to `read` (which answers Read's result):
// every cut from byte 8 on, `step` bytes apart, before the trailer word (the outer
// block cannot close: each must fail), then one flipped bit at every byte from 8 on
// (either answer will do; what matters is what `read` checks of the result).
void ReadDamagedCopies(const std::vector<uint8_t>& good, size_t step,
                       const std::function<bool(const std::vector<uint8_t>&)>& read);

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Every event the test loaded is deleted, and the pool must then be empty: the
    // nodes own exactly what they made.
    void TearDown() override;

    // Reads an event from the file's bytes; `ok` receives Read's answer.
    gcEvent* Load(const std::vector<uint8_t>& bytes, bool* ok = nullptr);
    gcEvent* Load(uint32_t version, const Nodes& actions) { return Load(EventFile(version, actions)); }
    // Loads the actions as an event and applies it with the record.
    float Run(const Nodes& actions, const gcEventStackData& data = gcEventStackData());
    // The value of a node, as the number an event made of Return(node) returns.
    float Eval(const Node& value, const gcEventStackData& data = gcEventStackData());

    cDynamicMemPool pool{"ScriptTest", 1u << 20, 0, 1.0f};
    fixture::DiscFolder disc;
    std::vector<gcEvent*> events;
    int files = 0;
};

}  // namespace scripttest
