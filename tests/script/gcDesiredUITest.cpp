// Interface selectors over a small tree: a dialog holding a template widget that
// hosts an embedded instance, and a second dialog attached to the first.
#include "ui/gcDesiredUI.h"
#include "tests/script/SelectionFixture.h"
#include "ui/gcUIRelationship.h"

namespace selecttest {
namespace {

namespace id = fixture::select_id;

class gcDesiredUITest : public SelectionTest {
protected:
    // Templates get their widgets first, because each widget instance takes its data from a
    // template's sub-object. The instances are then joined from the outside in.
    void SetUp() override {
        SelectionTest::SetUp();
        outerTemplate = Make<gcUITemplate>(1);
        innerTemplate = Make<gcUITemplate>(2);
        for (gcUITemplate* t : {outerTemplate, innerTemplate}) {
            for (int i = 0; i < 3; ++i) {
                auto* w = static_cast<tWidget*>(tWidget::New(&objects, nullptr));
                ASSERT_TRUE(t->AddWidget(w));
            }
        }
        dialog = MakeLive<gcUIDialogInstance>(10);
        dialog->SetTemplate(outerTemplate);
        child = MakeLive<gcUIDialogInstance>(11);
        child->AttachTo(dialog);
        // The dialog's widgets: a plain one (0) with a child (1), and the template widget (2).
        plain = Widget(dialog, outerTemplate, 0);
        plainChild = Widget(dialog, outerTemplate, 1);
        // Widget has already added this one to the dialog; here it goes under `plain`, which the
        // parent and first-child cases depend on.
        plain->AddWidget(plainChild);
        // Built by hand because Widget makes plain tWidgetInstance objects, and only this class
        // can host the embedded instance.
        host = static_cast<gcUITemplateWidgetInstance*>(gcUITemplateWidgetInstance::New(&objects, dialog));
        host->SetData(outerTemplate->GetSubObject(Sub(outerTemplate, 2), 0));
        host->SetDialog(dialog);
        dialog->AddWidget(host);
        plain->SetAnchor(0, host);
        // The embedded instance and its widget.
        embedded = static_cast<gcUITemplateInstance*>(gcUITemplateInstance::New(&objects, nullptr));
        embedded->SetTemplate(innerTemplate);
        host->SetNested(embedded);
        inner = Widget(embedded, innerTemplate, 1);
        // Widget derives the dialog from the owner, and the embedded instance is not a dialog, so
        // the link has to be set here.
        inner->SetDialog(dialog);
        // It shares the inner template but gets no widgets and no container, for the cases where
        // the template matches and the lookup still fails.
        loose = MakeLive<gcUITemplateInstance>(12);
        loose->SetTemplate(innerTemplate);
    }

    // The sub-handle the template gave its widget at the index.
    static cSubHandleT<gcUIWidget> Sub(const gcUITemplate* t, int index) { return t->GetWidgetAt(index)->GetHandle(); }
    tWidgetInstance* Widget(gcUITemplateInstance* owner, const gcUITemplate* t, int index) {
        auto* w = static_cast<tWidgetInstance*>(tWidgetInstance::New(&objects, owner));
        w->SetData(t->GetSubObject(Sub(t, index), 0));
        owner->AddWidget(w);
        // The cast gives null when the owner is no dialog, leaving the widget without one.
        w->SetDialog(dcast<gcUIDialogInstance*>(owner));
        return w;
    }

    gcDesiredUIWidget* WidgetSelector(int primary, int secondary, ObjRef t = {}, uint32_t sub = 0,
                                      uint32_t version = 2, int instancePrimary = 1) {
        return ReadAs<gcDesiredUIWidget>(fixture::DesiredWidget(primary, secondary, t, sub, version, instancePrimary));
    }
    gcDesiredUITemplateInstance* InstanceSelector(int primary, int relationship = 0) {
        return ReadAs<gcDesiredUITemplateInstance>(fixture::DesiredTemplateInstance(primary, relationship));
    }

    gcUITemplate* outerTemplate = nullptr;
    gcUITemplate* innerTemplate = nullptr;
    gcUIDialogInstance* dialog = nullptr;
    gcUIDialogInstance* child = nullptr;
    tWidgetInstance* plain = nullptr;
    tWidgetInstance* plainChild = nullptr;
    gcUITemplateWidgetInstance* host = nullptr;
    gcUITemplateInstance* embedded = nullptr;
    tWidgetInstance* inner = nullptr;
    gcUITemplateInstance* loose = nullptr;
};

TEST_F(gcDesiredUITest, WidgetSecondaryRelations) {
    Frame frame({embedded, dialog, plain, plainChild});
    const struct {
        int primary, secondary;
        // Left null in the rows; the real answers are in the array below, matched by position. A
        // row added to one needs its partner at the same place in the other.
        gcUIWidgetInstance* expect;
    } cases[] = {
        {1, 0, nullptr /* set below */}, {2, 0, nullptr},  // a dialog has no container
        {3, 0, nullptr},  {3, 1, nullptr},  {4, 1, nullptr},  {3, 2, nullptr},  {3, 4, nullptr},
        {4, 5, nullptr},  {3, 6, nullptr},  {3, 7, nullptr},  {3, 8, nullptr},  {3, 3, nullptr},
        {3, 42, nullptr},
    };
    // Secondary 0 on participant 1 goes from the embedded instance to its host, while participant
    // 2, the dialog, has none. Participant 4 with secondary 1 goes from `plainChild` to `plain`,
    // and participant 3 with secondary 4 goes back down. The unknown code 42 leaves the widget
    // itself.
    gcUIWidgetInstance* expect[] = {host,    nullptr, plain,   nullptr, plain,   nullptr, plainChild,
                                    nullptr, nullptr, host,    nullptr, nullptr, plain};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(WidgetSelector(cases[i].primary, cases[i].secondary)->Get(gcUIWidgetInstance::Type(), true),
                  expect[i])
            << cases[i].primary << " " << cases[i].secondary;
    // The widget of the embedded template has the template widget as container.
    Frame nested({inner});
    EXPECT_EQ(WidgetSelector(1, 3)->Get(gcUIWidgetInstance::Type(), true), host);
    // The selector does find `inner`, but that is not a template widget, so the wanted type
    // rejects it.
    EXPECT_EQ(WidgetSelector(1, 0)->Get(gcUITemplateWidgetInstance::Type(), true), nullptr) << "wanted type";
}

TEST_F(gcDesiredUITest, NamedWidgetsAreFoundInAnInstanceOfTheirTemplate) {
    // Index 1 is the template widget that `inner` was made from, so the handle finds exactly that
    // instance.
    const uint32_t sub = Sub(innerTemplate, 1).GetValue();
    const ObjRef inner_ = R<gcUITemplate>(2);
    {
        Frame frame({embedded});
        // The stored template has to match that of participant 1 before the widget is looked for.
        // With secondary 1 or 2 a named widget gives null.
        EXPECT_EQ(WidgetSelector(7, 0, inner_, sub)->GetObject(true), inner);
        EXPECT_EQ(WidgetSelector(7, 1, inner_, sub)->GetObject(true), nullptr) << "<Parent> of a named widget";
        EXPECT_EQ(WidgetSelector(7, 2, inner_, sub)->GetObject(true), nullptr) << "<Template>";
    }
    {
        Frame frame({dialog});
        EXPECT_EQ(WidgetSelector(7, 0, inner_, sub)->GetObject(true), nullptr) << "instance of another template";
    }
    Frame frame({loose});
    EXPECT_EQ(WidgetSelector(7, 0, inner_, sub)->GetObject(true), nullptr) << "no such widget there";
}

TEST_F(gcDesiredUITest, TemplateInstanceSelectionAndParents) {
    Frame frame({inner, embedded, child, dialog});
    EXPECT_EQ(InstanceSelector(1)->Get(true), embedded) << "a widget stands for its instance";
    // The way up leads from the embedded instance to its host and from there to the dialog.
    EXPECT_EQ(InstanceSelector(1, 1)->Get(true), dialog) << "Parent: the instance containing it";
    EXPECT_EQ(InstanceSelector(1)->GetDialog(true), dialog) << "a widget's dialog";
    EXPECT_EQ(InstanceSelector(3, 1)->Get(true), dialog) << "a dialog's parent dialog";
    EXPECT_EQ(InstanceSelector(4, 1)->Get(true), nullptr) << "a top dialog";
    Frame looseFrame({loose});
    // Having no parent is answered in two ways: a top dialog gives null, but an instance that is
    // no dialog and sits in no container gives itself.
    EXPECT_EQ(InstanceSelector(1, 1)->Get(true), loose) << "no container: itself";
    EXPECT_EQ(InstanceSelector(1)->GetDialog(true), nullptr);
}

TEST_F(gcDesiredUITest, WidgetSelectorTemplateAndDialog) {
    Frame frame({embedded, plain, inner});
    gcDesiredUIWidget* named = WidgetSelector(7, 0, R<gcUITemplate>(2), Sub(innerTemplate, 1).GetValue());
    EXPECT_EQ(named->GetTemplate(true), embedded);
    EXPECT_EQ(named->GetDialog(true), dialog);
    // The last 0 switches the instance selection off, so the instance is taken from the widget:
    // `plain` belongs to the dialog. The named selector above keeps the default of participant 1.
    gcDesiredUIWidget* byWidget = WidgetSelector(2, 0, {}, 0, 2, 0);
    EXPECT_EQ(byWidget->GetTemplate(true), dialog);
    EXPECT_EQ(byWidget->GetDialog(true), dialog);
    // Version-1 data carries no instance selection: it stays at participant 1.
    bool ok = false;
    gcDesiredUIWidget* v1 = ReadAs<gcDesiredUIWidget>(fixture::DesiredWidget(3, 0, {}, 0, 1), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v1->m_template.m_primary, 1);
    EXPECT_EQ(v1->GetTemplate(true), embedded) << "participant 1 is tried first";
    EXPECT_EQ(v1->GetObject(true), inner);
}

TEST_F(gcDesiredUITest, InstanceRelationshipsBindAndFallBack) {
    cEnumeration* set = MakeEnum(1, 3);
    gcEntity* fallback = MakeEntity(2);
    gcEntity* bound = MakeEntity(3);
    const int index = innerTemplate->AddRelationshipSet(set);
    // Only entry 0 gets a default. Entry 2 therefore counts as a relationship when no object is
    // demanded, and fails when one is.
    innerTemplate->SetDefaultRelationship(index, 0, fallback);
    Frame frame({embedded});
    gcDesiredUITemplateInstance* s = InstanceSelector(1);
    EXPECT_TRUE(s->HasRelationship(set->Get(2), false));
    EXPECT_FALSE(s->HasRelationship(set->Get(2), true));
    EXPECT_TRUE(s->HasRelationship(set->Get(0), true));
    EXPECT_FALSE(s->HasCategory(set->Get(0)));
    gcUITemplateInstanceRelationship relationship(nullptr);
    relationship.m_relationship.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    relationship.m_relationship.m_helper.m_entry = set->Get(1);
    // The new selector object works on participant 1 by default, so this binds entry 1 on the
    // embedded instance.
    relationship.Set(bound);
    EXPECT_EQ(relationship.Get(true, gcEntity::Type()), bound);
    cObject* out[3];
    EXPECT_EQ(s->GetRelationships(cHandleT<cEnumeration>(set), 3, out), 3);
    // Entry 0 has no binding and falls back to the template's default, entry 1 gives the bound
    // entity, and entry 2 has neither and is null.
    EXPECT_EQ(out[0], fallback);
    EXPECT_EQ(out[1], bound);
    EXPECT_EQ(out[2], nullptr);
    // Following a relationship bound to a non-instance gives nothing.
    s->m_follow.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    s->m_follow.m_helper.m_entry = set->Get(1);
    EXPECT_EQ(s->Get(true), nullptr);
    // The same selector gives the new instance without being read again, because the relationship
    // is followed at each Get.
    relationship.Set(loose);
    EXPECT_EQ(s->Get(true), loose);
}

TEST_F(gcDesiredUITest, OldInstanceSelectionHoldsAWordPrimary) {
    bool ok = false;
    auto* s = ReadAs<gcDesiredUITemplateInstance>(fixture::DesiredTemplateInstance(3, 1, {}, {}, 3), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->m_selection.m_primary, 3);
    // The block was written with relationship 1, but the older form does not supply it, so it
    // stays 0.
    EXPECT_EQ(s->m_selection.m_relationship, 0);
}

TEST_F(gcDesiredUITest, DisplayTexts) {
    char text[256] = "";
    // No frame is running: the text is built from the stored codes, the primary first and the
    // relation after the dot.
    WidgetSelector(5, 4)->GetText(text);
    EXPECT_STREQ(text, "<LoopIterator>.<FirstChild>");
    text[0] = '\0';
    WidgetSelector(7, 0, R<gcUITemplate>(2), 0)->GetText(text);
    EXPECT_STREQ(text, "???.( Unnamed ).<none>");
}

}  // namespace
}  // namespace selecttest
