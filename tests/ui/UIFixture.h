// Interface tests read their templates from data written with the shared writers:
// a data set under the game globals (so handlers find the system messages), a pool
// for the templates and one for dynamic instances, test sprites, and a sprite kind
// whose live widgets log the messages sent to them.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "core/cFactory.h"
#include "core/cMemPool.h"
#include "game/gcGameGlobals.h"
#include "render/eSpriteSimple.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUIGroup.h"
#include "ui/gcUISprite.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUI.h"

namespace uitest {

using fixture::DataFileWriter;
using fixture::ObjRef;
using fixture::TemplateData;
using fixture::WidgetData;
namespace ui_id = fixture::ui_id;

// A sprite kind whose live widgets log what is sent to them.
class tLogSprite : public gcUISprite {
    cDECLARE_TYPE(tLogSprite)
    explicit tLogSprite(cBase* owner) : gcUISprite(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadSpriteBlock(file, pool); }
    void AssignCopy(const cBase* source) override { gcUISprite::AssignCopy(source); }
    const cType* GetInstanceType() const override;
};
constexpr uint32_t kLogSprite = 0x7E5A0631u;

struct SentMessage {
    const gcUIWidgetInstance* widget;
    int index;  // system message index, -1 for another message
    float param0;
};

class tLogSpriteInstance : public gcUISpriteInstance {
    cDECLARE_TYPE(tLogSpriteInstance)
    explicit tLogSpriteInstance(cBase* owner) : gcUISpriteInstance(owner) {}
    void AssignCopy(const cBase* source) override { gcUISpriteInstance::AssignCopy(source); }
    float Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) override;

    // What the next Send answers, per widget.
    float m_fAnswer = 0.0f;
    static std::vector<SentMessage>* s_pLog;
};

// An action that counts its runs under its id and yields 1; its block (version 1)
// holds the action block and the id.
class tUICount : public gcAction {
    cDECLARE_TYPE(tUICount)
    explicit tUICount(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    int m_nId = 0;
    static int s_counts[8];
};
fixture::Node CountNode(int id);

// A check box whose live widgets log what is sent to them.
class tLogCheckBox : public gcUICheckBox {
    cDECLARE_TYPE(tLogCheckBox)
    explicit tLogCheckBox(cBase* owner) : gcUICheckBox(owner) {}
    void AssignCopy(const cBase* source) override { gcUICheckBox::AssignCopy(source); }
    const cType* GetInstanceType() const override;
};
constexpr uint32_t kLogCheckBox = 0x7E5A0636u;

class tLogCheckBoxInstance : public gcUICheckBoxInstance {
    cDECLARE_TYPE(tLogCheckBoxInstance)
    explicit tLogCheckBoxInstance(cBase* owner) : gcUICheckBoxInstance(owner) {}
    void AssignCopy(const cBase* source) override { gcUICheckBoxInstance::AssignCopy(source); }
    float Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) override;
};

class tUISet : public cFactory {
    cDECLARE_TYPE(tUISet)
    explicit tUISet(cBase* owner) : cFactory(owner) {}
    ~tUISet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

class UITest : public ::testing::Test {
public:
    static gcUIWidget::Message Msg(int index);

protected:
    static constexpr unsigned int kGuid = 0x7E5A0700u;

    void SetUp() override;
    void TearDown() override;

    // The system-message enumeration's record and the sub-handle of entry `index`.
    static ObjRef Messages();
    static uint32_t MsgSub(int index);

    // A template of the data set read from the bytes of its block; `ok` gets Read's
    // answer. Read into `into` when given (a kind the group cannot make).
    gcUITemplate* ReadTemplate(const std::vector<uint8_t>& bytes, bool* ok = nullptr, gcUITemplate* into = nullptr);
    gcUITemplate* ReadTemplate(const TemplateData& d, bool* ok = nullptr, gcUITemplate* into = nullptr);
    static std::vector<uint8_t> TemplateBytes(const TemplateData& d);
    static std::vector<uint8_t> DialogBytes(const fixture::DialogData& d);
    // A dialog template read from its data, reachable by handle.
    gcUIDialog* ReadDialog(const fixture::DialogData& d, bool* ok = nullptr);
    gcUIDialog* ReadDialog(const std::vector<uint8_t>& bytes, bool* ok = nullptr);
    gcUITemplateInstance* Instance(gcUITemplate* t);
    // A simple sprite of the size in the data set, and its record.
    eSpriteSimple* Sprite(float w, float h, ObjRef* ref = nullptr);
    // A 3 x 3 border grid whose sides are 8 wide, with its record.
    eSprite* BorderGrid(ObjRef* ref);
    // The template read from the data and an instance of it, sized once.
    gcUITemplateInstance* Build(const TemplateData& d);
    // The data read as a dialog template, opened in the layer and sized once.
    gcUIDialogInstance* Open(gcUI& ui, const TemplateData& d);
    gcUIDialogInstance* Open(gcUI& ui, const fixture::DialogData& d, gcUIDialogInstance* parent = nullptr);
    // A template whose root group holds these widgets.
    static TemplateData Root(std::vector<WidgetData> children, std::array<float, 2> canvas = {0, 0});
    // The live widget of the data widget whose name is given, searched from the root.
    static gcUIWidgetInstance* Find(gcUITemplateInstance* i, const char* name);
    static gcUIWidget* FindData(gcUIWidget* root, const char* name);

    // A widget of the kind with a name and sub-handle (index i, salt 1).
    static WidgetData W(uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {});
    static uint32_t Sub(int index) { return (1u << 16) | static_cast<uint32_t>(index); }

    cDynamicMemPool globalsPool{"UIGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool pool{"UITest", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    cDynamicMemPool instances{"UIInstances", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    fixture::DiscFolder disc;
    tUISet* set = nullptr;
    // The current layer while a test runs: 640 x 480 around the centre.
    gcUI layer{nullptr, 0};
    gcUI* savedCurrent = nullptr;
    std::vector<gcUI*> openedIn;
    std::vector<gcUIDialog*> dialogTemplates;
    std::vector<SentMessage> log;
    std::vector<gcUITemplateInstance*> made;
    unsigned int nextGuid = 1;
    int files = 0;
};

}  // namespace uitest
