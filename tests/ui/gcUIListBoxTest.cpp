// List boxes in an open dialog: four logging rows under a list box that logs what
// is sent to it, over the generic float list or a source that fills itself from a
// table whenever it is attached.
#include <string>
#include <vector>

#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/UIPropertyWriter.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUIPropertyInitializer.h"

namespace uitest {

// One logged message: index is its position among the system messages as UITest::Msg numbers them,
// or -1 when none matches, and p0 and p1 are the first two stack parameters it came with.
struct ListMessage {
    int index;
    float p0, p1;
};

// A list box kind whose live widgets log what is sent to them.
class tLogListBox : public gcUIListBox {
    cDECLARE_TYPE(tLogListBox)
    explicit tLogListBox(cBase* owner) : gcUIListBox(owner) {}
    void AssignCopy(const cBase* source) override { gcUIListBox::AssignCopy(source); }
    const cType* GetInstanceType() const override;
};
// OpenList writes this id as the record type of its list box, so the loaded widget is a
// tLogListBox and its live widget can log.
constexpr uint32_t kLogListBox = 0x7E5A06A0u;

class tLogListBoxInstance : public gcUIListBoxInstance {
    cDECLARE_TYPE(tLogListBoxInstance)
    explicit tLogListBoxInstance(cBase* owner) : gcUIListBoxInstance(owner) {}
    void AssignCopy(const cBase* source) override { gcUIListBoxInstance::AssignCopy(source); }
    // Turns the message back into its number by comparing it with each system message, logs it and
    // returns 0 without calling the base class. Tests that count entries rely on one entry for
    // each call.
    float Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) override {
        int index = -1;
        for (int i = 0; i < gcStateMessages::kNumSystemMessages; ++i)
            if (message == UITest::Msg(i)) index = i;
        s_log.push_back({index, stack.m_fParams[0], stack.m_fParams[1]});
        // The receiving widget has to be the first participant. This is checked for whatever any
        // test sends to the list box, and it is an EXPECT because a fatal assertion cannot be used
        // in a function that returns a value.
        EXPECT_EQ(params.m_pParticipants[0], this);
        return 0.0f;
    }
    // Static because the dialog creates the live widget, so a test has no instance to hand a log
    // to. It outlives the dialogs, so SetUp empties it.
    static std::vector<ListMessage> s_log;
};
std::vector<ListMessage> tLogListBoxInstance::s_log;
cDEFINE_TYPE(tLogListBox, gcUIListBox, kLogListBox, "Test Log ListBox", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tLogListBoxInstance, gcUIListBoxInstance, 0x7E5A06A1u, "Test Log ListBox Instance", nullptr, nullptr, 4,
             0);
// Ties the data class to its logging live class. It is defined down here because
// tLogListBoxInstance is declared after tLogListBox.
const cType* tLogListBox::GetInstanceType() const { return tLogListBoxInstance::Type(); }

// A source that is not modifiable and takes its items from a table whenever it is
// attached, as the game's lists do.
class tTableSource : public cListSubscriber {
    cDECLARE_TYPE(tTableSource)
    explicit tTableSource(cBase* owner) : cListSubscriber(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadWrapped(file, pool); }
    // A source of another type is ignored, because the cast then gives null. The table needs no
    // copying, since it is static.
    void AssignCopy(const cBase* source) override {
        if (const tTableSource* o = dcast<const tTableSource*>(source)) cListSubscriber::operator=(*o);
    }
    // The base class attaches first, then each table entry is reported as added. Items are the
    // bits of the floats, so lookups have to convert the same way.
    void Attach() override {
        cListSubscriber::Attach();
        for (float f : s_items) OnAdded(gcListItem(cFloatToIntBits(f)));
    }
    // Compares bits, not float values, and the first match wins if the table holds duplicates.
    // With {5, 6, 7, 20}, the item for 20 gives 3; an item that is not in the table gives -1.
    int GetIndex(void* item) const override {
        for (size_t i = 0; i < s_items.size(); ++i)
            if (cFloatToIntBits(s_items[i]) == gcListItemBits(item)) return static_cast<int>(i);
        return -1;
    }
    // Rows outside the table give null, so a caller may ask for a row past the end or for -1.
    void* GetItem(int row) const override {
        return row >= 0 && row < static_cast<int>(s_items.size()) ? gcListItem(cFloatToIntBits(s_items[row])) : nullptr;
    }
    // Writes from the list are dropped; only the tests change the table.
    void SetItem(int, void*) override {}
    // Shared by all table sources and read on Attach. Fill it before OpenList, or while the list
    // box is hidden, for the change to show up as items.
    static std::vector<float> s_items;
};
std::vector<float> tTableSource::s_items;
constexpr uint32_t kTableSource = 0x7E5A06A2u;
cDEFINE_TYPE(tTableSource, cListSubscriber, kTableSource, "Test Table Source", nullptr, nullptr, 4, 0);

namespace {

class gcUIListBoxTest : public UITest {
protected:
    // Input state is global, so the devices' present flags are saved here and forced on; the tests
    // then run the same whether or not a mouse or keyboard is there. Logs, table and keys start
    // empty.
    void SetUp() override {
        UITest::SetUp();
        tLogListBoxInstance::s_log.clear();
        tTableSource::s_items.clear();
        ClearKeys();
        savedMouse = eInputMouse::s_state.present;
        savedKeyboard = eInputKeyboard::s_state.present;
        eInputMouse::s_state.present = true;
        eInputKeyboard::s_state.present = true;
        eInputMouse::s_state.moved = false;
        // Controller pointers that moved in an earlier test would pick items too.
        for (eInputJoystick::eInputState& c : eInputJoystick::s_state) c.pointerMoved = false;
    }
    // Puts the global input state back before the base fixture is torn down. The moved flag is
    // cleared rather than restored.
    void TearDown() override {
        ClearKeys();
        eInputMouse::s_state.moved = false;
        eInputMouse::s_state.present = savedMouse;
        eInputKeyboard::s_state.present = savedKeyboard;
        UITest::TearDown();
    }
    // Replaces whole button states, so a key's m_bRepeat and its m_fValue are both reset. Tests
    // write these directly, so a key stays down until this is called.
    static void ClearKeys() {
        for (eInput::eButtonState& b : eInputKeyboard::s_state.keys) b = eInput::eButtonState();
    }

    // Writes a source record with no fields of its own, just two nested version 1 blocks, since
    // the items come from the table on Attach.
    static fixture::Node TableSource() {
        return [](DataFileWriter& w) { w.Object(kTableSource).Begin(1).Begin(1).End().End(); };
    }
    // A focusable logging row that hears its appearance update.
    static WidgetData Row(const char* name, int index) {
        WidgetData d = W(kLogSprite, name, index);
        d.flags = 3 | gcUIWidget::kFocusable;
        d.size = {10, 10};
        // Message 26 is the appearance update; with this handler the row logs it, and RowNumbers
        // reads the item number from its first parameter.
        d.handlers.push_back(fixture::UIHandler(Messages(), MsgSub(26), {CountNode(0)}));
        return d;
    }
    // A dialog with the list box (index 1, four rows 2 to 5) and a button right of and
    // below it (6); the source record is the generic list without slots unless given.
    gcUIDialogInstance* OpenList(unsigned int listFlags, fixture::Node source = fixture::GenericSubscriber(0)) {
        WidgetData list = W(ui_id::kListBox, "list", 1, {Row("r0", 2), Row("r1", 3), Row("r2", 4), Row("r3", 5)});
        // The record is laid out as an ordinary list box; only the type id is replaced, so the
        // logging class reads the same data.
        list.recordType = kLogListBox;
        list.flags = 3 | gcUIWidget::kFocusable;
        list.listFlags = listFlags;
        list.listSource = source;
        // Direction 1 is right and 3 is down; both lead to the button. Left and up have no
        // neighbour, which the direction tests depend on.
        list.neighbors[1] = Sub(6);
        list.neighbors[3] = Sub(6);
        WidgetData right = W(kLogSprite, "right", 6);
        right.flags = 3 | gcUIWidget::kFocusable;
        gcUIDialogInstance* d = Open(layer, Root({list, right}));
        EXPECT_NE(d, nullptr);
        // A plain return is used because ASSERT macros need a void function. Callers therefore
        // check the result before they use box or rows.
        if (!d) return nullptr;
        // box and rows point into the dialog opened last. A test that opens several in a loop
        // overwrites them each time, so a source or row fetched earlier belongs to an older
        // dialog.
        box = dcast<gcUIListBoxInstance*>(Find(d, "list"));
        EXPECT_NE(box, nullptr);
        for (int k = 0; k < 4; ++k) rows[k] = Find(d, ("r" + std::to_string(k)).c_str());
        return d;
    }
    // The numbers the rows got in their appearance updates, in row order.
    std::vector<float> RowNumbers() {
        // The log is cleared first so that updates from opening or selecting are not counted. The
        // outer loop runs over the rows, so the result is in row order whatever order the messages
        // came in; a row that heard nothing makes the result shorter.
        log.clear();
        box->UpdateAppearance(0, gcEventStackData());
        std::vector<float> out;
        for (gcUIWidgetInstance* r : rows)
            for (const SentMessage& m : log)
                if (m.widget == r && m.index == 26) out.push_back(m.param0);
        return out;
    }
    // The selection-changed messages the list box heard, as (new, previous).
    static std::vector<std::pair<float, float>> Changes() {
        // Message 29 carries the new selection and then the previous one. The whole log is emptied
        // afterwards, other messages included, so a bare call serves to discard what came before.
        std::vector<std::pair<float, float>> out;
        for (const ListMessage& m : tLogListBoxInstance::s_log)
            if (m.index == 29) out.push_back({m.p0, m.p1});
        tLogListBoxInstance::s_log.clear();
        return out;
    }

    gcUIListBoxInstance* box = nullptr;
    gcUIWidgetInstance* rows[4] = {};
    bool savedMouse = true;
    bool savedKeyboard = true;
};

using Changes_t = std::vector<std::pair<float, float>>;

TEST_F(gcUIListBoxTest, TheDataCountsItsRowsAndRefusesOtherVersions) {
    gcUIDialogInstance* d = OpenList(gcUIListBox::kWraps);
    ASSERT_NE(d, nullptr);
    const auto* data = dcast<const gcUIListBox*>(box->GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_nListFlags, gcUIListBox::kWraps);
    ASSERT_NE(data->m_source.Get(), nullptr);
    EXPECT_EQ(data->m_source->GetNumVisible(), 4) << "one row per child";
    ASSERT_NE(box->GetSource(), nullptr);
    EXPECT_NE(box->GetSource(), data->m_source.Get()) << "the live widget has its own copy";
    EXPECT_TRUE(box->GetSource()->IsAttached()) << "shown, so attached";
    EXPECT_EQ(box->GetPointerItem(), -1);

    // Versions on both sides of the accepted one have to be refused.
    for (uint32_t version : {2u, 4u}) {
        WidgetData list = W(ui_id::kListBox, "list", 1, {Row("r0", 2)});
        list.version = version;
        list.listFlags = gcUIListBox::kWraps;
        gcUITemplate* t = ReadTemplate(Root({list}));
        // The refused block leaves the list box unloaded: no flags, source or rows.
        for (gcUIWidget* c = t->GetRoot()->GetFirstChild(); c; c = c->GetNextSibling()) {
            const gcUIListBox* l = dcast<gcUIListBox*>(c);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->m_nListFlags, 0u) << version;
            EXPECT_EQ(l->m_source.Get(), nullptr);
            EXPECT_EQ(l->GetFirstChild(), nullptr);
        }
    }
    // Cut and flipped list boxes with their sources fail or load, never overrun.
    WidgetData list = W(ui_id::kListBox, "list", 1, {Row("r0", 2), Row("r1", 3)});
    list.listFlags = 0x1F;
    // Slots make the source record longer, so more of the cuts and flips below land inside it.
    list.listSource = fixture::GenericSubscriber(5);
    const std::vector<uint8_t> whole = TemplateBytes(Root({list}));
    // Each pass keeps a shorter or longer prefix, never the whole data. The outcome of the read is
    // not checked, because a cut may still leave a usable template; what loads is instantiated and
    // sized.
    for (size_t cut = 8; cut < whole.size(); cut += 7) {
        bool ok = true;
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        gcUITemplate* t = ReadTemplate(bytes, &ok);
        if (gcUITemplateInstance* i = Instance(t)) i->UpdateSize();
    }
    // Starts at bit 64, so the first eight bytes stay intact. A step of 29 moves the position
    // within the byte by 5 each time and so reaches all eight positions: after bit 64 comes bit
    // 93, which is bit 5 of byte 11.
    for (size_t bit = 64; bit < whole.size() * 8; bit += 29) {
        std::vector<uint8_t> bytes = whole;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        bool ok = false;
        gcUITemplate* t = ReadTemplate(bytes, &ok);
        // Only data that was read successfully is instantiated, and the instance is freed at once
        // so that the many passes do not pile up.
        if (ok) gcUITemplate::FreeDynamicInstance(t->CreateDynamicInstance(cGUID()));
    }
}

TEST_F(gcUIListBoxTest, RowsGetTheItemsTheyShowOrMinusOne) {
    const struct {
        int items, first;
        std::vector<float> expect;
    } cases[] = {
        {10, 3, {3, 4, 5, 6}},
        {5, 3, {3, 4, -1, -1}},
        {2, 0, {0, 1, -1, -1}},
        {0, 0, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        ASSERT_NE(OpenList(0), nullptr);
        cListSubscriber* s = box->GetSource();
        // SetSize returns false when the list already has the size asked for, so the empty case
        // skips the call.
        if (c.items) { EXPECT_TRUE(box->SetSize(c.items)); }
        // A window past the end (as a shrinking list can leave it) is set through a
        // narrower view.
        s->SetNumVisible(1);
        // With five items and four rows the window could start no later than 1. With one row
        // visible a start of 3 fits, and widening to four then leaves rows for items 3 to 6, of
        // which 5 and 6 do not exist and show -1.
        s->SetFirstVisible(c.first);
        s->SetNumVisible(4);
        EXPECT_EQ(RowNumbers(), c.expect);
    }
}

// With four items and wrapping, -1 goes to 3 and 4 goes to 0. Without it the index is clamped, so
// -1 gives 0 and 9 gives 3.
TEST_F(gcUIListBoxTest, SelectingWrapsOnlyWhenAskedAndTellsEachChange) {
    const struct {
        unsigned int flags;
        int select, expect;
    } cases[] = {
        {gcUIListBox::kWraps, -1, 3}, {gcUIListBox::kWraps, 4, 0}, {gcUIListBox::kWraps, 2, 2},
        {0, -1, 0},                   {0, 4, 3},                   {0, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        SCOPED_TRACE(c.flags);
        ASSERT_NE(OpenList(c.flags), nullptr);
        ASSERT_TRUE(box->SetSize(4));
        EXPECT_EQ(Changes(), (Changes_t{{0, -1}})) << "the first item selects itself";
        // Starts from item 1, which no case expects as its result, and drops that message, so the
        // next check sees just the change under test.
        box->SelectItem(1);
        Changes();
        box->SelectItem(c.select);
        EXPECT_EQ(box->GetSource()->GetSelected(), c.expect);
        // The message carries the index after wrapping or clamping, not the one asked for:
        // selecting 4 with wrapping is reported as (0, 1).
        EXPECT_EQ(Changes(), (Changes_t{{static_cast<float>(c.expect), 1}}));
        box->SelectItem(c.expect);
        EXPECT_TRUE(Changes().empty()) << "re-selecting sends nothing";
        // A source without slots gives the index itself as the item, an integer, unlike the float
        // bits that a source with slots stores.
        EXPECT_EQ(gcListItemBits(box->GetSelectedDatum()), static_cast<uint32_t>(c.expect));
    }
}

// The eight slots hold 1.5, 2.5, 3.5 at first. Setting item 0 gives 7, 2.5, 3.5; removing by data
// leaves 7, 3.5; removing index 0 leaves 3.5; growing to three gives 3.5, 1, 2. The order of the
// steps matters, since each check builds on the one before.
TEST_F(gcUIListBoxTest, ItemOperationsNeedAModifiableSource) {
    gcUIDialogInstance* d = OpenList(0, fixture::GenericSubscriber(8));
    ASSERT_NE(d, nullptr);
    for (float f : {1.5f, 2.5f, 3.5f}) EXPECT_TRUE(box->AddItem(f));
    cListSubscriber* s = box->GetSource();
    EXPECT_EQ(s->GetNumItems(), 3);
    EXPECT_EQ(s->GetIndex(gcListItem(cFloatToIntBits(2.5f))), 1) << "items are the floats' bits";
    EXPECT_FALSE(box->RemoveItemByIndex(3));
    EXPECT_FALSE(box->RemoveItemByIndex(-1));
    EXPECT_FALSE(box->RemoveItemByData(9.0f));
    EXPECT_TRUE(box->SetItemData(0, 7.0f));
    EXPECT_FALSE(box->SetItemData(3, 7.0f));
    EXPECT_TRUE(box->RemoveItemByData(2.5f));
    EXPECT_EQ(s->GetItem(1), gcListItem(cFloatToIntBits(3.5f)));
    EXPECT_TRUE(box->RemoveItemByIndex(0));
    EXPECT_EQ(s->GetItem(0), gcListItem(cFloatToIntBits(3.5f)));
    EXPECT_TRUE(box->SetSize(3)) << "appends items valued by their index";
    EXPECT_EQ(s->GetItem(2), gcListItem(cFloatToIntBits(2.0f)));
    EXPECT_FALSE(box->SetSize(3)) << "already that size";
    EXPECT_FALSE(box->SetSize(-1));
    // Asking for 12 still returns true, although the source holds no more than its eight slots.
    EXPECT_TRUE(box->SetSize(12)) << "a full source stops the walk";
    EXPECT_EQ(s->GetNumItems(), 8);
    EXPECT_TRUE(box->SetSize(1));
    EXPECT_EQ(s->GetNumItems(), 1);
    EXPECT_TRUE(box->RemoveAllItems());
    EXPECT_FALSE(box->RemoveAllItems()) << "nothing left to clear";
    EXPECT_EQ(s->GetSelected(), -1);

    // The table source is not modifiable.
    tTableSource::s_items = {1, 2};
    ASSERT_NE(OpenList(0, TableSource()), nullptr);
    EXPECT_EQ(box->GetSource()->GetNumItems(), 2);
    EXPECT_FALSE(box->AddItem(3));
    EXPECT_FALSE(box->RemoveItemByIndex(0));
    EXPECT_FALSE(box->SetSize(5));
    EXPECT_EQ(box->GetSource()->GetNumItems(), 2);
}

// Directions are 0 left, 1 right, 2 up and 3 down. A vertical list uses up and down for itself and
// a horizontal one left and right; the others go to the neighbour if there is one. A direction
// such as 7 changes nothing.
TEST_F(gcUIListBoxTest, DirectionsAlongTheListSelectAndAcrossItMoveTheFocus) {
    const struct {
        unsigned int flags;
        int direction;
        int selected;
        bool moved;
    } cases[] = {
        {0, 3, 2, false}, {0, 2, 0, false}, {0, 1, 1, true}, {0, 0, 1, false},  // no left neighbour
        {gcUIListBox::kHorizontal, 1, 2, false}, {gcUIListBox::kHorizontal, 3, 1, true},
        {gcUIListBox::kHorizontal, 0, 0, false}, {0, 7, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        SCOPED_TRACE(c.flags);
        gcUIDialogInstance* d = OpenList(c.flags | gcUIListBox::kManagesFocus);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(box->SetSize(6));
        ASSERT_TRUE(d->FocusWidget(box));
        // Item 1 has items on both sides, so a step either way shows up in the selection without
        // reaching an end.
        box->SelectItem(1);
        EXPECT_TRUE(rows[1]->IsFocused()) << "the selected item's row";
        box->Scroll(c.direction);
        EXPECT_EQ(box->GetSource()->GetSelected(), c.selected);
        EXPECT_EQ(d->GetFocusedWidget(), c.moved ? Find(d, "right") : box);
    }
}

TEST_F(gcUIListBoxTest, TheFrameThatTakesFocusIgnoresTheDirection) {
    gcUIDialogInstance* d = OpenList(gcUIListBox::kManagesFocus);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(box->SetSize(10));
    ASSERT_TRUE(d->FocusWidget(box));
    EXPECT_TRUE(box->CapturesFocus());
    // Taking focus sets this flag, and the first UpdateFocused uses it up. Otherwise the key press
    // that moved the focus here could also scroll the list.
    EXPECT_TRUE(box->GetStateFlags() & gcUIListBoxInstance::kSkipScroll);
    // The arrow keys act on m_bRepeat, while the page and home keys below act on m_fValue. The key
    // stays set over both updates, so the skipped frame is the only difference between them.
    eInputKeyboard::s_state.keys[eInputKeyboard::kKeyDown].m_bRepeat = true;
    box->UpdateFocused(20, gcEventStackData());
    EXPECT_EQ(box->GetSource()->GetSelected(), 0);
    EXPECT_TRUE(rows[0]->IsFocused());
    box->UpdateFocused(20, gcEventStackData());
    EXPECT_EQ(box->GetSource()->GetSelected(), 1);
    EXPECT_TRUE(rows[1]->IsFocused());
    EXPECT_FALSE(rows[0]->IsFocused());
    ClearKeys();
    // Page and end keys while held; ignored with the keyboard flag.
    eInputKeyboard::s_state.keys[eInputKeyboard::kKeyPageDown].m_fValue = 1.0f;
    box->UpdateFocused(20, gcEventStackData());
    EXPECT_EQ(box->GetSource()->GetSelected(), 7);
    // With four rows and item 7 selected, a window starting at 4 shows items 4 to 7, which puts
    // the selection in the last row.
    EXPECT_EQ(box->GetSource()->GetFirstVisible(), 4) << "the window follows the selection";
    EXPECT_TRUE(rows[3]->IsFocused());
    // Page down would still count as held in the next update if it were not cleared before home is
    // pressed.
    ClearKeys();
    eInputKeyboard::s_state.keys[eInputKeyboard::kKeyHome].m_fValue = 1.0f;
    box->UpdateFocused(20, gcEventStackData());
    EXPECT_EQ(box->GetSource()->GetSelected(), 0);
    // Losing focus releases the row and the capture.
    ASSERT_TRUE(d->FocusWidget(Find(d, "right")));
    EXPECT_FALSE(box->CapturesFocus());
    EXPECT_EQ(box->GetFocusedRow(), nullptr);
    for (gcUIWidgetInstance* r : rows) EXPECT_FALSE(r->IsFocused());
}

TEST_F(gcUIListBoxTest, InTheDialogsFramesTheListKeepsTheDirectionsForItself) {
    gcUIDialogInstance* d = OpenList(gcUIListBox::kManagesFocus);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(box->SetSize(5));
    ASSERT_TRUE(d->FocusWidget(box));
    // The list box has a neighbour below it, so if the dialog acted on this key itself the focus
    // would move to the button.
    eInputKeyboard::s_state.keys[eInputKeyboard::kKeyDown].m_bRepeat = true;
    layer.Update(20, false);  // the opening frame takes no input
    layer.Update(20, false);  // the frame after taking focus: no scroll
    EXPECT_EQ(box->GetSource()->GetSelected(), 0);
    layer.Update(20, false);
    EXPECT_EQ(box->GetSource()->GetSelected(), 1);
    EXPECT_EQ(d->GetFocusedWidget(), box) << "the dialog left the directions to the list box";
    EXPECT_TRUE(rows[1]->IsFocused());
}

TEST_F(gcUIListBoxTest, ShownAgainItReselectsTheRememberedItemWhereverItIs) {
    tTableSource::s_items = {10, 20, 30};
    gcUIDialogInstance* d = OpenList(0, TableSource());
    ASSERT_NE(d, nullptr);
    cListSubscriber* s = box->GetSource();
    box->SelectItem(1);
    EXPECT_EQ(box->GetSelectedDatum(), gcListItem(cFloatToIntBits(20.0f)));
    box->Show(false, false);
    EXPECT_FALSE(s->IsAttached()) << "hidden, so detached";
    EXPECT_EQ(s->GetNumItems(), 0);
    // Changed while the list box is detached, so showing it again reads the new table. The value
    // 20 has moved from index 1 to index 3, and the selection has to follow the value, not the
    // index.
    tTableSource::s_items = {5, 6, 7, 20};
    Changes();
    box->Show(true, false);
    EXPECT_TRUE(s->IsAttached());
    EXPECT_EQ(s->GetNumItems(), 4);
    EXPECT_EQ(s->GetSelected(), 3);
    // One change is told, and its previous index is 0, not the 1 selected before hiding.
    EXPECT_EQ(Changes(), (Changes_t{{3, 0}}));
}

TEST_F(gcUIListBoxTest, APointerPicksTheRowUnderItAndItsConfirmConfirmsThatItem) {
    gcUIDialogInstance* d = OpenList(gcUIListBox::kManagesFocus);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(box->SetSize(8));
    // The rows now show items 2 to 5, so the row under the pointer, rows[2], stands for item 2 + 2
    // = 4.
    box->GetSource()->SetFirstVisible(2);
    ASSERT_TRUE(d->FocusWidget(box));
    d->SetDialogFlag(gcUIDialogInstance::kWantsMouse, true);
    box->SetWidgetFlag(gcUIWidgetInstance::kMouseOver, true);
    // The mouse's record is set by hand, as no real pointer moves over the dialog here; -1 asks
    // for the mouse rather than a controller.
    d->GetMouseOver(-1)->current = rows[2];
    box->HandleMouse();
    EXPECT_EQ(box->GetPointerItem(), -1) << "the pointer neither moved nor pressed";
    eInputMouse::s_state.moved = true;
    box->HandleMouse();
    EXPECT_EQ(box->GetPointerItem(), 4);
    EXPECT_EQ(box->GetSource()->GetSelected(), 4);
    EXPECT_EQ(box->GetMouseOverItem(9), 4) << "outside 0 to 3: the mouse";
    // Moves the selection away from the pointer's item, so the two kinds of confirm below give
    // different numbers. Item 2 is in the first row, which takes the focus.
    box->SelectItem(2);
    EXPECT_TRUE(rows[0]->IsFocused());
    log.clear();
    tLogListBoxInstance::s_log.clear();
    // With 0x2 the confirm carries the pointer's item, 4, yet it is sent to the focused row,
    // rows[0], not to the row under the pointer. False means that neither the row nor the list box
    // handled it.
    EXPECT_FALSE(box->Confirm(gcEventStackData(), 0x2));
    bool rowHeard = false;
    for (const SentMessage& m : log)
        if (m.widget == rows[0] && m.index == 20) {
            rowHeard = true;
            EXPECT_FLOAT_EQ(m.param0, 4.0f) << "the pointer's item, not the selection";
        }
    EXPECT_TRUE(rowHeard);
    ASSERT_EQ(tLogListBoxInstance::s_log.size(), 1u) << "unhandled, it reaches the list box";
    EXPECT_EQ(tLogListBoxInstance::s_log[0].index, 20);
    log.clear();
    box->Confirm(gcEventStackData(), 0);
    for (const SentMessage& m : log)
        if (m.index == 20) { EXPECT_FLOAT_EQ(m.param0, 2.0f) << "a plain confirm: the selection"; }
    // A widget outside the list box is no item; the wheel scrolls the window.
    d->GetMouseOver(-1)->current = Find(d, "right");
    EXPECT_EQ(box->GetMouseOverItem(-1), -1);
    // Cleared so that the wheel alone drives the next HandleMouse call.
    eInputMouse::s_state.moved = false;
    eInputMouse::s_state.buttons[4].m_fValue = -1.0f;
    box->HandleMouse();
    // Reset by hand, because ClearKeys covers only the keyboard and the wheel value would carry
    // over into later tests.
    eInputMouse::s_state.buttons[4].m_fValue = 0.0f;
    EXPECT_EQ(box->GetSource()->GetFirstVisible(), 3) << "down the list by one";
    EXPECT_EQ(box->GetPointerItem(), -1);
}

TEST_F(gcUIListBoxTest, BackGoesToTheFocusedRowFirst) {
    gcUIDialogInstance* d = OpenList(gcUIListBox::kManagesFocus);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(box->SetSize(3));
    ASSERT_TRUE(d->FocusWidget(box));
    box->SelectItem(1);
    // Opening, focusing and selecting have already sent messages, so both logs are emptied to make
    // the back message the first entry in each.
    log.clear();
    tLogListBoxInstance::s_log.clear();
    box->Back(gcEventStackData(), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].widget, rows[1]);
    EXPECT_EQ(log[0].index, 21);
    // The row leaves message 21 unhandled, so it goes on to the list box, which hears it once.
    ASSERT_EQ(tLogListBoxInstance::s_log.size(), 1u);
    EXPECT_EQ(tLogListBoxInstance::s_log[0].index, 21);
}

}  // namespace
}  // namespace uitest
