// Set-up the state machine and function tests share: machines and other data objects
// read from their blocks into the selection data set under chosen GUIDs, so that the
// references in their files (base machines, links, functions) find them.
#pragma once
#include <string>
#include <vector>

#include "script/gcEventContext.h"
#include "script/gcStateMachine.h"
#include "tests/script/SelectionFixture.h"
#include "tools/lib/StateMachineWriter.h"

namespace machinetest {

// What the last capture action saw of its run.
struct Seen {
    int runs = 0;
    float params[gcEventStackData::kNumParams] = {};
    cBase* participants[gcEventParams::kNumParticipants] = {};
    cBase* temps[gcEventStackData::kNumTempObjects] = {};
    gcEventStackData::gcEnumParam enums[gcEventStackData::kNumEnumParams];
    const mOCS* transform = nullptr;
    std::wstring text;
};
Seen& Captured();

// An action that copies what its run holds into Captured(); its block is the action
// block alone.
class tCapture : public gcAction {
    cDECLARE_TYPE(tCapture)
    explicit tCapture(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override;
    void AssignCopy(const cBase*) override {}
};
fixture::Node Capture();

// A selector handing out Picks()[index] (null past the end); its block (version 1)
// holds the selector block and the index.
std::vector<cBase*>& Picks();
class tPick : public gcDesiredObject {
    cDECLARE_TYPE(tPick)
    explicit tPick(cBase* owner) : gcDesiredObject(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    cBase* GetObject(bool) const override;
    const cType* GetDesiredType() const override { return cBase::Type(); }
    void AssignCopy(const cBase* source) override;
    int m_nIndex = 0;
};
fixture::Node Pick(int index);

// A text value of a fixed text; its block (version 1) is empty.
class tText : public gcStringValue {
    cDECLARE_TYPE(tText)
    explicit tText(cBase* owner) : gcStringValue(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void Get(wchar_t* out, int size) const override;
    using gcStringValue::Get;
    void AssignCopy(const cBase*) override {}
};
fixture::Node Text();
constexpr const wchar_t* kText = L"Open sesame";

using namespace selecttest;
using fixture::HandlerData;
using fixture::MachineData;
using fixture::OldTableEntry;
using fixture::StateData;
using fixture::StateFunctionData;
using fixture::StateRef;

class MachineTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        // References read inside machines resolve through the machines' own pool.
        objects.SetFactory(set);
    }
    void TearDown() override {
        objects.SetFactory(nullptr);
        SelectionTest::TearDown();
    }

    // Sub-handle of slot i with salt 2i + 3: each slot its own odd salt.
    static uint32_t Sub(int i) { return fixture::SubHandle(i, static_cast<uint32_t>(2 * i + 3)); }
    // The written form and the engine's form of a reference to machine n's state.
    static StateRef SR(unsigned int n, uint32_t sub) { return {R<gcStateMachine>(n), sub}; }
    static gcStateRef Ref(const gcStateMachine* m, uint32_t sub) { return gcStateRef(m, cSubHandleT<gcState>(sub)); }
    // A state of slot i (sub-handle Sub(i)) with the name and link.
    static StateData State(const std::string& name, int slot, StateRef link = {}, bool overrides = false) {
        StateData s;
        s.name = name;
        s.sub = Sub(slot);
        s.link = link;
        s.overrides = overrides;
        return s;
    }

    using States = std::vector<std::optional<StateData>>;
    // A machine block of the version with the states, base machine and initial state.
    static MachineData Data(States states, fixture::ObjRef base = {}, StateRef initial = {}, uint32_t version = 5) {
        MachineData m;
        m.version = version;
        m.base = base;
        m.initial = initial;
        m.states = std::move(states);
        return m;
    }

    // The machine with GUID n, made when there is none yet, read from the block.
    gcStateMachine* Machine(unsigned int n, const MachineData& m, bool* ok = nullptr);
    // An empty machine with GUID n (so that others can name it before it is read).
    gcStateMachine* Empty(unsigned int n) { return Make<gcStateMachine>(n); }
    // Reads the bytes into the object with its own Read.
    bool ReadInto(cBase* object, const std::vector<uint8_t>& bytes);

    std::string Name(const gcStateRef& ref) const {
        const gcState* s = ref.GetSubObject(0);
        return s ? s->GetNameRef().Get() : "(null)";
    }
};

}  // namespace machinetest
