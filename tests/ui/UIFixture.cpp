// The interface test fixture: data set, template reading and instances.
#include "tests/ui/UIFixture.h"

#include <algorithm>
#include <cstring>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cReadBlock.h"
#include "render/eSpriteGrid.h"
#include "script/gcScriptUtil.h"
#include "script/gcStateInfo.h"

namespace uitest {

// Builds widget templates and dialogs for tests by writing their data as records to the test disc
// and reading them back through the engine's own Read, then making live instances from them. Two
// widget types stand in for a sprite and a check box: their GetInstanceType names an instance type
// whose Send appends to one shared log instead of handling the message. An action type counts its
// evaluations in static slots. SetUp must run before any helper, since it makes the data set and
// points the engine's statics at the fixture's objects; TearDown releases what the helpers
// recorded and puts those statics back.
cDEFINE_TYPE(tLogSprite, gcUISprite, kLogSprite, "Test Log Sprite", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tLogSpriteInstance, gcUISpriteInstance, 0x7E5A0632u, "Test Log Sprite Instance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tUISet, cFactory, 0x7E5A0633u, "Test UI Set", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tUICount, gcAction, 0x7E5A0635u, "Test UI Count", nullptr, nullptr, 4, 0);

cDEFINE_TYPE(tLogCheckBox, gcUICheckBox, kLogCheckBox, "Test Log Check Box", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tLogCheckBoxInstance, gcUICheckBoxInstance, 0x7E5A0637u, "Test Log Check Box Instance", nullptr, nullptr,
             4, 0);

// One slot for each id from 0 to 7. The counts are static because the actions are created by the
// reader, where a test holds no pointer to them; SetUp clears them.
int tUICount::s_counts[8] = {};

const cType* tLogCheckBox::GetInstanceType() const { return tLogCheckBoxInstance::Type(); }

namespace {

// Turns a message back into its system message number by comparing it with each one in turn. Gives
// -1 for a message that is not a system message, so the log can still hold it.
int UISystemIndex(const gcUIWidget::Message& message) {
    for (int i = 0; i < gcStateMessages::kNumSystemMessages; ++i)
        if (message == UITest::Msg(i)) return i;
    return -1;
}

}  // namespace

// Writes to the log that tLogSpriteInstance points at, so messages to sprites and check boxes
// appear in one list in the order sent. The answer is fixed at 0, unlike the sprite's, which a
// test can choose.
float tLogCheckBoxInstance::Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) {
    if (tLogSpriteInstance::s_pLog) tLogSpriteInstance::s_pLog->push_back({this, UISystemIndex(message), stack.m_fParams[0]});
    EXPECT_EQ(params.m_pParticipants[0], this);
    return 0.0f;
}

// Reads the base action's part first and the id after it, the order in which CountNode writes
// them. The damage check comes last so that it covers the id as well.
bool tUICount::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nId);
    return !block.IsDamaged();
}

// An id outside 0 to 7 is not counted, which keeps the array access in range, but the action still
// answers 1.
float tUICount::Evaluate() const {
    if (m_nId >= 0 && m_nId < 8) ++s_counts[m_nId];
    return 1.0f;
}

// A source of another type leaves this action unchanged.
void tUICount::AssignCopy(const cBase* source) {
    if (const tUICount* other = dcast<const tUICount*>(source)) {
        AssignAction(*other);
        m_nId = other->m_nId;
    }
}

// The writing half of tUICount::Read: the object's type id must equal the one tUICount is defined
// with, and the block's version 1 the one Read passes. The id is captured by value, so the node
// may be used after this call has returned.
fixture::Node CountNode(int id) {
    return [=](fixture::DataFileWriter& w) {
        w.Object(0x7E5A0635u).Begin(1);
        fixture::ActionBase(w);
        w.S32(id).End();
    };
}

std::vector<SentMessage>* tLogSpriteInstance::s_pLog = nullptr;

const cType* tLogSprite::GetInstanceType() const { return tLogSpriteInstance::Type(); }

// Answers m_fAnswer, so a test can decide what the sender gets back.
float tLogSpriteInstance::Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) {
    if (s_pLog) s_pLog->push_back({this, UISystemIndex(message), stack.m_fParams[0]});
    EXPECT_EQ(params.m_pParticipants[0], this) << "the widget is the first participant";
    return m_fAnswer;
}

// The globals come first because the set is constructed with their instance, and the set must
// exist before it can become the pool's factory. The previous current layer is saved for TearDown
// to restore.
void UITest::SetUp() {
    new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    set = new (&pool, __FILE__, __LINE__) tUISet(gcGameGlobals::s_pInstance);
    pool.SetFactory(set);
    set->CreateGroups(false, true, true, nullptr);
    gcUITemplate::s_pDynamicInstancePool = &instances;
    savedCurrent = gcUI::s_pCurrent;
    gcUI::s_pCurrent = &layer;
    // Puts the origin at the centre of a 640 by 480 area: x runs from -320 to 320 and the other
    // axis from -240 to 240.
    layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
    tLogSpriteInstance::s_pLog = &log;
    for (int& c : tUICount::s_counts) c = 0;
}

// Order matters: dialogs are closed while their templates still exist, instances are freed before
// the set that created their templates, and the globals go after the set that was built on them.
void UITest::TearDown() {
    for (gcUI* ui : openedIn) {
        ui->CloseAllDialogs(true);
        ui->HandleDrawListCmds();
    }
    openedIn.clear();
    for (gcUIDialog* t : dialogTemplates) delete t;
    dialogTemplates.clear();
    for (gcUITemplateInstance* i : made) gcUITemplate::FreeDynamicInstance(i);
    made.clear();
    delete set;
    set = nullptr;
    delete gcGameGlobals::s_pInstance;
    gcUITemplate::s_pDynamicInstancePool = nullptr;
    gcUI::s_pCurrent = savedCurrent;
    tLogSpriteInstance::s_pLog = nullptr;
}

gcUIWidget::Message UITest::Msg(int index) {
    return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
}

ObjRef UITest::Messages() {
    const cEnumeration* e = gcGameGlobals::s_pInstance->GetSystemMessages().Get();
    return {cEnumeration::Type()->GetTypeId(), e->GetGUID().a, e->GetGUID().b};
}

uint32_t UITest::MsgSub(int index) { return Msg(index).GetSubHandle().GetValue(); }

std::vector<uint8_t> UITest::TemplateBytes(const TemplateData& d) {
    DataFileWriter w;
    fixture::WriteTemplate(w, d);
    return w.Finish();
}

// Reads into the given template, or into a new one from the set when `into` is null. The loaded
// flag is set only when both the open and the read succeed; the template is returned either way,
// so a test of bad data looks at `ok`.
gcUITemplate* UITest::ReadTemplate(const std::vector<uint8_t>& bytes, bool* ok, gcUITemplate* into) {
    auto* t = into ? into
                   : static_cast<gcUITemplate*>(
                         set->CreateObject(gcUITemplate::Type(), cGUID(kGuid, nextGuid++), false, 0, false));
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    const std::string name = "t" + std::to_string(files++) + ".ui";
    disc.Write(name, bytes);
    cFile f;
    const bool read = f.Open(name.c_str()) && t->Read(f, &pool);
    if (read) t->SetFlags(cObject::kLoaded);
    if (ok) *ok = read;
    return t;
}

gcUITemplate* UITest::ReadTemplate(const TemplateData& d, bool* ok, gcUITemplate* into) {
    // A dialog template holds the template's block inside its own.
    if (const gcUIDialog* dialog = dcast<const gcUIDialog*>(into)) {
        fixture::DialogData dd;
        dd.base = d;
        // The flags are taken from the live dialog, so reading new template data into it writes
        // back the flags it already has.
        dd.flags = dialog->GetDialogFlags();
        return ReadTemplate(DialogBytes(dd), ok, into);
    }
    return ReadTemplate(TemplateBytes(d), ok, into);
}

std::vector<uint8_t> UITest::DialogBytes(const fixture::DialogData& d) {
    DataFileWriter w;
    fixture::WriteDialog(w, d);
    return w.Finish();
}

// Unlike ReadTemplate, this makes the object straight from the pool and not through the set, so
// the fixture keeps it in dialogTemplates and deletes it in TearDown.
gcUIDialog* UITest::ReadDialog(const std::vector<uint8_t>& bytes, bool* ok) {
    auto* t = static_cast<gcUIDialog*>(gcUIDialog::New(&pool, nullptr));
    if (!t) return nullptr;
    dialogTemplates.push_back(t);
    // Dialogs reach their templates by handle, as loaded templates are reached.
    t->SetGUID(cGUID(kGuid, nextGuid++));
    cManager::Add(t);
    const std::string name = "d" + std::to_string(files++) + ".ui";
    disc.Write(name, bytes);
    cFile f;
    const bool read = f.Open(name.c_str()) && t->Read(f, &pool);
    if (ok) *ok = read;
    t->SetFlags(cObject::kLoaded);
    return t;
}

gcUIDialog* UITest::ReadDialog(const fixture::DialogData& d, bool* ok) { return ReadDialog(DialogBytes(d), ok); }

// A null template gives a null instance. Instances made here are remembered and freed by TearDown,
// so a test must not free them itself.
gcUITemplateInstance* UITest::Instance(gcUITemplate* t) {
    gcUITemplateInstance* i = t ? t->CreateDynamicInstance(cGUID()) : nullptr;
    if (i) made.push_back(i);
    return i;
}

eSpriteSimple* UITest::Sprite(float w, float h, ObjRef* ref) {
    const cGUID guid(kGuid, nextGuid++);
    auto* s = static_cast<eSpriteSimple*>(set->CreateObject(eSpriteSimple::Type(), guid, false, 0, false));
    EXPECT_NE(s, nullptr);
    s->SetFlags(cObject::kLoaded);
    s->SetSize(mVec2(w, h));
    if (ref) *ref = {eSpriteSimple::Type()->GetTypeId(), guid.a, guid.b};
    return s;
}

// Searches depth first with the parent before its children, so when names repeat the first in that
// order wins. A null root gives null.
gcUIWidget* UITest::FindData(gcUIWidget* root, const char* name) {
    if (!root) return nullptr;
    char text[cName::kSize];
    root->GetName(text);
    if (std::strcmp(text, name) == 0) return root;
    for (gcUIWidget* c = root->GetFirstChild(); c; c = c->GetNextSibling())
        if (gcUIWidget* f = FindData(c, name)) return f;
    return nullptr;
}

// Names are looked up in the template's data, and the handle found there leads to the live widget
// in this instance. The instance itself must not be null.
gcUIWidgetInstance* UITest::Find(gcUITemplateInstance* i, const char* name) {
    gcUIWidget* d = FindData(i->GetTemplate()->GetRoot(), name);
    return d ? i->GetWidget(d->GetHandle()) : nullptr;
}

eSprite* UITest::BorderGrid(ObjRef* ref) {
    const cGUID guid(kGuid, nextGuid++);
    auto* g = static_cast<eSpriteGrid*>(set->CreateObject(eSpriteGrid::Type(), guid, false, 0, false));
    EXPECT_NE(g, nullptr);
    g->SetFlags(cObject::kLoaded);
    g->SetGrid(3, 3, eSpriteGrid::kBorderMode);
    g->Reset(&pool, false);
    const float sizes[3] = {8.0f, 30.0f, 8.0f};
    // Columns give the width and rows the height: corners are 8 by 8, the top middle piece 30 by
    // 8, the left middle 8 by 30 and the centre 30 by 30. Each piece is a sprite with a GUID of
    // its own, so one grid uses ten.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g->SetPiece(r, c, cHandleT<eSprite>(Sprite(sizes[c], sizes[r])));
    if (ref) *ref = {eSpriteGrid::Type()->GetTypeId(), guid.a, guid.b};
    return g;
}

// A failed read is reported but does not stop the call. Sizes are updated before returning, so a
// test can check the layout at once.
gcUITemplateInstance* UITest::Build(const TemplateData& d) {
    bool ok = false;
    gcUITemplate* t = ReadTemplate(d, &ok);
    EXPECT_TRUE(ok);
    gcUITemplateInstance* i = Instance(t);
    EXPECT_NE(i, nullptr);
    if (i) i->UpdateSize();
    return i;
}

gcUIDialogInstance* UITest::Open(gcUI& ui, const TemplateData& d) {
    fixture::DialogData dd;
    dd.base = d;
    return Open(ui, dd);
}

gcUIDialogInstance* UITest::Open(gcUI& ui, const fixture::DialogData& d, gcUIDialogInstance* parent) {
    bool ok = false;
    gcUIDialog* t = ReadDialog(d, &ok);
    EXPECT_TRUE(ok);
    if (!t) return nullptr;
    gcEventParams params;
    gcUIDialogInstance* dialog = ui.OpenDialog(t, parent, nullptr, params, gcEventStackData());
    // Each layer is listed once however many dialogs open in it, as TearDown closes all of a
    // layer's dialogs together. The list holds plain pointers, so the layer must live until
    // TearDown.
    if (std::find(openedIn.begin(), openedIn.end(), &ui) == openedIn.end()) openedIn.push_back(&ui);
    if (dialog) dialog->UpdateSize();
    return dialog;
}

TemplateData UITest::Root(std::vector<WidgetData> children, std::array<float, 2> canvas) {
    TemplateData d;
    d.root = W(ui_id::kGroup, "Main", -1, std::move(children));
    // Replaces the 0 that W gives for the index -1.
    d.root.sub = ui_id::kRootHandle;
    d.root.canvas = canvas;
    return d;
}

// The logging kinds are written with the layout of an ordinary sprite or check box but under their
// own record type, so the reader creates the logging class. For other kinds recordType stays 0.
WidgetData UITest::W(uint32_t kind, const char* name, int index, std::vector<WidgetData> children) {
    WidgetData d;
    d.kind = kind == kLogSprite ? ui_id::kSprite : kind == kLogCheckBox ? ui_id::kCheckBox : kind;
    d.recordType = kind == kLogSprite || kind == kLogCheckBox ? kind : 0;
    d.name = name;
    d.sub = index < 0 ? 0 : Sub(index);
    d.children = std::move(children);
    return d;
}

}  // namespace uitest
