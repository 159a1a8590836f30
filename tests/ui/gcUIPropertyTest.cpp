// Interface properties, their initializers and the generic subscriber: an inner
// template publishing widget, variable and relationship properties, embedded in an
// outer template's widget and reached through pass-through properties and the two
// script adapters. Names, handlers and sets use the system-message enumeration.
#include <cstring>
#include <string>

#include "script/gcStringNodes.h"
#include "tests/ui/TextFixture.h"
#include "tools/lib/NamedSetWriter.h"
#include "tools/lib/UIPropertyWriter.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUIPropertyInitializer.h"
#include "ui/gcUIRelationship.h"

namespace uitest {

// A group kind whose live widget embeds a template instance.
class tHostGroup : public gcUIGroup {
    // Needed so that the type can be created by id when a template is read. The class differs from
    // gcUIGroup only in the live widget type that GetInstanceType names.
    cDECLARE_TYPE(tHostGroup)
    explicit tHostGroup(cBase* owner) : gcUIGroup(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadGroupBlock(file, pool); }
    void AssignCopy(const cBase* source) override { gcUIGroup::AssignCopy(source); }
    // This decides what Instance builds for the host. Nest casts the found widget to
    // gcUITemplateWidgetInstance and calls SetNested on it, so another type here would leave host
    // null and fail its expectation.
    const cType* GetInstanceType() const override { return gcUITemplateWidgetInstance::Type(); }
};
// The id links both sides of the host record: Outer writes it as the widget's recordType, and
// cDEFINE_TYPE below registers tHostGroup under it, so that the reader creates this class instead
// of a plain group.
constexpr uint32_t kHostGroup = 0x7E5A0690u;
cDEFINE_TYPE(tHostGroup, gcUIGroup, kHostGroup, "Test Host Group", nullptr, nullptr, 4, 0);

namespace {

using fixture::EntryRef;
using fixture::Node;

// Works on two levels. Inner and Outer describe templates that are written, read back and
// instanced, with Nest joining them. Read builds single records such as initializers and script
// adapters outside a template, and the fixture owns those until TearDown.
class gcUIPropertyTest : public TextUITest {
protected:
    // The entry as a record stores it, the message table plus a sub-handle. Msg(k) names the same
    // entry at run time, so a property written under M(40) is found with FindProperty(Msg(40)).
    static EntryRef M(int k) { return {Messages(), MsgSub(k)}; }
    // Builds a handler that bumps tUICount::s_counts[counter] when the message arrives. The tests
    // read that array to learn who was told, so the counter numbers in Inner and Outer have to
    // match the ones they check.
    static Node Count(int message, int counter) {
        return fixture::UIHandler(Messages(), MsgSub(message), {CountNode(counter)});
    }

    // Label (text box, 1) and picture (sprite, 2); variable 5 defaults to 2.5;
    // relationship set of the messages. Properties: 40 the picture's opacity, 41 the
    // label's text, 42 text of the picture, 43 variable 5, 44 relationship 1, 45 the
    // text of the caption, which has no buffer of its own and keeps string references.
    TemplateData Inner() {
        TemplateData d = Root({Text(ui_id::kTextBox, "label", 1, {}, 32), W(ui_id::kSprite, "pic", 2),
                               Text(ui_id::kTextBox, "caption", 4, {}, 0)});
        d.instanceSize = 0;
        d.flags = 1;
        // Values go by message index, so the sixth one, index 5, is the default behind M(5), and
        // property 43 reads 2.5 before any write.
        d.variableSets.push_back(fixture::FloatSet(Messages(), {0, 0, 0, 0, 0, 2.5f}));
        d.relationshipSets.push_back(Messages());
        // A widget property takes its own name, the key type of the value it reaches, and the
        // widget. Key 14 reaches the opacity and 16 the text, so 42 deliberately asks a sprite for
        // text and must fail.
        d.properties = {fixture::PropWidget(M(40), 14, Sub(2)), fixture::PropWidget(M(41), 16, Sub(1)),
                        fixture::PropWidget(M(42), 16, Sub(2)), fixture::PropVariable(M(43), M(5)),
                        fixture::PropRelationship(M(44), M(1)), fixture::PropWidget(M(45), 16, Sub(4))};
        // Variable 5 and the property that wraps it, 43, have separate counters (4 and 3), so a
        // test can tell under which of the two names a change was announced.
        d.handlers = {Count(40, 0), Count(41, 1), Count(43, 3), Count(5, 4), Count(44, 5)};
        return d;
    }
    // The host (3) hears what its embedded instance tells; the outer template's
    // properties: 46 the inner opacity, 47 the inner text, 48 an inner name that
    // does not exist.
    TemplateData Outer() {
        WidgetData host = W(ui_id::kGroup, "host", 3);
        host.recordType = kHostGroup;
        // The host shares counters 0 and 1 with the inner template's handlers for the same
        // messages. One change heard by both the host and the embedded instance therefore counts
        // 2.
        host.handlers = {Count(40, 0), Count(41, 1)};
        TemplateData d = Root({host});
        d.instanceSize = 0;
        // A pass-through names itself, the value kind (0 number, 2 text), the key type, the
        // property inside, and the widget whose embedded instance is asked. Property 46 thus goes
        // to widget 3 and on to 40 there, while 48 asks for 49, which Inner does not publish.
        d.properties = {fixture::PropPassThrough(M(46), 0, 0, M(40), Sub(3)),
                        fixture::PropPassThrough(M(47), 2, 16, M(41), Sub(3)),
                        fixture::PropPassThrough(M(48), 0, 0, M(49), Sub(3))};
        d.handlers = {Count(46, 6), Count(47, 7)};
        return d;
    }
    // The outer instance with an instance of the inner template in its host.
    gcUITemplateInstance* Nest(gcUITemplate** innerTemplate = nullptr) {
        // The two templates are read separately and meet only at run time. The outer instance is
        // built first because its host widget must exist before there is anything to embed into.
        gcUITemplate* it = ReadTemplate(Inner());
        gcUITemplateInstance* outer = Instance(ReadTemplate(Outer()));
        EXPECT_TRUE(it && outer);
        host = dcast<gcUITemplateWidgetInstance*>(Find(outer, "host"));
        EXPECT_NE(host, nullptr);
        nested = static_cast<gcUITemplateInstance*>(gcUITemplateInstance::New(&instances, nullptr));
        // The instance is spawned from its template before the host receives it, so that its
        // widgets, variables and properties are in place when the outer properties start passing
        // through.
        nested->OnSpawned(it, &instances);
        host->SetNested(nested);
        if (innerTemplate) *innerTemplate = it;
        return outer;
    }

    // An owned record read from a file holding it in one outer block.
    cBase* ReadRecord(const std::vector<uint8_t>& bytes, const cType* type, bool* ok) {
        // A new name for each record keeps a read from opening the bytes of an earlier one, which
        // matters in the damage test, where hundreds of variants follow each other.
        const std::string name = "record" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        // Cleared before the file is opened, so the early return below also reports failure to the
        // caller.
        if (ok) *ok = false;
        // A file cut inside its frame does not open.
        if (!file.Open(name.c_str())) return nullptr;
        cBase* object = nullptr;
        bool result = false;
        {
            // The record's own id picks the class and the type argument limits what is accepted.
            // Read runs only on an object that was really created, and Skip runs in either case,
            // so a record that stopped early still leaves the block at its end. The scope closes
            // the block before the file is closed.
            cReadBlock outer(file, 1);
            if (outer.CreateBase(&pool, nullptr, object, type) && object) result = object->Read(file, &pool);
            outer.Skip();
        }
        file.Close(true);
        if (ok) *ok = result;
        // The object is returned even when its Read failed, so that tests can inspect what a
        // refused record leaves behind. It may be null, and the caller has to delete it.
        return object;
    }
    static std::vector<uint8_t> RecordBytes(const Node& node) {
        // Block 1 here is the frame that ReadRecord opens with cReadBlock(file, 1); the two
        // numbers must agree.
        DataFileWriter w;
        w.Begin(1);
        node(w);
        w.End();
        return w.Finish();
    }
    template <typename T>
    T* Read(const Node& node, bool* ok = nullptr) {
        // The object goes into owned before the cast, so it is freed even if it is not a T and the
        // caller gets null. With a base such as gcUIProperty as T, the result may be any concrete
        // kind derived from it.
        cBase* b = ReadRecord(RecordBytes(node), T::Type(), ok);
        owned.emplace_back(b);
        return dcast<T*>(b);
    }

    void TearDown() override {
        // The records were created with the fixture's pool and may refer to its tables and
        // sprites, so they go before the base class takes those down.
        owned.clear();
        TextUITest::TearDown();
    }

    struct Deleter {
        void operator()(cBase* b) const { delete b; }
    };
    std::vector<std::unique_ptr<cBase, Deleter>> owned;
    // Both are set by Nest and stay null in tests that do not call it. After SetNested(nullptr)
    // the nested pointer must no longer be used.
    gcUITemplateWidgetInstance* host = nullptr;
    gcUITemplateInstance* nested = nullptr;
};

TEST_F(gcUIPropertyTest, TheSevenClassesRegisterUnderTheirIdsAndParents) {
    const struct {
        uint32_t id;
        const cType* type;
        const char* name;
        const cType* parent;
    } kinds[] = {
        {4031785921u, gcUIProperty::Type(), "UI Property", cBase::Type()},
        {2762228238u, gcUIPropertyWidget::Type(), "UI Property Widget", gcUIProperty::Type()},
        {2762228239u, gcUIPropertyPassThrough::Type(), "UI Property Pass-Through", gcUIProperty::Type()},
        {4225795729u, gcUIPropertyVariable::Type(), "UI Property Variable", gcUIProperty::Type()},
        {2889147609u, gcUIPropertyRelationship::Type(), "UI Property Relationship", gcUIProperty::Type()},
        {600657255u, gcUIPropertyString::Type(), "UI Property String", gcStringLValue::Type()},
        {1439960444u, gcUIPropertyObjectRelationship::Type(), "UIProperty Relationship", gcObjectRelationship::Type()},
        {1420783701u, gcUIPropertyInitializer::Type(), "UI Property Initializer", cBase::Type()},
        {2907220148u, gcUIPropertyInitializerFloat::Type(), "UI Property Float Initializer",
         gcUIPropertyInitializer::Type()},
        {1110233169u, gcUIPropertyInitializerHandle::Type(), "UI Property Object Initializer",
         gcUIPropertyInitializer::Type()},
        {100469770u, gcUIPropertyInitializerString::Type(), "UI Property Text Initializer",
         gcUIPropertyInitializer::Type()},
        {515, gcGenericSubscriber::Type(), "Generic Subscriber", cListSubscriber::Type()},
    };
    // Looking a type up by id must give the very same type object, so pointers are compared. The
    // ids and parents are what records depend on: the id selects the class, and the parent decides
    // where it is accepted.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(cType::GetTypeFromId(k.id), k.type);
        EXPECT_STREQ(k.type->GetFriendlyName(), k.name);
        EXPECT_EQ(k.type->GetParent(), k.parent);
    }
    EXPECT_TRUE(gcUIProperty::Type()->IsAbstract());
    EXPECT_TRUE(gcUIPropertyInitializer::Type()->IsAbstract());
}

TEST_F(gcUIPropertyTest, AWidgetPropertyWritesItsWidgetAndTellsOnlyChanges) {
    gcUITemplate* t = ReadTemplate(Inner());
    gcUITemplateInstance* i = Instance(t);
    ASSERT_TRUE(t && i);
    const gcUIProperty* opacity = t->FindProperty(Msg(40));
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(t->FindProperty(Msg(39)), nullptr);
    // A setter's result says whether the value changed, and its last argument whether a change is
    // announced. Writing 1.0 over 1.0 gives false and no message, 0.25 gives true and one message,
    // and a silent 0.5 gives true with the counter still at 1.
    EXPECT_FLOAT_EQ(opacity->GetFloat(i), 1.0f);
    EXPECT_FALSE(opacity->SetFloat(i, 1.0f, true)) << "the opacity it already has";
    EXPECT_EQ(tUICount::s_counts[0], 0);
    EXPECT_TRUE(opacity->SetFloat(i, 0.25f, true));
    EXPECT_EQ(tUICount::s_counts[0], 1) << "one message under the property's name";
    EXPECT_FLOAT_EQ(Find(i, "pic")->m_fOpacity, 0.25f);
    EXPECT_TRUE(opacity->SetFloat(i, 0.5f, false));
    EXPECT_EQ(tUICount::s_counts[0], 1) << "not asked to tell";
    EXPECT_FLOAT_EQ(opacity->GetFloat(i), 0.5f);

    const gcUIProperty* text = t->FindProperty(Msg(41));
    EXPECT_TRUE(text->SetString(i, L"Hello", true));
    EXPECT_EQ(tUICount::s_counts[1], 1);
    EXPECT_FALSE(text->SetString(i, L"Hello", true));
    EXPECT_EQ(tUICount::s_counts[1], 1);
    wchar_t out[16] = L"xx";
    EXPECT_TRUE(text->GetString(i, out, 16));
    EXPECT_STREQ(out, L"Hello");

    // Text on a sprite: no text box there.
    const gcUIProperty* wrong = t->FindProperty(Msg(42));
    // The marker text makes the write visible. A failed read with room in the buffer ends it at
    // once and leaves an empty string, whereas a size of 0 leaves no room even for the terminator,
    // so the marker survives.
    wcscpy(out, L"keep");
    EXPECT_FALSE(wrong->GetString(i, out, 16));
    EXPECT_STREQ(out, L"");
    wcscpy(out, L"keep");
    EXPECT_FALSE(wrong->GetString(i, out, 0));
    EXPECT_STREQ(out, L"keep") << "a size of 0 writes nothing";
    EXPECT_FALSE(wrong->SetString(i, L"no", true));
    // The reference starts out pointing at a real string, so finding it empty afterwards proves
    // that the failed read cleared it.
    gcStringHandle ref(Table({u"first"}, nullptr), cSubHandleT<gcString>(Sub(0)));
    EXPECT_FALSE(wrong->GetString(i, &ref));
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(tUICount::s_counts[2], 0);
}

TEST_F(gcUIPropertyTest, VariableAndRelationshipPropertiesTellUnderThePropertysName) {
    gcUITemplate* t = ReadTemplate(Inner());
    gcUITemplateInstance* i = Instance(t);
    ASSERT_TRUE(t && i);
    const gcUIProperty* variable = t->FindProperty(Msg(43));
    EXPECT_FLOAT_EQ(variable->GetFloat(i), 2.5f);
    EXPECT_FALSE(variable->SetFloat(i, 2.5f, true));
    // The value is checked twice, through the property and directly as variable 5, because the
    // property keeps no value of its own: it writes the instance's variable and only replaces the
    // name in the message.
    EXPECT_TRUE(variable->SetFloat(i, 7.0f, true));
    float v = 0.0f;
    EXPECT_TRUE(i->GetVariable(Msg(5), &v));
    EXPECT_FLOAT_EQ(v, 7.0f);
    EXPECT_EQ(tUICount::s_counts[3], 1) << "named by the property";
    EXPECT_EQ(tUICount::s_counts[4], 0) << "not by the variable";

    eSpriteSimple* sprite = Sprite(1, 1);
    const gcUIProperty* related = t->FindProperty(Msg(44));
    EXPECT_TRUE(related->GetHandle(i).IsNull());
    EXPECT_TRUE(related->SetHandle(i, cHandle(sprite), true));
    EXPECT_FALSE(related->SetHandle(i, cHandle(sprite), true));
    EXPECT_EQ(tUICount::s_counts[5], 1);
    EXPECT_EQ(related->GetHandle(i).Get(), sprite);
    // Asked for by relationship 1 and not by property 44, which shows that both names reach the
    // same stored object.
    EXPECT_EQ(i->GetRelationship(Msg(1), true), sprite);

    // An instance of a template without those sets: neutral answers.
    gcUITemplateInstance* other = Instance(ReadTemplate(Outer()));
    // A property belongs to a template but takes the instance as an argument, so it can be handed
    // an instance that has no matching storage. Reads then give 0 or null, and writes return
    // false.
    EXPECT_FLOAT_EQ(variable->GetFloat(other), 0.0f);
    EXPECT_FALSE(variable->SetFloat(other, 3.0f, true));
    EXPECT_FALSE(related->SetHandle(other, cHandle(sprite), true));
    EXPECT_TRUE(related->GetHandle(other).IsNull());
}

TEST_F(gcUIPropertyTest, PassThroughNumbersTellBothInstancesAndTextsOnlyTheInner) {
    gcUITemplateInstance* outer = Nest();
    ASSERT_TRUE(outer && host);
    const gcUITemplate* t = outer->GetTemplate();
    const gcUIProperty* number = t->FindProperty(Msg(46));
    const gcUIProperty* text = t->FindProperty(Msg(47));
    EXPECT_FLOAT_EQ(number->GetFloat(outer), 1.0f);
    // The write runs from the outer property to the host, into its embedded instance, and through
    // property 40 to the picture. Message 40 is announced inside and message 46 in the outer
    // instance, hence the separate counters 0 and 6.
    EXPECT_TRUE(number->SetFloat(outer, 0.25f, true));
    // The embedded instance tells its host; the host's handlers answer 0.0, so the
    // message goes on to the embedded instance's own handler.
    EXPECT_EQ(tUICount::s_counts[0], 2) << "the host, then inside";
    EXPECT_EQ(tUICount::s_counts[6], 1) << "and the owner heard its own property";
    EXPECT_FLOAT_EQ(number->GetFloat(outer), 0.25f);
    // The inner property reports no change, and the outer one passes that on: it returns false and
    // does not announce 46 again.
    EXPECT_FALSE(number->SetFloat(outer, 0.25f, true));
    EXPECT_EQ(tUICount::s_counts[6], 1);

    EXPECT_TRUE(text->SetString(outer, L"Hi", true));
    EXPECT_EQ(tUICount::s_counts[1], 2) << "the host, then inside";
    EXPECT_EQ(tUICount::s_counts[7], 0) << "texts are told inside only";
    wchar_t out[8] = L"";
    EXPECT_TRUE(text->GetString(outer, out, 8));
    EXPECT_STREQ(out, L"Hi");

    // A name the embedded template lacks, and then no embedded template at all: the
    // caller's text stays as it was.
    for (int round = 0; round < 2; ++round) {
        // Round 0 breaks only the name, so the number property still reads 0.25 through the
        // embedded instance. Round 1 removes that instance, so the number falls back to 0. Unlike
        // the widget property on a sprite, a pass-through that finds no target does not touch the
        // buffer.
        SCOPED_TRACE(round);
        const gcUIProperty* p = round == 0 ? t->FindProperty(Msg(48)) : text;
        if (round == 1) host->SetNested(nullptr);
        wcscpy(out, L"keep");
        EXPECT_FALSE(p->GetString(outer, out, 8));
        EXPECT_STREQ(out, L"keep");
        EXPECT_FLOAT_EQ(number->GetFloat(outer), round == 0 ? 0.25f : 0.0f);
        EXPECT_FALSE(p->SetFloat(outer, 0.75f, true));
        EXPECT_FALSE(p->SetString(outer, L"x", true));
    }
}

TEST_F(gcUIPropertyTest, InitializerKindsFollowTheKeyTypesAndValueKinds) {
    // For a widget property the key type decides: 14 gives a float, 18 and 29 a handle, 16 a text,
    // 33 nothing. For a pass-through the value kind comes first, and the key type matters in the
    // text kind, where 16 gives a text and 17 a handle. A null type means that no initializer
    // fits.
    const struct {
        Node property;
        const cType* expect;
    } cases[] = {
        {fixture::PropWidget(M(1), 14, Sub(2)), gcUIPropertyInitializerFloat::Type()},
        {fixture::PropWidget(M(1), 18, Sub(2)), gcUIPropertyInitializerHandle::Type()},
        {fixture::PropWidget(M(1), 29, Sub(2)), gcUIPropertyInitializerHandle::Type()},
        {fixture::PropWidget(M(1), 16, Sub(1)), gcUIPropertyInitializerString::Type()},
        {fixture::PropWidget(M(1), 33, Sub(1)), nullptr},
        {fixture::PropPassThrough(M(1), 0, 16, M(2), Sub(3)), gcUIPropertyInitializerFloat::Type()},
        {fixture::PropPassThrough(M(1), 1, 16, M(2), Sub(3)), gcUIPropertyInitializerHandle::Type()},
        {fixture::PropPassThrough(M(1), 2, 16, M(2), Sub(3)), gcUIPropertyInitializerString::Type()},
        {fixture::PropPassThrough(M(1), 2, 17, M(2), Sub(3)), gcUIPropertyInitializerHandle::Type()},
        {fixture::PropPassThrough(M(1), 3, 0, M(2), Sub(3)), nullptr},
        {fixture::PropVariable(M(1), M(5)), gcUIPropertyInitializerFloat::Type()},
        {fixture::PropRelationship(M(1), M(5)), gcUIPropertyInitializerHandle::Type()},
    };
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        SCOPED_TRACE(k);
        bool ok = false;
        const gcUIProperty* p = Read<gcUIProperty>(cases[k].property, &ok);
        ASSERT_TRUE(ok && p);
        EXPECT_EQ(p->GetInitializerType(), cases[k].expect);
        EXPECT_EQ(p->GetPropertyTypeId(), -1);
        EXPECT_EQ(p->GetPropertyParams(), 0);
    }
}

TEST_F(gcUIPropertyTest, InitializersSetTheirPropertyWithoutTelling) {
    gcUITemplate* t = ReadTemplate(Inner());
    gcUITemplateInstance* i = Instance(t);
    ASSERT_TRUE(t && i);
    ObjRef tableRef, spriteRef;
    gcStringTable* table = Table({u"zero", u"one"}, &tableRef);
    eSpriteSimple* sprite = Sprite(2, 2, &spriteRef);
    auto* number = Read<gcUIPropertyInitializer>(fixture::InitFloat(M(43), 9.0f));
    auto* object = Read<gcUIPropertyInitializer>(fixture::InitHandle(M(44), spriteRef));
    auto* text = Read<gcUIPropertyInitializer>(fixture::InitString(M(41), {tableRef, Sub(1)}));
    // Inner publishes nothing under 39, so this one checks that Set passes over an unknown name
    // without disturbing the others.
    auto* unknown = Read<gcUIPropertyInitializer>(fixture::InitFloat(M(39), 4.0f));
    ASSERT_TRUE(number && object && text && unknown);
    for (const gcUIPropertyInitializer* init : {number, object, text, unknown}) init->Set(i);
    float v = 0.0f;
    EXPECT_TRUE(i->GetVariable(Msg(5), &v));
    EXPECT_FLOAT_EQ(v, 9.0f);
    EXPECT_EQ(i->GetRelationship(Msg(1), true), sprite);
    wchar_t out[8] = L"";
    EXPECT_TRUE(t->FindProperty(Msg(41))->GetString(i, out, 8));
    EXPECT_STREQ(out, L"one");
    // The loop covers the counters of every handler in Inner, so a message under the variable's
    // name would be noticed as well as one under a property's name.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(tUICount::s_counts[c], 0) << "counter " << c;

    char name[256];
    number->GetName(name);
    EXPECT_STREQ(name, "9.000");
    float f = 0.0f;
    // Through the base pointer, Get and Set take the address of a value of the initializer's own
    // kind: a float here, a gcStringHandle for the text below. Set with an address replaces the
    // stored value, while Set with an instance applies it.
    number->Get(&f);
    EXPECT_FLOAT_EQ(f, 9.0f);
    const float other = -1.5f;
    number->Set(&other);
    number->GetName(name);
    EXPECT_STREQ(name, "-1.500");
    gcStringHandle h;
    text->Get(&h);
    EXPECT_EQ(h.Get(), table);
}

TEST_F(gcUIPropertyTest, ScriptAdaptersReachThePropertyOfTheEmbeddedTemplate) {
    gcUITemplateInstance* outer = Nest();
    ASSERT_TRUE(outer && host);
    gcStringTable* table = Table({u"zero", u"one", u"two"}, nullptr);
    auto* text = Read<gcUIPropertyString>(fixture::PropString(1, 0, M(41)));
    auto* object = Read<gcUIPropertyObjectRelationship>(fixture::PropObjectRelationship(1, 0, M(44)));
    ASSERT_TRUE(text && object);
    // The adapters' Get and Set take no instance. They find the host through the current event, so
    // this frame has to stay alive until the last adapter call in the test.
    const gcEventParams params(host, nullptr, nullptr);
    const gcEventStackData data;
    gcEvent::gcStack frame(params, data, nullptr);

    text->Set(L"over");
    EXPECT_EQ(tUICount::s_counts[1], 2) << "told through the host, then inside";
    wchar_t out[8] = L"";
    text->Get(out, 8);
    EXPECT_STREQ(out, L"over");
    // A table string set through the reference form reads back as that string, and
    // the string-index value finds its slot.
    const gcUIProperty* inner = nested->GetTemplate()->FindProperty(Msg(45));
    gcStringHandle two(table, cSubHandleT<gcString>(Sub(2)));
    ASSERT_NE(two.Get(), nullptr);
    ASSERT_NE(two.GetSubObject(0), nullptr);
    ASSERT_NE(inner, nullptr);
    // Property 45 is used because the caption keeps the reference itself. The label behind 41 has
    // a buffer of its own, so it would not show whether table and slot survive the round trip.
    EXPECT_TRUE(inner->SetString(nested, two, false));
    auto* caption = Read<gcUIPropertyString>(fixture::PropString(1, 0, M(45)));
    gcStringHandle back;
    EXPECT_TRUE(caption->Get(&back));
    EXPECT_EQ(back, two);
    auto* index = static_cast<gcValStringIndex*>(gcValStringIndex::New(&pool, nullptr));
    index->m_nSource = gcValStringIndex::kValue;
    index->m_value = Read<gcUIPropertyString>(fixture::PropString(1, 0, M(45)));
    // Read had put the adapter last in owned, so back() is the right entry only while no other
    // Read comes in between. Releasing it leaves deletion to the index node; otherwise it would be
    // freed twice.
    owned.back().release();  // the value node owns it now
    owned.pop_back();
    EXPECT_FLOAT_EQ(index->Evaluate(), 2.0f);
    delete index;

    eSpriteSimple* sprite = Sprite(1, 1);
    object->Set(sprite);
    EXPECT_EQ(tUICount::s_counts[5], 1) << "the host has no handler for 44: only the inside hears it";
    EXPECT_EQ(nested->GetRelationship(Msg(1), true), sprite);
    // The requested type acts as a filter: the sprite is returned as an eSprite, but asking for a
    // gcUITemplate gives null although the relationship is set.
    EXPECT_EQ(object->Get(true, eSprite::Type()), sprite);
    EXPECT_EQ(object->Get(true, gcUITemplate::Type()), nullptr) << "another class";

    // Without an embedded template: empty text, an emptied reference reported as
    // success, no object and no write.
    host->SetNested(nullptr);
    nested = nullptr;
    wcscpy(out, L"keep");
    text->Get(out, 8);
    EXPECT_STREQ(out, L"");
    // Refilled first, so that the emptied reference below is the work of Get and not left over
    // from earlier.
    back = two;
    EXPECT_TRUE(text->Get(&back));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(object->Get(true, eSprite::Type()), nullptr);
    object->Set(sprite);
    text->Set(L"gone");
    const gcUIProperty* p = nullptr;
    EXPECT_EQ(text->GetTemplateInstanceAndProperty(&p), nullptr);
    EXPECT_EQ(p, nullptr);
}

TEST_F(gcUIPropertyTest, APropertyStringIsNamedByItsWidgetAndProperty) {
    auto* text = Read<gcUIPropertyString>(fixture::PropString(1, 0, M(41)));
    ASSERT_NE(text, nullptr);
    char name[512];
    text->GetName(name);
    char entry[256];
    Msg(41).GetName(entry, false, false);
    const std::string s = name;
    // Requires at least one character before the dot and also keeps the subtraction below from
    // wrapping. With an entry of 5 characters the name must have 7 or more, and the tail is then
    // taken from size minus 6.
    ASSERT_GT(s.size(), strlen(entry) + 1);
    EXPECT_EQ(s.substr(s.size() - strlen(entry) - 1), std::string(".") + entry);
}

// --- Generic subscriber ----------------------------------------------------------------------

void* Bits(float f) { return gcListItem(cFloatToIntBits(f)); }

TEST_F(gcUIPropertyTest, AGenericSubscriberWithoutSlotsTakesPatternsAsIndices) {
    bool ok = false;
    auto* s = Read<gcGenericSubscriber>(fixture::GenericSubscriber(0), &ok);
    ASSERT_TRUE(ok && s);
    EXPECT_TRUE(s->IsModifiable());
    EXPECT_EQ(s->GetCapacity(), 0);
    // With no slots to search, an item's bit pattern is itself the index, and the reverse holds
    // for GetItem: 5 maps to 5 and 7 to 7. Adding merely raises the count.
    EXPECT_EQ(s->GetIndex(gcListItem(5)), 5);
    EXPECT_EQ(gcListItemBits(s->GetItem(7)), 7u);
    s->OnAdded(gcListItem(1));
    s->OnAdded(gcListItem(2));
    EXPECT_EQ(s->GetNumItems(), 2) << "no slots: nothing limits the count";
}

TEST_F(gcUIPropertyTest, AGenericSubscriberKeepsItsSlotsInStep) {
    bool ok = false;
    auto* s = Read<gcGenericSubscriber>(fixture::GenericSubscriber(3), &ok);
    ASSERT_TRUE(ok && s);
    ASSERT_EQ(s->GetCapacity(), 3);
    EXPECT_EQ(gcListItemBits(s->GetItem(2)), 0u) << "slots start at 0.0";
    for (float f : {10.0f, 20.0f, 30.0f, 40.0f}) s->OnAdded(Bits(f));
    EXPECT_EQ(s->GetNumItems(), 3) << "a fourth item is ignored";
    EXPECT_EQ(s->GetIndex(Bits(40.0f)), -1);
    EXPECT_EQ(s->GetSelected(), 0);
    // Slots 10, 20, 30 with a count of 3 become 10, 30, 30 with a count of 2: later items move
    // down one place, and the slot that falls out of the count is not cleared.
    s->OnRemoved(Bits(20.0f));
    EXPECT_EQ(s->GetNumItems(), 2);
    EXPECT_EQ(s->GetItem(0), Bits(10.0f));
    EXPECT_EQ(s->GetItem(1), Bits(30.0f)) << "the third moved down";
    EXPECT_EQ(s->GetItem(2), Bits(30.0f)) << "its old slot keeps the value";
    EXPECT_EQ(s->GetIndex(Bits(30.0f)), 1) << "only the counted slots are searched";
    // Null is also the pattern of 0.0, so an index out of range looks the same as a slot holding
    // 0.0. Callers that need to tell them apart must check the index themselves.
    EXPECT_EQ(s->GetItem(-1), nullptr);
    EXPECT_EQ(s->GetItem(3), nullptr);
    // Writing goes by capacity and not by count. Slots 0 to 2 can be set, 3 and -1 are ignored,
    // and the count does not change.
    s->SetItem(1, Bits(5.0f));
    s->SetItem(3, Bits(6.0f));
    s->SetItem(-1, Bits(6.0f));
    EXPECT_EQ(s->GetItem(1), Bits(5.0f));
    EXPECT_EQ(s->GetIndex(Bits(6.0f)), -1);
    // Removing the last counted item moves nothing.
    s->OnRemoved(Bits(5.0f));
    EXPECT_EQ(s->GetNumItems(), 1);
    EXPECT_EQ(s->GetItem(1), Bits(5.0f));
    // A copy takes the state and the slots.
    auto* copy = static_cast<gcGenericSubscriber*>(gcGenericSubscriber::New(&pool, nullptr));
    copy->AssignCopy(s);
    EXPECT_EQ(copy->GetNumItems(), 1);
    // Slot 1 lies beyond the count of 1, so finding 5.0 there shows that the copy takes the
    // uncounted slots too.
    EXPECT_EQ(copy->GetItem(1), Bits(5.0f));
    delete copy;
}

TEST_F(gcUIPropertyTest, AGenericSubscriberRefusesANegativeCapacityAndOtherVersions) {
    const struct {
        int32_t capacity;
        uint32_t version;
        bool ok;
    } cases[] = {{-1, 2, false}, {-2147483647 - 1, 2, false}, {4, 1, false}, {4, 3, false}, {4, 2, true}};
    // The second capacity is the smallest 32-bit integer, written as a subtraction because its
    // positive literal would not fit an int. Version 2 is the one accepted, and a refused record
    // still yields an object, with capacity 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        SCOPED_TRACE(c.version);
        bool ok = true;
        auto* s = Read<gcGenericSubscriber>(fixture::GenericSubscriber(c.capacity, c.version), &ok);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(s->GetCapacity(), c.ok ? c.capacity : 0);
    }
}

// --- Damaged blocks --------------------------------------------------------------------------

// The table the handle and text initializers name.
ObjRef g_table;

TEST_F(gcUIPropertyTest, EveryKindRefusesOtherVersionsAndSurvivesCutsAndFlips) {
    // The table reference sits outside the test because the makers below are plain function
    // pointers, and a lambda that captures a local cannot become one. It must be filled before any
    // maker runs.
    Table({u"t"}, &g_table);
    using fixture::GenericSubscriber;
    using fixture::InitFloat;
    using fixture::InitHandle;
    using fixture::InitString;
    using fixture::PropObjectRelationship;
    using fixture::PropPassThrough;
    using fixture::PropRelationship;
    using fixture::PropString;
    using fixture::PropVariable;
    using fixture::PropWidget;
    const struct {
        const cType* type;
        Node (*make)(uint32_t version);
    } kinds[] = {
        {gcUIPropertyWidget::Type(), [](uint32_t v) { return PropWidget(M(3), 14, 0x10002, {}, v); }},
        {gcUIPropertyPassThrough::Type(), [](uint32_t v) { return PropPassThrough(M(3), 2, 16, M(4), 0x10003, v); }},
        {gcUIPropertyVariable::Type(), [](uint32_t v) { return PropVariable(M(3), M(4), v); }},
        {gcUIPropertyRelationship::Type(), [](uint32_t v) { return PropRelationship(M(3), M(4), v); }},
        {gcUIPropertyString::Type(), [](uint32_t v) { return PropString(1, 0, M(3), {}, 0, v); }},
        {gcUIPropertyObjectRelationship::Type(),
         [](uint32_t v) { return PropObjectRelationship(1, 0, M(3), {}, 0, v); }},
        {gcUIPropertyInitializerFloat::Type(), [](uint32_t v) { return InitFloat(M(3), 1.5f, v); }},
        {gcUIPropertyInitializerHandle::Type(), [](uint32_t v) { return InitHandle(M(3), g_table, v); }},
        {gcUIPropertyInitializerString::Type(), [](uint32_t v) { return InitString(M(3), {g_table, 0x10000}, v); }},
        {gcGenericSubscriber::Type(), [](uint32_t v) { return GenericSubscriber(3, v + 1); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type->GetFriendlyName());
        // Version 1 stands for the accepted one and 2 for a refused one. The generic subscriber's
        // maker adds 1, since its accepted version is 2, so the same loop fits all kinds.
        for (uint32_t version : {1u, 2u}) {
            bool ok = false;
            cBase* b = Read<cBase>(k.make(version), &ok);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetType(), k.type);
            EXPECT_EQ(ok, version == 1) << "version " << version;
        }
        const std::vector<uint8_t> whole = RecordBytes(k.make(1));
        // Each proper prefix of a good record is read, from one byte up to one short of the whole.
        // The result is not checked, because the point is that reading returns and that whatever
        // object came out can be deleted.
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
            bool ok = false;
            owned.emplace_back(ReadRecord(bytes, k.type, &ok));
        }
        // A step of 3 keeps the run short yet reaches each bit position within three bytes: bits
        // 0, 3 and 6 of the first, 1, 4 and 7 of the second, 2 and 5 of the third.
        for (size_t bit = 0; bit < whole.size() * 8; bit += 3) {
            std::vector<uint8_t> bytes = whole;
            bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            bool ok = false;
            owned.emplace_back(ReadRecord(bytes, k.type, &ok));
        }
        // Deletes the damaged objects of this kind now, so that a failure in their destructors
        // shows up under the kind's trace and they do not pile up until TearDown.
        owned.clear();
    }
}

TEST_F(gcUIPropertyTest, TemplatesReadTheirPropertiesAndCopiesKeepThem) {
    gcUITemplate* t = ReadTemplate(Inner());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPropertyList().GetSize(), 6);
    auto* copy = static_cast<gcUITemplate*>(gcUITemplate::New(&pool, nullptr));
    // The copy must own its properties. If it shared them, deleting the copy below would take them
    // away from the template it came from.
    copy->AssignCopy(t);
    const gcUIProperty* p = copy->FindProperty(Msg(43));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, t->FindProperty(Msg(43))) << "a copy of its own";
    EXPECT_EQ(p->GetType(), gcUIPropertyVariable::Type());
    delete copy;
    // A property record of a class that is no property leaves the slot empty.
    TemplateData d = Inner();
    // A generic subscriber derives from cListSubscriber and not from gcUIProperty, so it is not
    // accepted as a property. FindProperty then has to step over the empty slot and return null.
    d.properties = {fixture::GenericSubscriber(2)};
    bool ok = true;
    gcUITemplate* odd = ReadTemplate(d, &ok);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->FindProperty(Msg(43)), nullptr);
}

}  // namespace
}  // namespace uitest
