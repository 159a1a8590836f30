// The template widget: its data block and initializers, the nested instance's life
// across resets, templates that nest themselves, messages it answers or hands on,
// the passes that reach the nested tree, sizing from the nested root, and
// animations on a nested instance that goes away.
#include <random>

#include "core/cReadBlock.h"
#include "tests/ui/AnimFixture.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUITemplateWidget.h"

namespace uitest {

// A property kind that only has a name.
class tNameProperty : public gcUIProperty {
    // A property must exist on the nested template for an initializer of the same name to survive
    // loading and to be logged, so tests hang these on inner templates purely for their names.
    cDECLARE_TYPE(tNameProperty)
    explicit tNameProperty(cBase* owner) : gcUIProperty(owner) {}
    // Null means this kind names no initializer type of its own; the tests write tLogInitializer
    // blocks into the template data directly instead.
    const cType* GetInitializerType() const override { return nullptr; }
};

// One entry is pushed for each initializer that tLogInitializer::Set lets through. The instance
// pointer is kept for comparison and does not own or extend the life of the instance.
struct AppliedInit {
    const gcUITemplateInstance* instance;
    float value;
};

// An initializer that logs where it was applied and with what; its block is the
// base block and a float.
class tLogInitializer : public gcUIPropertyInitializer {
    cDECLARE_TYPE(tLogInitializer)
    explicit tLogInitializer(cBase* owner) : gcUIPropertyInitializer(owner) {}
    // Reads an outer version 1 block that holds the base class block first and the float after it,
    // the same order that Init() writes.
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        // The version is tested first, so a block of another version never reaches the base
        // reader. On either failure the rest of the block is skipped, which leaves the file after
        // this block instead of in its middle.
        if (block.GetVersion() != 1 || !gcUIPropertyInitializer::Read(file, pool)) {
            block.Skip();
            return false;
        }
        block.Read(m_fValue);
        // A block that ends before the float shows up here as damage, so a short block fails the
        // read even though its version and base part were good.
        return !block.IsDamaged();
    }
    // A source of another type still has its base part copied, but leaves the float as it was.
    void AssignCopy(const cBase* source) override {
        gcUIPropertyInitializer::AssignCopy(source);
        if (const tLogInitializer* o = dcast<const tLogInitializer*>(source)) m_fValue = o->m_fValue;
    }
    // The untyped pointer must point to a float, here and in Get; nothing checks it.
    void Set(const void* value) override { m_fValue = *static_cast<const float*>(value); }
    void Get(void* value) const override { *static_cast<float*>(value) = m_fValue; }
    // Logs instead of changing the instance. A null instance, a template without a property of
    // this name, or no installed log makes it a no-op, so the length of the log counts the
    // applications that found their property.
    void Set(gcUITemplateInstance* instance) const override {
        const gcUITemplate* t = instance ? instance->GetTemplate() : nullptr;
        if (t && t->FindProperty(m_name) && s_pLog) s_pLog->push_back({instance, m_fValue});
    }
    float m_fValue = 0.0f;
    // Borrowed pointer to the running fixture's applied vector. SetUp installs it and TearDown
    // clears it, so it must not be used to reach a log between tests.
    static std::vector<AppliedInit>* s_pLog;
};

// Shared by the type registration and by Init(), so that the blocks written by the tests carry the
// id under which the reader finds tLogInitializer.
constexpr uint32_t kLogInitializer = 0x7E5A0911u;
cDEFINE_TYPE(tNameProperty, gcUIProperty, 0x7E5A0910u, "Test Name Property", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tLogInitializer, gcUIPropertyInitializer, kLogInitializer, "Test Log Initializer", nullptr, nullptr, 4,
             0);
std::vector<AppliedInit>* tLogInitializer::s_pLog = nullptr;

namespace {

class gcUITemplateWidgetTest : public AnimUITest {
protected:
    void SetUp() override {
        AnimUITest::SetUp();
        tLogInitializer::s_pLog = &applied;
        // Three entries give the tests name indices 0 to 2. This comes after the base setup
        // because Enum creates its object through the set.
        names = Enum(3, &namesRef);
    }
    void TearDown() override {
        // Cleared before the base teardown, so an initializer applied while the fixture is being
        // taken apart is not logged.
        tLogInitializer::s_pLog = nullptr;
        AnimUITest::TearDown();
    }
    cEnumeration* Enum(int entries, ObjRef* ref) {
        // Takes its number from the same counter that NextTemplate() looks at, so creating an
        // enumeration changes the record that the next template gets.
        const cGUID guid(kGuid, nextGuid++);
        auto* e = static_cast<cEnumeration*>(set->CreateObject(cEnumeration::Type(), guid, false, 0, false));
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        // The object is built in memory rather than read from a file, so its loaded flag is set by
        // hand.
        e->SetFlags(cObject::kLoaded);
        *ref = {cEnumeration::Type()->GetTypeId(), guid.a, guid.b};
        return e;
    }
    // The index must name one of the three entries made in SetUp.
    gcUIWidget::Message Name(int i) const { return gcUIWidget::Message(names, names->GetEntry(i)->GetHandle()); }
    std::function<void(DataFileWriter&)> Init(int name, float value) const {
        // The reference and the handle are copied into the closure, which runs later, when the
        // template data is written, and so does not depend on the fixture's members at that time.
        const ObjRef ref = namesRef;
        const uint32_t sub = names->GetEntry(name)->GetHandle().GetValue();
        return [=](DataFileWriter& w) {
            w.Object(kLogInitializer).Begin(1);
            w.Begin(1);
            fixture::WriteObjRef(w, ref);
            w.U32(sub);
            w.End();
            w.F32(value).End();
        };
    }
    // The record that will name the next template read.
    ObjRef NextTemplate() const { return {gcUITemplate::Type()->GetTypeId(), kGuid, nextGuid}; }
    // A template with the given properties (by name index).
    gcUITemplate* Inner(const TemplateData& d, std::vector<int> properties = {}) {
        // The properties are added after the read and are not part of the data. An outer template
        // whose initializers name them has to be read after this returns, or those initializers
        // are dropped at load.
        gcUITemplate* t = ReadTemplate(d);
        for (int p : properties) {
            auto* prop = static_cast<tNameProperty*>(tNameProperty::New(&pool, t));
            prop->m_name = Name(p);
            t->EditUIProperties().Add(prop);
        }
        return t;
    }
    static gcUITemplateWidgetInstance* Host(gcUITemplateInstance* i, const char* name = "host") {
        return dcast<gcUITemplateWidgetInstance*>(Find(i, name));
    }
    ObjRef Ref(const gcUITemplate* t) const {
        return {gcUITemplate::Type()->GetTypeId(), t->GetGUID().a, t->GetGUID().b};
    }

    cEnumeration* names = nullptr;
    ObjRef namesRef;
    std::vector<AppliedInit> applied;
};

TEST_F(gcUITemplateWidgetTest, InitializersForMissingPropertiesAreDroppedAndTheRestApplyInOrder) {
    gcUITemplate* inner = Inner(Root({W(ui_id::kSprite, "leaf", 1)}), {0, 2});
    TemplateData outer = Root({fixture::TemplateWidget(W(0, "host", 1), Ref(inner),
                                                       {Init(0, 1.5f), Init(1, 2.5f), Init(2, 3.5f), Init(0, 4.5f)})});
    gcUITemplate* t = ReadTemplate(outer);
    auto* data = dcast<gcUITemplateWidget*>(FindData(t->GetRoot(), "host"));
    ASSERT_NE(data, nullptr);
    // Name 0 appears twice and both survive, since just the missing name is filtered: 1.5, 3.5 and
    // 4.5 stay and 2.5 goes. This is checked on the data because Set would also hide a stray name
    // 1 from the log.
    ASSERT_EQ(data->m_initializers.GetSize(), 3) << "the initializer of name 1 is dropped at load";
    gcUITemplateInstance* i = Instance(t);
    gcUITemplateWidgetInstance* host = Host(i);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->GetNested(), nullptr);
    EXPECT_EQ(host->GetNested()->GetTemplate(), inner);
    EXPECT_EQ(host->GetNested()->GetContainer(), host);
    EXPECT_EQ(host->GetNested()->GetRoot().GetParent(), host) << "the nested tree continues the outer one";
    ASSERT_EQ(applied.size(), 3u);
    const float want[3] = {1.5f, 3.5f, 4.5f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(applied[static_cast<size_t>(k)].instance, host->GetNested());
        EXPECT_EQ(applied[static_cast<size_t>(k)].value, want[k]);
    }
    // The widget has no properties of its own here, so the lookup is answered by the nested
    // template, which has names 0 and 2 but not 1.
    EXPECT_NE(host->FindProperty(Name(2)), nullptr);
    EXPECT_EQ(host->FindProperty(Name(1)), nullptr);
}

TEST_F(gcUITemplateWidgetTest, ATemplateThatDoesNotLoadNestsNothingAndForwardsNothing) {
    // The test depends on 0x7FFF naming no record in the set.
    const ObjRef missing{gcUITemplate::Type()->GetTypeId(), kGuid, 0x7FFF};
    TemplateData outer = Root({fixture::TemplateWidget(W(0, "host", 1), missing, {Init(0, 1.0f)})});
    gcUITemplate* t = ReadTemplate(outer);
    auto* data = dcast<gcUITemplateWidget*>(FindData(t->GetRoot(), "host"));
    ASSERT_NE(data, nullptr);
    // Without a template there is no property for name 0 to match, so even this initializer is
    // dropped.
    EXPECT_EQ(data->m_initializers.GetSize(), 0);
    gcUITemplateInstance* i = Instance(t);
    gcUITemplateWidgetInstance* host = Host(i);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetNested(), nullptr);
    i->UpdateSize();
    EXPECT_TRUE(host->GetBounds().IsEmpty());
    EXPECT_EQ(host->FindProperty(Name(0)), nullptr);
    EXPECT_EQ(host->Send(Msg(20), gcEventParams(host, nullptr, nullptr), gcEventStackData()), 0.0f);
    EXPECT_TRUE(applied.empty());
}

TEST_F(gcUITemplateWidgetTest, ResettingWithTheSameTemplateKeepsTheInstanceAndReappliesTheInitializers) {
    gcUITemplate* inner = Inner(Root({W(ui_id::kSprite, "leaf", 1)}), {0});
    gcUITemplate* other = Inner(Root({W(ui_id::kSprite, "leaf", 1)}), {0});
    gcUITemplate* t = ReadTemplate(Root({fixture::TemplateWidget(W(0, "host", 1), Ref(inner), {Init(0, 7.0f)})}));
    gcUITemplateInstance* i = Instance(t);
    gcUITemplateWidgetInstance* host = Host(i);
    gcUITemplateInstance* nested = host->GetNested();
    ASSERT_NE(nested, nullptr);
    gcUIWidgetInstance* leaf = Find(nested, "leaf");
    host->Reset(&instances, true);
    EXPECT_EQ(host->GetNested(), nested);
    EXPECT_EQ(Find(nested, "leaf"), leaf) << "the nested tree is kept";
    // One application came from creating the instance and one from the reset, with a single
    // initializer each time.
    EXPECT_EQ(applied.size(), 2u);
    // Another template replaces the instance; the data going away deletes it.
    auto* data = dcast<gcUITemplateWidget*>(host->GetData());
    // From the next reset on, nested and leaf belong to the replaced instance, so the later checks
    // ask the host again instead of using them.
    data->m_template = cHandleT<gcUITemplate>(other);
    host->Reset(&instances, true);
    ASSERT_NE(host->GetNested(), nullptr);
    EXPECT_EQ(host->GetNested()->GetTemplate(), other);
    host->SetData(nullptr);
    host->Reset(&instances, true);
    EXPECT_EQ(host->GetNested(), nullptr);
}

TEST_F(gcUITemplateWidgetTest, TemplatesThatNestThemselvesStopAtTheRepeat) {
    // Directly: the template's widget names the template itself.
    const ObjRef self = NextTemplate();
    gcUITemplate* t = ReadTemplate(Root({fixture::TemplateWidget(W(0, "host", 1), self)}));
    ASSERT_EQ(Ref(t).b, self.b);
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(Host(i), nullptr);
    EXPECT_EQ(Host(i)->GetNested(), nullptr) << "the template loads one level";
    // Through another: A holds B, B holds A (A learns of B once B is there).
    const ObjRef none{gcUITemplate::Type()->GetTypeId(), kGuid, 0x7FFF};
    // A cannot name B yet, so it is read with a reference that does not resolve and its data is
    // patched once B exists.
    gcUITemplate* ta = ReadTemplate(Root({fixture::TemplateWidget(W(0, "host", 1), none)}));
    gcUITemplate* tb = ReadTemplate(Root({fixture::TemplateWidget(W(0, "host", 1), Ref(ta))}));
    dcast<gcUITemplateWidget*>(FindData(ta->GetRoot(), "host"))->m_template = cHandleT<gcUITemplate>(tb);
    i = Instance(ta);
    gcUITemplateInstance* nested = Host(i)->GetNested();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetTemplate(), tb);
    ASSERT_NE(Host(nested), nullptr);
    EXPECT_EQ(Host(nested)->GetNested(), nullptr) << "A inside B inside A is the repeat";
}

TEST_F(gcUITemplateWidgetTest, MessagesTheWidgetAnswersNeverReachTheNestedInstance) {
    TemplateData innerData = Root({});
    // Each handler raises its own counter, so the counts tell which side ran: 0 and 1 for the
    // nested template, 2 for the widget. The return values 1 and 5 also tell the answers apart.
    innerData.handlers = {fixture::UIHandler(Messages(), MsgSub(20), {CountNode(0), fixture::Return(fixture::Num(1))}),
                          fixture::UIHandler(Messages(), MsgSub(21), {CountNode(1), fixture::Return(fixture::Num(5))})};
    gcUITemplate* inner = Inner(innerData);
    WidgetData host = W(0, "host", 1);
    host.handlers = {fixture::UIHandler(Messages(), MsgSub(20), {CountNode(2), fixture::Return(fixture::Num(1))})};
    gcUITemplateInstance* i = Instance(ReadTemplate(Root({fixture::TemplateWidget(host, Ref(inner))})));
    gcUITemplateWidgetInstance* w = Host(i);
    const gcEventParams params(w, nullptr, nullptr);
    EXPECT_NE(w->Send(Msg(20), params, gcEventStackData()), 0.0f);
    EXPECT_EQ(tUICount::s_counts[2], 1);
    EXPECT_EQ(tUICount::s_counts[0], 0) << "answered by the widget";
    // The widget has no handler for message 21, so it is handed on and the nested return value
    // comes back unchanged.
    EXPECT_EQ(w->Send(Msg(21), params, gcEventStackData()), 5.0f) << "the nested instance's answer";
    EXPECT_EQ(tUICount::s_counts[1], 1);
}

TEST_F(gcUITemplateWidgetTest, ConfirmInsideTheNestedTreeReachesTheTemplateWidget) {
    TemplateData innerData = Root({W(kLogSprite, "leaf", 1)});
    innerData.root.flags = 3 | 0x10;
    gcUITemplate* inner = Inner(innerData);
    WidgetData host = W(0, "host", 1);
    host.flags = 3 | 0x10;
    host.handlers = {fixture::UIHandler(Messages(), MsgSub(20), {CountNode(3), fixture::Return(fixture::Num(1))})};
    gcUITemplateInstance* i = Instance(ReadTemplate(Root({fixture::TemplateWidget(host, Ref(inner))})));
    gcUIWidgetInstance* leaf = Find(Host(i)->GetNested(), "leaf");
    ASSERT_NE(leaf, nullptr);
    // Neither the leaf nor the nested root has a handler here, so the confirm climbs from the leaf
    // through the nested root to its parent, the template widget, whose handler counts and
    // answers.
    EXPECT_TRUE(leaf->Confirm(gcEventStackData(), 0));
    EXPECT_EQ(tUICount::s_counts[3], 1);
}

TEST_F(gcUITemplateWidgetTest, TheNestedRootSizesTheWidget) {
    WidgetData leaf = W(ui_id::kSprite, "leaf", 1);
    leaf.size = {40, 20};
    leaf.position = {10, 0, 5};
    gcUITemplate* inner = Inner(Root({leaf}));
    WidgetData own = W(ui_id::kSprite, "own", 2);
    own.size = {200, 200};
    WidgetData host = W(0, "host", 1, {own});
    // An offset that must not show in the bounds: they are in the widget's own space, so the
    // minimum x stays -10 and does not become 40.
    host.position = {50, 0, 0};
    gcUITemplateInstance* i = Instance(ReadTemplate(Root({fixture::TemplateWidget(host, Ref(inner))})));
    i->UpdateSize();
    const mBox& b = Host(i)->GetBounds();
    // The leaf spans x -10 to 30 and z -5 to 15 around the nested root's origin;
    // the widget's own 200 x 200 child does not count.
    EXPECT_EQ(b.min, mVec3(-10, 0, -5));
    EXPECT_EQ(b.max, mVec3(30, 0, 15));
    // Growing the leaf reaches the widget through the nested root.
    Find(Host(i)->GetNested(), "leaf")->SetLocalSize(mVec2(60, 20));
    i->UpdateSize();
    // The leaf is still centred on x 10, so a width of 60 reaches 10 + 30 = 40, while z keeps its
    // 15.
    EXPECT_EQ(Host(i)->GetBounds().max, mVec3(40, 0, 15));
}

TEST_F(gcUITemplateWidgetTest, TheNestedInstanceRunsItsOwnAppearancePass) {
    TemplateData innerData = Root({});
    innerData.handlers = {fixture::UIHandler(Messages(), MsgSub(26), {CountNode(4)})};
    gcUITemplate* inner = Inner(innerData);
    gcUITemplate* t = ReadTemplate(Root({fixture::TemplateWidget(W(0, "host", 1), Ref(inner))}));
    auto* data = dcast<gcUITemplateWidget*>(FindData(t->GetRoot(), "host"));
    // The host has no handler itself; the one for message 26 sits on the nested template and must
    // be counted, or the outer pass could pass the widget by.
    EXPECT_TRUE(data->HasUpdateAppearance()) << "counted from the nested template";
    EXPECT_FALSE(data->HasUpdateFocused());
    gcUITemplateInstance* i = Instance(t);
    i->UpdateAppearance(cTimeValue(10), true, gcEventStackData());
    EXPECT_EQ(tUICount::s_counts[4], 1) << "message 26 reached the nested template once";
}

TEST_F(gcUITemplateWidgetTest, AnimationsOnANestedInstanceGoWithIt) {
    gcUITemplate* inner = Inner(Root({W(ui_id::kSprite, "leaf", 1)}));
    gcUITemplate* other = Inner(Root({}));
    gcUIDialogInstance* dialog = Open(layer, Root({fixture::TemplateWidget(W(0, "host", 1), Ref(inner))}));
    ASSERT_NE(dialog, nullptr);
    gcUITemplateWidgetInstance* host = Host(dialog);
    ASSERT_NE(host->GetNested(), nullptr);
    UIAnimationData d;
    UIAnimTrackData track;
    track.keys = {0, 1000};
    track.values = {1, 1};
    d.nodes = {UIAnimNodeData{fixture::ui_id::kRootHandle, {track}}};
    gcUIAnimation* anim = Anim(d);
    dialog->PlayAnimation(cHandleT<gcUIAnimation>(anim), host->GetNested(), 2, 0, 1.0f, false, false);
    ASSERT_TRUE(dialog->GetAnimationHandler().IsPlaying(host->GetNested(), 2));
    // Compared as a difference, since the dialog may have states of its own besides the one just
    // started.
    const int before = dialog->GetAnimationHandler().GetNumStates();
    dcast<gcUITemplateWidget*>(host->GetData())->m_template = cHandleT<gcUITemplate>(other);
    host->Reset(&instances, true);
    EXPECT_EQ(dialog->GetAnimationHandler().GetNumStates(), before - 1) << "the old instance's state is gone";
    // Runs the handler once more after the swap; a state left behind would make it touch the
    // instance that is gone.
    dialog->GetAnimationHandler().Update(cTimeValue(20));
}

TEST_F(gcUITemplateWidgetTest, TruncatedAndFlippedBlocksFailWithoutHarm) {
    gcUITemplate* inner = Inner(Root({W(ui_id::kSprite, "leaf", 1)}), {0});
    const std::vector<uint8_t> bytes =
        TemplateBytes(Root({fixture::TemplateWidget(W(0, "host", 1), Ref(inner), {Init(0, 1.0f), Init(0, 2.0f)})}));
    // Cuts at every fifth byte starting from 1. Cuts that would remove four bytes or fewer are not
    // tried.
    for (size_t cut = 1; cut < bytes.size() - 4; cut += 5) {
        bool ok = true;
        ReadTemplate(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    // The fixed seed repeats the same 200 single-bit flips on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(118);
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> b = bytes;
        b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        // A flipped bit may hit a plain value and still give a readable template, so no result is
        // expected. Whatever loads is instanced and sized, and the test passes if that gets
        // through.
        gcUITemplate* t = ReadTemplate(b);
        if (gcUITemplateInstance* i = t ? Instance(t) : nullptr) i->UpdateSize();
    }
}


TEST_F(gcUITemplateWidgetTest, TheNestedInstancesStateRidesInTheWidgetsStreamForm) {
    gcUITemplate* inner = Inner(Root({W(ui_id::kSprite, "leaf", 1)}));
    gcUITemplateInstance* i = Instance(ReadTemplate(Root({fixture::TemplateWidget(W(0, "host", 1), Ref(inner))})));
    gcUITemplateWidgetInstance* host = Host(i);
    ASSERT_TRUE(host && host->GetNested());
    gcUIWidgetInstance* leaf = Find(host->GetNested(), "leaf");
    ASSERT_NE(leaf, nullptr);
    leaf->m_fOpacity = 0.25f;
    std::vector<uint8_t> bytes(4096);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    host->Write(out);
    ASSERT_FALSE(out.IsOverflow());
    const int written = out.NumBytesWritten();

    // Moves the leaf away from the written value, so that finding 0.25 afterwards can come from
    // nothing but the read.
    leaf->m_fOpacity = 0.75f;
    cInStream in(bytes.data(), written);
    ASSERT_TRUE(host->Read(in));
    EXPECT_FLOAT_EQ(leaf->m_fOpacity, 0.25f) << "the nested leaf came back";

    // Cut inside the nested form: the widget's read fails.
    cOutStream bare(bytes.data(), static_cast<int>(bytes.size()), false);
    gcUITemplateInstance* nested = host->GetNested();
    nested->Write(bare);
    ASSERT_GT(bare.NumBytesWritten(), 1);
    cInStream cut(bytes.data(), written - 1);
    EXPECT_FALSE(host->Read(cut));
}

}  // namespace
}  // namespace uitest
