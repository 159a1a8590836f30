// The interface in a saved game: a layer written as a capture writes it (the two
// dynamic passes, then the layer's own form) and read back into the same layer, the
// template instance's values, the reference form of nested instances, and streams
// that are short, damaged or made up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cManager.h"
#include "core/cRandom.h"
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "script/gcNamedSet.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/NamedSetWriter.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcViewport.h"

namespace uitest {

// A sprite kind whose live widgets host a nested template instance.
class tNestSprite : public gcUISprite {
    cDECLARE_TYPE(tNestSprite)
    explicit tNestSprite(cBase* owner) : gcUISprite(owner) {}
    // The kind has no data of its own, so its record is read as a plain sprite block and the
    // reader's result is handed on unchanged.
    bool Read(cFile& file, cMemPool* pool) override { return ReadSpriteBlock(file, pool); }
    void AssignCopy(const cBase* source) override { gcUISprite::AssignCopy(source); }
    // Names the type of the live widget made for this data. The nesting test relies on it: its
    // dcast to gcUITemplateWidgetInstance yields null if another type is named here.
    const cType* GetInstanceType() const override { return gcUITemplateWidgetInstance::Type(); }
};
constexpr uint32_t kNestSprite = 0x7E5A0A01u;
// Registers the kind under its own id. A test picks the kind by putting that same id in a widget
// record's recordType, so the constant serves both the registration and the data.
cDEFINE_TYPE(tNestSprite, gcUISprite, kNestSprite, "Test Nest Sprite", nullptr, nullptr, 4, 0);

namespace {

using fixture::DialogData;

// The result of one capture. bytes is trimmed to whole bytes for comparing and reading back; bits
// is the exact length, which the damage loops use as their bound so that they don't cut or flip in
// the padding of the last byte.
struct Saved {
    std::vector<uint8_t> bytes;
    int bits = 0;
};

// Capture and Restore are the two halves the tests are built on, and their order of calls must
// stay the same: a step added to one and not to the other shifts the bits that follow it.
class gcUISavedTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The shared layer is entered by hand. Tests that open dialogs in a layer which dies
        // before the fixture does must take that layer out of this list again.
        openedIn.push_back(&layer);
    }

    // What a capture writes of one layer: pass 0, pass 1, then the layer's form.
    static Saved Capture(gcUI& ui) {
        Saved s;
        // 64 KB, zeroed, so the unused bits after the last written one are 0 and two captures can
        // be compared byte for byte.
        s.bytes.assign(1 << 16, 0);
        cOutStream out(s.bytes.data(), static_cast<int>(s.bytes.size()), false);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        ui.MemoryCardReplicateDynamic(v, 0);
        ui.MemoryCardReplicateDynamic(v, 1);
        ui.Write(out);
        // Checked before the lengths are taken, since a capture that didn't fit would give a
        // truncated reference and misleading comparisons later.
        EXPECT_FALSE(out.IsOverflow());
        s.bits = out.GetCurrentOffset();
        s.bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
        return s;
    }

    // Reads what Capture wrote, in the same order; false when the stream ran short.
    static bool Restore(gcUI& ui, const std::vector<uint8_t>& bytes) {
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        ui.MemoryCardReplicateDynamic(v, 0);
        ui.MemoryCardReplicateDynamic(v, 1);
        // Kept in a variable so that the step after it runs for a failed read as well.
        const bool read = ui.Read(in);
        ui.FreeDynamicInstances();
        // Both are needed: the layer's reader reports on its own form, while a shortage in one of
        // the dynamic passes shows in the stream's underflow state.
        return read && !in.IsUnderflow();
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. The null pointer
    // is still returned, so callers check it themselves before going on.
    gcUIDialogInstance* OpenDialog(gcUI& ui, DialogData d, gcUIDialogInstance* parent = nullptr) {
        gcUIDialogInstance* dialog = Open(ui, d, parent);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // A dialog with a focusable logging sprite.
    DialogData Focusable(const char* name) {
        // The widget's name "s" is what the tests hand to Find before and after a restore. The
        // dialog's own name is the parameter, so that several can be told apart.
        WidgetData s = W(kLogSprite, "s", 1);
        s.flags = 7;
        DialogData d;
        d.base = Root({s});
        d.base.name = name;
        return d;
    }

    // Lists the ring from its head. Next is given the head on each step and the walk stops when it
    // returns null; a layer with nothing focused gives an empty vector.
    static std::vector<gcUIDialogInstance*> FocusOrder(const gcUI& ui) {
        std::vector<gcUIDialogInstance*> v;
        for (gcUIDialogInstance* d = ui.GetFirstFocus(); d; d = gcFocusRing::Next(ui.GetFirstFocus(), d))
            v.push_back(d);
        return v;
    }

    // Pass 0 destroys the dialogs that were open, so pointers taken before a restore are stale
    // after it. The tests keep the keys instead and look the new dialogs up here.
    static gcUIDialogInstance* ByKey(unsigned int key) {
        return dcast<gcUIDialogInstance*>(cManager::Find(cObjectKey(key)));
    }

    // An empty layer's capture, as the bits say it: the two closing bits of the
    // dynamic passes, the focus list's closing bit, a pausing count of 0 and two
    // faders at rest.
    static std::vector<uint8_t> EmptyLayerForm() {
        // Zeroed and trimmed in the same way as in Capture, so the two vectors agree in length as
        // well as in content.
        std::vector<uint8_t> bytes(64, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        out.Write(false);
        out.Write(false);
        out.Write(false);
        out.Write(0, 32, false);
        // One round per fader. Both are at rest and so write the same bits, which makes it
        // unimportant here which of the two comes first.
        for (int f = 0; f < 2; ++f) {
            for (int b = 0; b < 4; ++b) out.Write(false);
            cTimeValue(600).Write(out);
            cTimeValue(0).Write(out);
            const float zero = 0.0f;
            // Floats go in as their four raw bytes, where the count above is written as a 32-bit
            // number.
            out.WriteRaw(4, &zero);
            out.Write(cHandle());
            out.WriteRaw(4, &zero);
            out.Write(cHandle());
        }
        bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
        return bytes;
    }
};

TEST_F(gcUISavedTest, ADialogNotSavedAndItsChildrenLeaveNoTrace) {
    // The untouched layer comes first: it proves the hand-made form right, so a difference in the
    // later comparison can be blamed on the dialogs.
    EXPECT_EQ(Capture(layer).bytes, EmptyLayerForm());
    // Marked as the stack dialog marks itself, with a focusable child under it.
    gcUIDialogInstance* stack = OpenDialog(layer, Focusable("Stack"));
    ASSERT_NE(stack, nullptr);
    // The flag is set on the parent alone. The child carries no mark and must drop out because it
    // hangs under a dialog that isn't saved.
    stack->SetDialogFlag(gcUIDialogInstance::kNoMemCardReplicate, true);
    gcUIDialogInstance* child = OpenDialog(layer, Focusable("Child"), stack);
    ASSERT_NE(child, nullptr);
    // Makes sure something is in the focus ring. With an empty ring the saved focus list would be
    // empty anyway, and the comparison would say nothing about leaving these dialogs out of it.
    ASSERT_FALSE(FocusOrder(layer).empty());
    EXPECT_EQ(Capture(layer).bytes, EmptyLayerForm());
}

TEST_F(gcUISavedTest, DialogsComeBackWithTheirKeysTreeFlagsClocksFocusAndHideParameters) {
    gcUIDialogInstance* a = OpenDialog(layer, Focusable("A"));
    ASSERT_NE(a, nullptr);
    gcUIDialogInstance* child = OpenDialog(layer, Focusable("Child"), a);
    ASSERT_NE(child, nullptr);
    gcUIDialogInstance* b = OpenDialog(layer, Focusable("B"));
    ASSERT_NE(b, nullptr);
    // Taken while the dialogs are alive, since Restore below destroys them and the key is what
    // links an old dialog with its successor.
    const unsigned int keyA = cObjectKey(a).GetValue(), keyChild = cObjectKey(child).GetValue(),
                       keyB = cObjectKey(b).GetValue();
    // The template isn't part of what a restore rebuilds, so its pointer can be compared directly
    // afterwards.
    const gcUITemplate* templateA = a->GetTemplate();
    // Bits 0x1 (kept) and 0x200 (not a saved bit) on A; A waits to close with records.
    a->SetDialogFlag(gcUIDialogInstance::kOpening | gcUIDialogInstance::kFocusFirstWidget, true);
    wchar_t text[] = L"bye";
    // B is passed as the second participant, so that the restored parameters have to refer to
    // another dialog of the same save. B comes after A in opening order.
    gcEventParams params(a, b, nullptr);
    params.m_pText = text;
    a->SetHideParams(params, gcEventStackData(2.5f, -1.0f));
    // The dialog is focused before its widget, and the child is used rather than A, so the widget
    // focus that is checked later belongs to a nested dialog.
    layer.FocusDialog(child);
    child->FocusWidget(Find(child, "s"));
    ASSERT_EQ(child->GetFocusedWidget(), Find(child, "s"));
    const Saved saved = Capture(layer);

    // The three dialogs are still open here. The pointers a, child and b must not be used past
    // this line.
    ASSERT_TRUE(Restore(layer, saved.bytes));
    gcUIDialogInstance* ra = ByKey(keyA);
    gcUIDialogInstance* rc = ByKey(keyChild);
    gcUIDialogInstance* rb = ByKey(keyB);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rc, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(ra->GetTemplate(), templateA);
    EXPECT_EQ(ra->GetUI(), &layer);
    EXPECT_EQ(rc->GetParentDialog(), ra);
    EXPECT_EQ(rb->GetParentDialog(), nullptr);
    // Two for three dialogs: A and B stand at the top level, and the child is reached through A.
    EXPECT_EQ(layer.GetNumUpdate(), 2);
    EXPECT_TRUE(ra->IsOpening());
    EXPECT_FALSE(ra->GetDialogFlags() & gcUIDialogInstance::kFocusFirstWidget) << "not a saved bit";
    EXPECT_EQ(rc->GetFocusedWidget(), Find(rc, "s"));
    ASSERT_TRUE(ra->HideParamsValid());
    // GetHideParams fills a text buffer that the caller supplies. m_pText has to point at it
    // before the call, and it has room for kTextSize characters.
    wchar_t got[gcEventParams::kTextSize] = {};
    gcEventParams gp;
    gp.m_pText = got;
    gcEventStackData gs;
    ra->GetHideParams(&gp, &gs);
    EXPECT_EQ(gp.m_pParticipants[1], rb) << "a participant travels as its key, and B came back under it";
    EXPECT_STREQ(got, L"bye");
    EXPECT_EQ(gs.m_fParams[0], 2.5f);
    EXPECT_EQ(gs.m_fParams[1], -1.0f);
    // B never had hide parameters, so this shows that A's weren't spread over the other dialogs.
    EXPECT_FALSE(rb->HideParamsValid());
}

TEST_F(gcUISavedTest, PassZeroDestroysOpenDialogsFirst) {
    gcUIDialogInstance* a = OpenDialog(layer, Focusable("A"));
    ASSERT_NE(a, nullptr);
    const unsigned int keyA = cObjectKey(a).GetValue();
    // Captured with only A open. The dialog opened next is unknown to the save and has to go.
    const Saved saved = Capture(layer);
    gcUIDialogInstance* later = OpenDialog(layer, Focusable("Later"));
    ASSERT_NE(later, nullptr);
    // A handle, not the pointer, because it can still be asked after the object is gone: Get then
    // returns null.
    const cHandle laterHandle(later);
    ASSERT_TRUE(Restore(layer, saved.bytes));
    EXPECT_EQ(laterHandle.Get(), nullptr) << "destroyed and freed";
    ASSERT_NE(ByKey(keyA), nullptr);
    EXPECT_EQ(layer.GetNumUpdate(), 1);
    // The ring must hold the new A alone. A link left over from the destroyed dialog would show up
    // as a second element.
    EXPECT_EQ(FocusOrder(layer), std::vector<gcUIDialogInstance*>{ByKey(keyA)});
}

// The recreation form of a dialog that still lives: taken as it is when the key
// names a dialog of the template, a failed restore otherwise.
TEST_F(gcUISavedTest, ARegisteredKeyIsReusedOnlyForADialogOfTheSameTemplate) {
    gcUIDialogInstance* a = OpenDialog(layer, Focusable("A"));
    gcUIDialogInstance* other = OpenDialog(layer, Focusable("Other"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(other, nullptr);
    ObjRef spriteRef;
    eSpriteSimple* sprite = Sprite(4, 4, &spriteRef);
    struct Case {
        const char* what;
        const cObject* registered;
        bool reused;
    };
    // The record names the template of a in each case and only the key varies, so a alone
    // satisfies both. The second case has the right kind of object with the wrong template, the
    // third isn't a dialog at all.
    const Case cases[] = {
        {"the same dialog", a, true},
        {"a dialog of another template", other, false},
        {"not a dialog", sprite, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(64, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        // A dialog's record by hand: the template's handle, the dialog's key, then a clear bit
        // saying that no child follows.
        out.Write(cHandle(a->GetTemplate()));
        out.Write(cObjectKey(c.registered));
        out.Write(false);
        // The stream covers the whole 64-byte buffer, far more than the record takes. An underflow
        // in the refused cases is therefore the reader's way of reporting failure, not a lack of
        // bytes.
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        const int before = layer.GetNumUpdate();
        gcUIDialogInstance* got = gcUIDialogInstance::ReadDynamic(in, &layer, nullptr);
        EXPECT_EQ(got, c.reused ? a : nullptr) << c.what;
        EXPECT_EQ(in.IsUnderflow(), !c.reused) << c.what;
        // The count is compared for the reused dialog too: taking it as it is must not enter it in
        // the layer a second time.
        EXPECT_EQ(layer.GetNumUpdate(), before) << c.what << ": nothing made";
    }
}

// The order is compared as lists of keys, because the dialogs themselves are new objects after the
// restore.
TEST_F(gcUISavedTest, TheFocusOrderComesBackWithoutFocusMessages) {
    gcUIDialogInstance* a = OpenDialog(layer, Focusable("A"));
    gcUIDialogInstance* b = OpenDialog(layer, Focusable("B"));
    gcUIDialogInstance* c = OpenDialog(layer, Focusable("C"));
    ASSERT_TRUE(a && b && c);
    // A, opened first, is moved to the head after B and C are open, so the saved order is one that
    // a call made rather than what opening alone left. The check on keys[0] below confirms the
    // move.
    layer.FocusDialog(a);
    a->FocusWidget(Find(a, "s"));
    ASSERT_EQ(a->GetFocusedWidget(), Find(a, "s"));
    std::vector<unsigned int> keys;
    for (gcUIDialogInstance* d : FocusOrder(layer)) keys.push_back(cObjectKey(d).GetValue());
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_EQ(keys[0], cObjectKey(a).GetValue());
    const Saved saved = Capture(layer);
    // Opening and focusing have logged messages of their own. With the log emptied here, what it
    // holds afterwards was sent during the restore.
    log.clear();
    ASSERT_TRUE(Restore(layer, saved.bytes));
    std::vector<unsigned int> got;
    for (gcUIDialogInstance* d : FocusOrder(layer)) got.push_back(cObjectKey(d).GetValue());
    EXPECT_EQ(got, keys);
    // These three indices stand for the focus messages. Other messages are allowed, as the dialogs
    // are made anew.
    for (const SentMessage& m : log) EXPECT_TRUE(m.index != 24 && m.index != 25 && m.index != 28) << m.index;
    gcUIDialogInstance* ra = ByKey(keys[0]);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->GetFocusedWidget(), Find(ra, "s"));
}

// Feeds the layer's reader a focus list that a capture wouldn't write: one dialog twice and one
// that belongs to another layer. Neither may disturb the rings.
TEST_F(gcUISavedTest, TheLayerReaderLinksEachLiveDialogOfItsOwnOnce) {
    gcUIDialogInstance* a = OpenDialog(layer, Focusable("A"));
    ASSERT_NE(a, nullptr);
    gcUI other(nullptr);
    gcUIDialogInstance* elsewhere = OpenDialog(other, Focusable("Elsewhere"));
    ASSERT_NE(elsewhere, nullptr);
    // Takes A out of the ring while it stays open, so its presence after the read can only come
    // from the list.
    layer.UnfocusDialog(a);
    ASSERT_TRUE(FocusOrder(layer).empty());
    std::vector<uint8_t> bytes(256, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    // Three entries, each a set bit and a handle: A, A again, and the dialog of the other layer.
    for (const cObject* o : {static_cast<const cObject*>(a), static_cast<const cObject*>(a),
                             static_cast<const cObject*>(elsewhere)}) {
        out.Write(true);
        out.Write(cHandle(o));
    }
    out.Write(true);
    out.Write(0x7E5A1234u, 32, false);  // a key that names nothing
    out.Write(false);
    out.Write(0, 32, false);
    layer.GetLetterboxFader().Write(out);
    layer.GetScreenFader().Write(out);
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(layer.Read(in));
    // One element although the list names A twice: an entry that is already linked isn't linked
    // again.
    EXPECT_EQ(FocusOrder(layer), std::vector<gcUIDialogInstance*>{a});
    // The foreign dialog is still in its own layer's ring, neither moved nor dropped.
    EXPECT_EQ(FocusOrder(other), std::vector<gcUIDialogInstance*>{elsewhere});
    // This layer is a local of the test. Its dialogs are closed and its address leaves openedIn
    // before it is destroyed, or the fixture would be left holding a dangling pointer.
    other.CloseAllDialogs(true);
    openedIn.erase(std::find(openedIn.begin(), openedIn.end(), &other));
}

// The counts the save holds counted dialogs that were not saved; what is open after
// the restore decides.
TEST_F(gcUISavedTest, APausingSystemModalDialogNotSavedLeavesTheGameRunning) {
    // The full-screen layer and the modal counter are static and outlive the test, so the counter
    // is compared with its value on entry and not with 0.
    gcUI& full = gcUI::s_fullscreenUI;
    DialogData d = Focusable("Stack");
    d.flags = gcUIDialog::kPausesGame | gcUIDialog::kSystemModal;
    const int modalBefore = gcUI::s_nSystemModalDialogs;
    gcUIDialogInstance* stack = OpenDialog(full, d);
    ASSERT_NE(stack, nullptr);
    // Set after opening, when the dialog has already been counted as pausing and as modal. The
    // capture thus holds a pausing count of 1 with no dialog to account for it.
    stack->SetDialogFlag(gcUIDialogInstance::kNoMemCardReplicate, true);
    ASSERT_TRUE(full.PausesGame());
    ASSERT_EQ(gcUI::s_nSystemModalDialogs, modalBefore + 1);
    const Saved saved = Capture(full);
    ASSERT_TRUE(Restore(full, saved.bytes));
    EXPECT_FALSE(full.PausesGame());
    EXPECT_EQ(full.GetPausingCount(), 0);
    EXPECT_EQ(gcUI::s_nSystemModalDialogs, modalBefore);

    // A saved pausing dialog still pauses after the restore, counted once.
    d.flags = gcUIDialog::kPausesGame;
    ASSERT_NE(OpenDialog(full, d), nullptr);
    ASSERT_EQ(full.GetPausingCount(), 1);
    const Saved pausing = Capture(full);
    ASSERT_TRUE(Restore(full, pausing.bytes));
    // 1 and not 2: the saved count and the dialog made anew must not be added together.
    EXPECT_EQ(full.GetPausingCount(), 1);
}

// Saves one instance, changes the template's default, and reads the save into a second instance,
// so that values from the save, from the template and from before the read can be told apart.
TEST_F(gcUISavedTest, AVariableAtItsDefaultCostsOneBitAndComesBackAsTheTemplatesDefault) {
    const cEnumeration* e = gcGameGlobals::s_pInstance->GetSystemMessages().Get();
    // One float per entry of the enumeration, 0 except entry 3, so that a default other than 0 is
    // covered as well.
    std::vector<float> defaults(static_cast<size_t>(e->GetSize()), 0.0f);
    defaults[3] = 7.0f;
    TemplateData d = Root({});
    d.variableSets.push_back(fixture::FloatSet(Messages(), defaults));
    gcUITemplate* t = ReadTemplate(d);
    ASSERT_NE(t, nullptr);
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    // Gives the size in bits rather than bytes, since the difference looked for is 32 bits on top
    // of flags of a single bit.
    auto bits = [](const gcUITemplateInstance* from) {
        std::vector<uint8_t> bytes(4096, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        from->Write(out);
        return out.GetCurrentOffset();
    };
    const int atDefaults = bits(i);
    ASSERT_TRUE(i->SetVariable(Msg(5), 1.5f));
    EXPECT_EQ(bits(i), atDefaults + 32) << "one changed value: its bit and its 32";
    std::vector<uint8_t> bytes(4096, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    i->Write(out);
    // The template's default changes before the restore.
    const_cast<gcFloatSet*>(t->GetVariableSets().Get(0))->Set(3, 9.0f);
    gcUITemplateInstance* j = Instance(t);
    ASSERT_NE(j, nullptr);
    // Gives entry 3 a value that the read has to replace. The three candidates differ: 7 was the
    // default when saved, -4 is what j holds now, 9 is the current default, and 9 is expected.
    ASSERT_TRUE(j->SetVariable(Msg(3), -4.0f));
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(j->Read(in));
    float v = 0.0f;
    ASSERT_TRUE(j->GetVariable(Msg(5), &v));
    EXPECT_EQ(v, 1.5f);
    ASSERT_TRUE(j->GetVariable(Msg(3), &v));
    EXPECT_EQ(v, 9.0f);
}

// Builds outer, then mid inside outer's holder, then inner inside mid's holder. inner is then
// referred to by the outermost instance plus one widget sub-handle for each level down.
TEST_F(gcUISavedTest, ANestedInstanceThreeLevelsDownIsOneHandleAndTwoSubHandles) {
    WidgetData holder = W(ui_id::kSprite, "holder", 2);
    // Turns the sprite record into the test's own kind, whose live widget can hold a nested
    // instance.
    holder.recordType = kNestSprite;
    // The plain sprite at index 1 is there for the chains further down: it is a real widget, but
    // not one that hosts an instance.
    TemplateData outerData = Root({W(kLogSprite, "plain", 1), holder});
    outerData.instanceSize = 0;
    gcUITemplate* outerT = ReadTemplate(outerData);
    TemplateData midData = Root({holder});
    midData.instanceSize = 0;
    midData.name = "Mid";
    gcUITemplate* midT = ReadTemplate(midData);
    TemplateData innerData = Root({});
    innerData.instanceSize = 0;
    innerData.name = "Inner";
    gcUITemplate* innerT = ReadTemplate(innerData);
    ASSERT_TRUE(outerT && midT && innerT);
    gcUITemplateInstance* outer = Instance(outerT);
    ASSERT_NE(outer, nullptr);
    auto* outerHolder = dcast<gcUITemplateWidgetInstance*>(outer->GetWidget(cSubHandleT<gcUIWidget>(Sub(2))));
    ASSERT_NE(outerHolder, nullptr);
    gcUITemplateInstance* mid = midT->CreateDynamicInstance(cGUID());
    ASSERT_NE(mid, nullptr);
    // The nesting has to be in place before the reference is written, because the path to inner
    // runs through these holders.
    outerHolder->SetNested(mid);
    auto* midHolder = dcast<gcUITemplateWidgetInstance*>(mid->GetWidget(cSubHandleT<gcUIWidget>(Sub(2))));
    ASSERT_NE(midHolder, nullptr);
    gcUITemplateInstance* inner = innerT->CreateDynamicInstance(cGUID());
    ASSERT_NE(inner, nullptr);
    midHolder->SetNested(inner);

    std::vector<uint8_t> bytes(64, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcUITemplateInstance::Write(out, inner);
    // A handle is its key in the short form: a clear flag, then 32 bits.
    EXPECT_EQ(out.GetCurrentOffset(), 1 + 33 + 2 * (1 + 32) + 1);
    std::vector<uint8_t> expect(64, 0);
    cOutStream e(expect.data(), static_cast<int>(expect.size()), false);
    e.Write(true);
    e.Write(false);
    e.Write(cObjectKey(outer).GetValue(), 32, false);
    // Both levels write the same sub-handle, since the holder has index 2 in the outer and in the
    // mid template alike.
    for (int level = 0; level < 2; ++level) {
        e.Write(true);
        e.Write(Sub(2), 32, false);
    }
    e.Write(false);
    EXPECT_EQ(bytes, expect);
    gcUITemplateInstance* got = nullptr;
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(gcUITemplateInstance::Read(in, got));
    EXPECT_EQ(got, inner);

    // A chain through a widget of another kind names nothing; null is one 0 bit.
    struct Case {
        std::vector<uint32_t> subs;
        gcUITemplateInstance* expect;
    };
    // With no step the chain is outer itself, and one step through widget 2 gives mid. Widget 1 of
    // outer is the plain sprite. The last chain gets as far as mid, whose template has no widget
    // at index 1.
    const Case cases[] = {{{}, outer}, {{Sub(2)}, mid}, {{Sub(1)}, nullptr}, {{Sub(2), Sub(1)}, nullptr}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b(64, 0);
        cOutStream o(b.data(), static_cast<int>(b.size()), false);
        o.Write(true);
        o.Write(cHandle(outer));
        for (uint32_t s : c.subs) {
            o.Write(true);
            o.Write(s, 32, false);
        }
        o.Write(false);
        cInStream r(b.data(), static_cast<int>(b.size()));
        // Starts out non-null, so the cases expecting null show that Read really stored it.
        gcUITemplateInstance* x = outer;
        // True even when the chain leads nowhere: the bits were well formed, and the missing
        // target is reported through x alone.
        EXPECT_TRUE(gcUITemplateInstance::Read(r, x));
        EXPECT_EQ(x, c.expect) << c.subs.size();
    }
    std::vector<uint8_t> none(8, 0);
    cOutStream n(none.data(), static_cast<int>(none.size()), false);
    gcUITemplateInstance::Write(n, nullptr);
    EXPECT_EQ(n.GetCurrentOffset(), 1);
}

// Pass 0 by hand: dialogs of a template that names nothing, nested `levels` deep.
TEST_F(gcUISavedTest, SavedDialogsNestTwoHundredDeepAndNoDeeper) {
    // The last depth that is accepted and the first that is refused.
    for (int levels : {200, 201}) {
        std::vector<uint8_t> bytes(8192, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        // Each record sits inside the one before it. From the second on, a set bit announces the
        // child; then come a null template handle and a key of its own.
        for (int i = 0; i < levels; ++i) {
            if (i > 0) out.Write(true);
            out.Write(cHandle());
            out.Write(cObjectKey(0x7E5B0000u + static_cast<unsigned int>(i)));
        }
        // One clear bit per level ends the lists of children, innermost first.
        for (int i = 0; i < levels; ++i) out.Write(false);
        const int end = out.GetCurrentOffset();
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        // Null at both depths, because the template names nothing. Only the stream's state tells
        // the accepted depth from the refused one.
        EXPECT_EQ(gcUIDialogInstance::ReadDynamic(in, &layer, nullptr), nullptr);
        EXPECT_EQ(in.IsUnderflow(), levels > 200) << levels;
        if (levels <= 200) {
            // Even dialogs that can't be made have their children read to the end, so whatever
            // follows in a save stays aligned.
            EXPECT_EQ(in.GetCurrentOffset(), end) << "every child read";
        }
        EXPECT_EQ(layer.GetNumUpdate(), 0);
    }
}

// A template instance whose state carries everything: variables, relationships,
// timers, an animation state, a child and hide parameters; the capture cut short
// anywhere or with any bit flipped is read without going past its end, and a cut
// one fails. The instances' keys come from the internal random stream, so each seed
// damages other bytes (a flipped key may line a signalling NaN up with a float).
TEST_F(gcUISavedTest, ShortAndDamagedCapturesFailOrReadWithinTheirBytes) {
    const cEnumeration* e = gcGameGlobals::s_pInstance->GetSystemMessages().Get();
    DialogData d = Focusable("Rich");
    d.base.variableSets.push_back(fixture::FloatSet(Messages(), std::vector<float>(e->GetSize(), 1.0f)));
    d.base.relationshipSets.push_back(Messages());
    d.base.timerSets.push_back(Messages());
    d.base.timeSinceSets.push_back(Messages());
    // The two templates are read once, ahead of the loop; each seed makes only new instances of
    // them.
    gcUIDialog* rich = ReadDialog(d);
    gcUIDialog* child = ReadDialog(Focusable("Child"));
    ASSERT_TRUE(rich && child);

    for (unsigned int seed = 0; seed < 1000; ++seed) {
        SCOPED_TRACE(seed);
        // Seeded before the dialogs open, so a failing seed reproduces the same keys and with them
        // the same bytes.
        cSetIRandomSeed(seed, 0);
        gcEventParams params;
        gcUIDialogInstance* a = layer.OpenDialog(rich, nullptr, nullptr, params, gcEventStackData());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(layer.OpenDialog(child, a, nullptr, params, gcEventStackData()), nullptr);
        a->SetVariable(Msg(2), 3.0f);
        a->SetTimer(Msg(4), cTimeValue(40));
        a->SetHideParams(gcEventParams(a, nullptr, nullptr), gcEventStackData(1.0f));
        // Starts a fade, so the layer's form holds a fader in motion and not just the values at
        // rest.
        layer.GetScreenFader().Fade(true, true, false, cHandleT<eMaterial>(), 0.1f, cTimeValue(60), nullptr,
                                    cHandle(), gcEventStackData());
        const Saved saved = Capture(layer);
        ASSERT_TRUE(Restore(layer, saved.bytes));
        // Checks the round trip before the damage starts. Keys, clocks and the running fade must
        // all have come back for the bytes to agree. The pointer a is stale by now.
        ASSERT_EQ(Capture(layer).bytes, saved.bytes) << "read back, it writes the same";

        // Each seed cuts and flips at its own offsets; the seeds together cover every bit.
        for (int cut = static_cast<int>(seed % 37); cut < saved.bits; cut += 37) {
            std::vector<uint8_t> part(saved.bytes.begin(), saved.bytes.begin() + cut / 8);
            ASSERT_FALSE(Restore(layer, part)) << cut;
        }
        for (int bit = static_cast<int>(seed % 29); bit < saved.bits; bit += 29) {
            std::vector<uint8_t> flipped = saved.bytes;
            // For bit 45 this is byte 5 with the mask 0x20.
            flipped[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
            // The result is ignored, because a flipped bit may just give another valid value. What
            // counts is that the read ends and the number of dialogs stays within its bound.
            Restore(layer, flipped);
            ASSERT_LE(layer.GetNumUpdate(), gcUI::kMaxSnapshot) << bit;
        }
        // A damaged restore may leave dialogs open, so the layer is emptied before the next seed
        // opens its own.
        layer.CloseAllDialogs(true);
        layer.HandleDrawListCmds();
    }
}

// The whole interface as the game saves it: the dynamic passes over the full-screen
// layer and the six viewport layers, then the full-screen layer's form and the
// cameras', each carrying its viewport layer's.
TEST_F(gcUISavedTest, EachLayerGetsItsOwnDialogsAndFocusBackThroughTheViewports) {
    ASSERT_TRUE(gcViewport::Initialize());
    gcUI& full = gcUI::s_fullscreenUI;
    gcUI& third = gcViewport::Get(2)->GetUI();
    gcUIDialogInstance* inFull = OpenDialog(full, Focusable("Full"));
    gcUIDialogInstance* inThird = OpenDialog(third, Focusable("Third"));
    ASSERT_TRUE(inFull && inThird);
    const unsigned int keyFull = cObjectKey(inFull).GetValue(), keyThird = cObjectKey(inThird).GetValue();
    // One stream holds all the layers in turn. A layer that read too much or too little would put
    // the ones after it out of step.
    std::vector<uint8_t> bytes(1 << 16, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    gcViewport::MemoryCardReplicateDynamic(w, 0);
    gcViewport::MemoryCardReplicateDynamic(w, 1);
    gcViewport::MemCardReplicate(w);
    ASSERT_FALSE(out.IsOverflow());
    // Done after the capture, so the dialog can be back in this layer's ring only if the saved
    // form put it there.
    third.UnfocusDialog(inThird);

    // Limited to the bytes written, unlike the 64 KB buffer behind it, so reading too far shows as
    // an underflow.
    cInStream in(bytes.data(), out.NumBytesWritten());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    gcViewport::MemoryCardReplicateDynamic(r, 0);
    gcViewport::MemoryCardReplicateDynamic(r, 1);
    gcViewport::MemCardReplicate(r);
    EXPECT_FALSE(in.IsUnderflow());
    gcUIDialogInstance* f = ByKey(keyFull);
    gcUIDialogInstance* t = ByKey(keyThird);
    ASSERT_TRUE(f && t);
    EXPECT_EQ(f->GetUI(), &full);
    EXPECT_EQ(t->GetUI(), &third);
    EXPECT_EQ(FocusOrder(full), std::vector<gcUIDialogInstance*>{f});
    EXPECT_EQ(FocusOrder(third), std::vector<gcUIDialogInstance*>{t}) << "its camera's form carried the order";
    gcViewport::CloseAllDialogs(true);
    full.CloseAllDialogs(true);
    // The third viewport's layer goes with the viewports in the next call, so its address has to
    // leave openedIn first. The full-screen layer is static and may stay.
    openedIn.erase(std::find(openedIn.begin(), openedIn.end(), &third));
    gcViewport::UninitializeViewports();
}

}  // namespace
}  // namespace uitest
