// State machine runtime tests build their machines in code: states in a tree, an
// optional base machine whose states a derived one overrides, handlers for messages
// (the game globals' system-message entries, plus spare entries as script messages)
// and events of hook actions that log what ran and act on the running dispatch.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "game/gcGameGlobals.h"
#include "script/gcMessageHandler.h"
#include "script/gcStateInfo.h"
#include "script/gcStateMachine.h"
#include "tests/script/ScriptFixture.h"

namespace statetest {

using namespace scripttest;

// An action that runs hook `id` and yields its number; its block (version 1) holds
// the action block and the id.
class tHook : public gcAction {
    cDECLARE_TYPE(tHook)
    explicit tHook(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    int m_nId = 0;
};

fixture::Node HookNode(int id);

// The data set the machines live in, so that references in script data find them.
class tStateSet : public cFactory {
    cDECLARE_TYPE(tStateSet)
    explicit tStateSet(cBase* owner) : cFactory(owner) {}
    ~tStateSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

class StateInfoTest : public ScriptTest {
protected:
    // Script messages: spare entries of the system-message enumeration.
    static constexpr int kMsgX = 40;
    static constexpr int kMsgY = 41;

    void SetUp() override;
    void TearDown() override;

    static gcMessageRef Msg(int index) {
        return gcGameGlobals::s_pInstance->GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
    }
    static constexpr unsigned int kGuid = 0x57A7E000u;
    // A machine's reference record for script data.
    static fixture::ObjRef Ref(const gcStateMachine* m) {
        return {gcStateMachine::Type()->GetTypeId(), m->GetGUID().a, m->GetGUID().b};
    }
    // A loaded machine of the data set (deriving from base when given).
    gcStateMachine* Machine(gcStateMachine* base = nullptr);
    // A state named `name` with the parent, or overriding `base` when set.
    gcStateRef State(gcStateMachine* m, const char* name, const gcStateRef& parent = {}, const gcStateRef& base = {});
    static gcState* S(const gcStateRef& ref) { return ref.GetSubObject(0); }
    // Resolves links and tables of the machine (and its bases).
    static void Ready(gcStateMachine* m) { m->Reset(nullptr, false); }

    // A hook: its id, for Hook() nodes.
    int AddHook(std::function<float()> f);
    // A hook node, owned by nothing yet.
    gcExpression* Hook(int id);
    // An event owned by `owner` whose actions are the hooks with these ids.
    gcEvent* Event(cBase* owner, std::vector<int> hooks);
    // A hook that logs the text and yields the value.
    int Log(std::string text, float value = 1.0f);

    gcStateHandler* On(const gcStateRef& state, int message, int kind, std::vector<int> hooks = {});
    // Enter and exit handlers that log "+name" and "-name".
    void Trace(const gcStateRef& state);
    gcMessageHandler* OwnerOn(int message, int kind, std::vector<int> hooks = {});
    // A number node for a handler's time.
    gcExpression* Seconds(float s);

    // The runtime reset to the machine, created with the owner's handlers (so in its
    // initial state), and the log emptied.
    void Start(gcStateInfo& info, gcStateMachine* m, const gcStateRef& initial) {
        info.Reset(cHandleT<gcStateMachine>(m), initial);
        info.Create(&owner, gcEventParams());
        log.clear();
    }
    float Send(gcStateInfo& info, int message, const gcEventParams& params = {}, const gcEventStackData& data = {}) {
        return info.Send(Msg(message), &owner, params, data);
    }
    std::string Log() const;

    cDynamicMemPool globalsPool{"StateGlobals", 1u << 18, 0, 1.0f};
    tStateSet* set = nullptr;
    std::vector<std::string> log;
    std::vector<std::function<float()>> hooks;
    cBaseArrayT<gcMessageHandler> owner{nullptr};
    unsigned int nextGuid = 1;
};

}  // namespace statetest
