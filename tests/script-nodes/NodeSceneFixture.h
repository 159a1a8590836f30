// The script-node tests' scene: the selection tests' data set (objects under test
// GUIDs, events read from ScriptWriter data and run with participants) serving as the
// node harness's scene.
#pragma once
#include <vector>

#include "tests/script/SelectionFixture.h"
#include "tests/support/NodeHarness.h"

namespace nodetest {

using namespace selecttest;

class NodeSceneTest : public SelectionTest, public nodeharness::NodeScene {
protected:
    gcExpression* ReadNode(const std::vector<uint8_t>& recordFile, bool* ok) override {
        return static_cast<gcExpression*>(ReadRecordFile(recordFile, gcExpression::Type(), ok));
    }
    float Probe(const gcExpression* node) override {
        selecttest::Frame frame(participants);
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        gcEvent* event = Load(eventFile);
        if (loaded) *loaded = event;
        return event ? event->Apply(params, gcEventStackData()) : 0.0f;
    }
    cMemPool* Pool() override { return &pool; }

    // A node read from its record, for the behaviour tests.
    template <typename T>
    T* Node(const fixture::Node& record, bool* ok = nullptr) {
        return ReadAs<T>(record, ok);
    }
    float Eval(const gcExpression* node) { return Probe(node); }
    void SetValue(gcLValue* node, float value) {
        selecttest::Frame frame(participants);
        node->Set(value);
    }

    std::vector<cBase*> participants;
};

}  // namespace nodetest
