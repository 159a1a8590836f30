// Set-up the selection tests share: a data set whose groups hold the objects the
// selectors name (made under chosen GUIDs, so the reference records of the script
// files find them), enumerations with entries, runs with participants, selectors
// and nodes read from their blocks, and a small interface tree.
#pragma once
#include <vector>

#include "core/cFactory.h"
#include "entity/gcEntity.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "entity/gcDesiredEntity.h"
#include "tests/script/ScriptFixture.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

namespace selecttest {

using namespace scripttest;
using fixture::EntrySel;
using fixture::ObjRef;

class tSelectionSet : public cFactory {
    cDECLARE_TYPE(tSelectionSet)
    explicit tSelectionSet(cBase* owner) : cFactory(owner) {}
    ~tSelectionSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// Widget data and live widgets of no particular kind.
class tWidget : public gcUIWidget {
    cDECLARE_TYPE(tWidget)
    explicit tWidget(cBase* owner) : gcUIWidget(owner) {}
    const cType* GetInstanceType() const override;
    void AssignCopy(const cBase* source) override {
        if (const tWidget* w = dcast<const tWidget*>(source)) AssignWidget(*w);
    }
};
class tWidgetInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(tWidgetInstance)
    explicit tWidgetInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const tWidgetInstance* w = dcast<const tWidgetInstance*>(source)) AssignWidgetInstance(*w);
    }
};

class SelectionTest : public ScriptTest {
protected:
    static constexpr unsigned int kGuid = 0x5E1EC700u;

    void SetUp() override;
    void TearDown() override;

    static cGUID G(unsigned int n) { return cGUID(kGuid, n); }
    template <typename T>
    static ObjRef R(unsigned int n) {
        return {T::Type()->GetTypeId(), kGuid, n};
    }

    // A loaded object of the type with test GUID n in the data set's group.
    template <typename T>
    T* Make(unsigned int n) {
        cGroup* group = set->FindGroup(T::Type());
        EXPECT_NE(group, nullptr);
        T* object = static_cast<T*>(T::New(&objects, group));
        EXPECT_TRUE(group->AddObject(object, G(n), false, false));
        object->SetFlags(cObject::kLoaded);
        return object;
    }
    // An enumeration of `count` entries with GUID n.
    cEnumeration* MakeEnum(unsigned int n, int count);
    // An entity made from the template (which may be null).
    gcEntity* MakeEntity(unsigned int n, const gcEntityTemplate* t = nullptr);
    // A template whose only relationship set is the enumeration, with the defaults
    // given for its first slots (null entries leave a slot without a default).
    gcEntityTemplate* MakeTemplate(unsigned int n, const cEnumeration* set, std::vector<const cObject*> defaults = {});
    // Live objects that are not data: registered for handles, deleted at the end.
    template <typename T>
    T* MakeLive(unsigned int n) {
        T* object = static_cast<T*>(T::New(&objects, nullptr));
        object->SetGUID(G(n));
        cManager::Add(object);
        live.push_back(object);
        return object;
    }

    // A selector or node read from its record; `ok` gets its Read answer.
    template <typename T>
    T* ReadAs(const fixture::Node& node, bool* ok = nullptr) {
        return static_cast<T*>(ReadRecord(node, T::Type(), ok));
    }
    cBase* ReadRecord(const fixture::Node& node, const cType* type, bool* ok);
    // The file that ReadRecord reads: one outer block holding the record.
    static std::vector<uint8_t> RecordFile(const fixture::Node& node);
    // A record read from a whole file's bytes (which may be damaged).
    cBase* ReadRecordFile(const std::vector<uint8_t>& bytes, const cType* type, bool* ok);

    // Runs the actions with the participants and record.
    float RunWith(const Nodes& actions, std::vector<cBase*> participants, const gcEventStackData& data = {});
    float EvalWith(const fixture::Node& value, std::vector<cBase*> participants, const gcEventStackData& data = {}) {
        return RunWith({Return(value)}, std::move(participants), data);
    }

    cDynamicMemPool objects{"SelectionObjects", 1u << 20, 0, 1.0f};
    tSelectionSet* set = nullptr;
    std::vector<cBase*> read;
    std::vector<cBase*> live;
};

// A frame for resolving selectors in code: the participants and record given.
struct Frame {
    explicit Frame(std::vector<cBase*> participants, const gcEventStackData& data = {});
    gcEventParams params;
    gcEventStackData data;
    gcEvent::gcStack stack;
};

}  // namespace selecttest
