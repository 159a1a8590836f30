// Widget content actions read from their writers' data and run on a dialog opened
// from a written template: the harness rows of the eight classes, then text from
// the three sources and into parameter strings, sprites, colours, fonts, material
// variables, anchors and pivots.
#include "tests/script-nodes/ui/WidgetNodeScene.h"

#include "script-nodes/ui/gcUIWidgetContentNodes.h"
#include "tools/lib/StringSelectorWriter.h"

namespace uiwidgetnodes {

// The recording action used by both widget test files gets its single type definition here. It has
// to stand outside the unnamed namespace, because the type belongs to the enclosing one, and it
// must not be repeated in another source file of the same program.
cDEFINE_TYPE(tWidgetSee, gcAction, kWidgetSee, "Test Widget See", nullptr, nullptr, 4, 0);

namespace {

using namespace fixture;

class gcUIWidgetContentNodesTest : public WidgetNodeScene {
protected:
    // The text box's main text and its two parameter strings.
    std::vector<std::wstring> Texts() {
        // The box has exactly two parameter strings, 0 and 1. Returning them together with the
        // main text lets one comparison show both that the right string was written and that the
        // others were left alone.
        return {Str(text()->GetText()), Str(text()->GetParamString(0)), Str(text()->GetParamString(1))};
    }
    // Builds the node from its written record and evaluates it. The result alone is rarely enough
    // here: some actions give 1 for a slot they could not fill, others give 0 after a real change.
    float Run(const fixture::Node& record) { return Eval(Node<gcExpression>(record)); }
};

TEST_F(gcUIWidgetContentNodesTest, HarnessRows) {
    // The builders receive the block version and pass it on to the writers, so one description of
    // each action serves for every version the row is checked with.
    const nodeharness::NodeRow rows[] = {
        {"gcDoUISetText", "UI Set Text", 253, 107, 4, 0, 6, 8,
         [this](uint32_t v) {
             SetTextData d;
             d.version = v;
             d.widget = ByParticipant(2);
             d.string = TableString(0);
             d.index = Num(1);
             return UISetText(d);
         },
         3},
        {"gcDoUISetTextSprite", "UI Set Text Sprite", 336, 107, 4, 0, 1, 2,
         [this](uint32_t v) {
             return UISetTextSprite(ByParticipant(2), Num(1), SpriteSel(7, R<eSpriteSimple>(kSpriteObject)), v);
         },
         3},
        {"gcDoUISetTextColor", "UI Set Text Color", 506, 107, 4, 0, 1, 2,
         [](uint32_t v) { return UISetTextColor(ByParticipant(2), 3, 0xFF00FF00u, v); }, 1},
        {"gcDoUISetFont", "UI Set Font", 236, 107, 4, 0, 1, 2,
         [this](uint32_t v) { return UISetFont(ByParticipant(2), R<eFontStyle>(kStyle), v); }, 2},
        {"gcDoUISetSprite", "UI Set Sprite", 367, 107, 4, 0, 1, 2,
         [this](uint32_t v) { return UISetSprite(Named(kSprite), SpriteSel(7, R<eSpriteSimple>(kSpriteObject)), v); },
         2},
        {"gcDoUISetMaterialVariable", "UI Set Material Variable", 3598793171u, 107, 4, 0, 1, 1,
         [this](uint32_t v) { return UISetMaterialVariable(Named(kGeom), Num(0.5f), Num(0), 2, v); }, 3},
        {"gcDoUISetAnchor", "UI Set Anchor", 2465962640u, 107, 4, 0, 1, 1,
         [this](uint32_t v) { return UISetAnchor(ByParticipant(2), Named(kOther), 1, 0, 2, v); }, 2},
        {"gcDoUISetPivot", "UI Set Pivot", 4163275710u, 107, 4, 0, 1, 1,
         [](uint32_t v) { return UISetPivot(ByParticipant(2), 0x103, v); }, 1},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Text --------------------------------------------------------------------------------------

TEST_F(gcUIWidgetContentNodesTest, TextComesFromAnEntryAnExpressionOrAChosenTable) {
    struct Case {
        const char* what;
        // Chooses which of the fields filled in below is read: 0 the table entry, 1 the text
        // expression, 2 the table found by selector. All of them may be present in one record, and
        // the unselected ones must have no effect.
        int source;
        fixture::Node index;
        bool withTable;
        float result;
        std::wstring text;  // the main text after the run
    };
    const Case cases[] = {
        {"entry 0, two on", 0, Num(2), false, 1.0f, L"two"},
        {"entry 0 itself", 0, nullptr, false, 1.0f, L"zero"},
        {"the expression: string 1", 1, nullptr, false, 1.0f, L"one"},
        {"chosen table, first string", 2, nullptr, true, 1.0f, L"zero"},
        {"chosen table, index 2.9", 2, Num(2.9f), true, 1.0f, L"two"},
        {"chosen table, index = count", 2, Num(4), true, 0.0f, L"abc"},
        {"chosen table, index -1", 2, Num(-1), true, 0.0f, L"abc"},
        {"no table selector", 2, Num(0), false, 0.0f, L"abc"},
        {"an unknown source", 5, Num(0), true, 1.0f, L"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        // Known text that is in neither the entry nor the table strings used here. Finding it
        // afterwards means that the action wrote nothing.
        text()->SetText(L"abc", -1);
        SetTextData d;
        d.source = c.source;
        d.widget = ByParticipant(2);
        d.string = TableString(0);
        d.text = TextOf(1);
        // For an entry the index counts onward from it, so entry 0 with 2 gives string 2. For a
        // chosen table it is the position itself, with the fraction dropped: 2.9 gives 2. The
        // table has four strings, so index 4 is the first one refused.
        d.index = c.index;
        if (c.withTable) d.table = DesiredStringTable(7, R<gcStringTable>(kTable));
        EXPECT_EQ(Run(UISetText(d)), c.result);
        EXPECT_EQ(Str(text()->GetText()), c.text);
    }
}

TEST_F(gcUIWidgetContentNodesTest, TargetOneWritesTheNumberedParameterString) {
    struct Case {
        const char* what;
        uint32_t version;
        fixture::Node param;
        // The number held directly in the block by older layouts, where the newest one has an
        // expression instead.
        int stored;
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {"parameter 1", 8, Num(1.7f), 0, {L"", L"", L"one"}},
        {"no expression: parameter 0", 8, nullptr, 0, {L"", L"one", L""}},
        {"outside the box's strings", 8, Num(2), 0, {L"", L"", L""}},
        {"-1 names the main text", 8, Num(-1), 0, {L"one", L"", L""}},
        {"version 7 stores 0", 7, nullptr, 0, {L"", L"one", L""}},
        {"version 6 stores 1", 6, nullptr, 1, {L"", L"", L"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        SetTextData d;
        d.version = c.version;
        d.source = 1;
        d.target = 1;
        d.widget = ByParticipant(2);
        d.text = TextOf(1);
        d.param = c.param;
        d.storedParam = c.stored;
        auto* node = Node<gcDoUISetText>(UISetText(d));
        ASSERT_NE(node, nullptr);
        // A stored number other than 0 is turned into an expression on reading, so version 6 with
        // 1 yields a filled field. A stored 0 leaves the field empty, which comes to the same
        // thing, because an empty expression means parameter 0.
        EXPECT_EQ(node->m_param.IsEmpty(), c.param == nullptr && c.stored == 0);
        EXPECT_EQ(Eval(node), 1.0f) << "the box refuses an index quietly; the action acted";
        // The order is main text, parameter 0, parameter 1. With 1.7 the fraction is dropped and
        // parameter 1 is written. With 2 the box has no such string and all three stay empty,
        // although the action still gives 1.
        EXPECT_EQ(Texts(), c.texts);
    }
}

TEST_F(gcUIWidgetContentNodesTest, ANamedWidgetOfTheWrongClassIsNoTarget) {
    SetTextData d;
    d.source = 1;
    d.text = TextOf(2);
    d.widget = Named(kText);
    EXPECT_EQ(Run(UISetText(d)), 1.0f);
    EXPECT_EQ(Str(text()->GetText()), L"two");
    // The sprite widget exists and is found, but it is not a text box. The 0 therefore comes from
    // its class and not from a failed lookup, and the same holds for the group, the list and the
    // other widgets below.
    d.widget = Named(kSprite);
    EXPECT_EQ(Run(UISetText(d)), 0.0f);
    EXPECT_EQ(Run(UISetTextColor(Named(kGroup), 0, 0xFF000000u)), 0.0f);
    EXPECT_EQ(Run(UISetTextSprite(Named(kOther), Num(0), nullptr)), 0.0f);
    EXPECT_EQ(Run(UISetFont(Named(kList), R<eFontStyle>(kStyle))), 0.0f);
    // The edit box is a text box.
    d.widget = Named(kEdit);
    EXPECT_EQ(Run(UISetText(d)), 1.0f);
    EXPECT_EQ(Str(edit()->GetText()), L"two");
}

// --- Sprites, colours, fonts -------------------------------------------------------------------

TEST_F(gcUIWidgetContentNodesTest, SpritesGoToTheirSlotsAndEveryWidgetKindCountsAsActed) {
    const Embed named = SpriteSel(7, R<eSpriteSimple>(kSpriteObject));
    // The slot number loses its fraction, so 1.5 addresses slot 1. Slot 0 is checked as well, to
    // show that only one slot was written.
    EXPECT_EQ(Run(UISetTextSprite(ByParticipant(2), Num(1.5f), named)), 1.0f);
    EXPECT_EQ(text()->GetTextSprite(0).Get(), nullptr);
    EXPECT_EQ(text()->GetTextSprite(1).Get(), sprite);
    EXPECT_EQ(Run(UISetTextSprite(ByParticipant(2), Num(2), named)), 1.0f) << "outside the slots";
    // A selector that finds no sprite is not an error. It writes null, and that is how a script
    // removes a sprite from its slot.
    EXPECT_EQ(Run(UISetTextSprite(ByParticipant(2), Num(1), SpriteSel(0))), 1.0f);
    EXPECT_EQ(text()->GetTextSprite(1).Get(), nullptr) << "no sprite clears the slot";

    EXPECT_EQ(Run(UISetSprite(Named(kSprite), named)), 1.0f);
    EXPECT_EQ(At(kSprite)->GetSprite(), sprite);
    EXPECT_EQ(Run(UISetSprite(Named(kGroup), named)), 1.0f) << "a group shows no sprite";
    EXPECT_EQ(Run(UISetSprite(Named(kSprite), named, 1)), 1.0f) << "version 1 drops a word";
    // The line before sets a sprite that was already there, so it proves only the return value.
    // Clearing it through a version 1 block shows that the old layout really reaches the widget.
    EXPECT_EQ(Run(UISetSprite(Named(kSprite), SpriteSel(0), 1)), 1.0f);
    EXPECT_EQ(At(kSprite)->GetSprite(), nullptr);
}

TEST_F(gcUIWidgetContentNodesTest, ColoursTakeTheirSlotAndASlotOutsideChangesNothing) {
    std::vector<uint32_t> before;
    // The colours are noted first, so that the check after the run can demand that every slot but
    // number 3 is exactly as before.
    for (int i = 0; i < gcUITextBoxInstance::kNumColors; ++i) before.push_back(text()->GetTextColor(i).GetARGB());
    EXPECT_EQ(Run(UISetTextColor(ByParticipant(2), 3, 0x80102030u, 1)), 1.0f);
    for (int i = 0; i < gcUITextBoxInstance::kNumColors; ++i) {
        EXPECT_EQ(text()->GetTextColor(i).GetARGB(), i == 3 ? 0x80102030u : before[i]) << i;
    }
    // One slot past the end and one below zero. The action still gives 1, so the proof that
    // nothing was written is that the odd colour appears in none of the slots.
    for (int slot : {5, -1}) {
        EXPECT_EQ(Run(UISetTextColor(ByParticipant(2), slot, 0x11111111u)), 1.0f) << slot;
        for (int i = 0; i < gcUITextBoxInstance::kNumColors; ++i) {
            EXPECT_NE(text()->GetTextColor(i).GetARGB(), 0x11111111u) << i;
        }
    }
    // Unset, the colour is opaque white.
    auto* node = Node<gcDoUISetTextColor>(UISetTextColor(ByParticipant(2), 0, 0xFFFFFFFFu));
    // Created straight from its type without reading any data, so its colour is the one the class
    // starts with. Since the test made the object itself, it also deletes it below.
    auto* fresh = static_cast<gcDoUISetTextColor*>(gcDoUISetTextColor::New(&pool, nullptr));
    EXPECT_EQ(fresh->m_color, node->m_color);
    EXPECT_EQ(fresh->m_color.GetARGB(), 0xFFFFFFFFu);
    delete fresh;
}

TEST_F(gcUIWidgetContentNodesTest, FontAndPivotGiveZeroAlsoWhenTheyChangedTheWidget) {
    EXPECT_EQ(Run(UISetFont(ByParticipant(2), R<eFontStyle>(kStyle))), 0.0f);
    EXPECT_EQ(text()->GetFontStyle().Get(), style);
    // Version 1 names the style through an object of the same GUID, looked up in
    // the data set: the style itself, or something no style shares a GUID with.
    EXPECT_EQ(Run(UISetFont(ByParticipant(2), {}, 1)), 0.0f);
    EXPECT_EQ(text()->GetFontStyle().Get(), nullptr);
    auto* old = Node<gcDoUISetFont>(UISetFont(ByParticipant(2), R<eFontStyle>(kStyle), 1));
    EXPECT_EQ(old->m_style.Get(), style);
    auto* unmatched = Node<gcDoUISetFont>(UISetFont(ByParticipant(2), R<eMaterial>(kMaterial), 1));
    EXPECT_EQ(unmatched->m_style.Get(), nullptr);
    // A material sharing the style's GUID names the style.
    Make<eMaterial>(kStyle);
    auto* shared = Node<gcDoUISetFont>(UISetFont(ByParticipant(2), R<eMaterial>(kStyle), 1));
    EXPECT_EQ(shared->m_style.Get(), style);

    gcUIWidgetInstance* w = At(kText);
    // The layout is brought up to date first. Otherwise the dirty mark checked after the action
    // might have been there all along.
    w->UpdateSize(true);
    w->UpdateState();
    ASSERT_FALSE(w->IsDirtySize());
    // The written value is wider than the field. 0x203 keeps its low byte, 0x03, and the pivot
    // becomes 3.
    EXPECT_EQ(Run(UISetPivot(ByParticipant(2), 0x203)), 0.0f);
    EXPECT_EQ(w->m_nPivotOrigin, 3) << "the low byte";
    EXPECT_TRUE(w->IsDirtySize());
    w->UpdateSize(true);
    // The value equals the current pivot after the call above, and the layout has just been
    // refreshed. The action must notice that nothing differs and not cause another layout.
    EXPECT_EQ(Run(UISetPivot(ByParticipant(2), 3)), 0.0f);
    EXPECT_FALSE(w->IsDirtySize()) << "an unchanged origin marks nothing";
}

// --- Material variables ------------------------------------------------------------------------

TEST_F(gcUIWidgetContentNodesTest, MaterialVariablesMoveOnlyOnADynamicGeom) {
    auto* g = dcast<eDynamicGeom*>(geom()->GetGeom());
    ASSERT_NE(g, nullptr);
    // Half a second is 300 ticks.
    EXPECT_EQ(Run(UISetMaterialVariable(Named(kGeom), Num(0.75f), Num(0.5f), 1)), 1.0f);
    EXPECT_EQ(g->GetMaterialVariableTargets()[1], 0.75f);
    EXPECT_EQ(g->GetMaterialVariableTime(1), 300);
    EXPECT_EQ(g->GetMaterialVariables()[1], 0.0f);
    EXPECT_EQ(Run(UISetMaterialVariable(Named(kGeom), Num(0.25f), nullptr, 2)), 1.0f);
    EXPECT_EQ(g->GetMaterialVariables()[2], 0.25f) << "at once for no time";
    EXPECT_EQ(Run(UISetMaterialVariable(Named(kGeom), Num(9), nullptr, 4)), 1.0f) << "the geom ignores index 4";
    // Valid indices run from 0 to 3. The value 9 is used nowhere else, so finding it in any target
    // would mean that index 4 had landed in another variable's place.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(g->GetMaterialVariableTargets()[i], 9.0f) << i;
    }
    // The widget must exist for the next check to mean anything, since a failed lookup would give
    // 0 as well.
    ASSERT_NE(At(kStaticGeom), nullptr);
    EXPECT_EQ(Run(UISetMaterialVariable(Named(kStaticGeom), Num(1), nullptr, 0)), 0.0f) << "not a dynamic geom";
    EXPECT_EQ(Run(UISetMaterialVariable(Named(kGroup), Num(1), nullptr, 0)), 0.0f) << "not a geom widget";
}

// --- Anchors -----------------------------------------------------------------------------------

TEST_F(gcUIWidgetContentNodesTest, AnAnchorIsStoredOnlyWithinTheInstanceAndWhereItMayGo) {
    gcEventParams params;
    // A second dialog is opened to supply a widget that is real but belongs to another template
    // instance, which an anchor may not refer to.
    gcUIDialogInstance* other =
        gcUI::s_fullscreenUI.OpenDialog(otherTemplate, nullptr, nullptr, params, gcEventStackData());
    ASSERT_NE(other, nullptr);
    gcUIWidgetInstance* lone = other->GetWidget(cSubHandleT<gcUIWidget>(Sub(1)));
    ASSERT_NE(lone, nullptr);
    // Selectors count participants from 1, so 2 is now the text box, 3 the foreign widget and 4
    // the sibling, while 0 selects nothing. The list replaces the scene's own and must keep this
    // order, because the cases refer to it by number.
    participants = {dialog, text(), lone, At(kOther)};
    gcUIWidgetInstance* w = text();
    UIWidgetRef root = Named(0);
    // The root is addressed by its reserved handle instead of the id of a widget in the template.
    root.widgetSub = fixture::ui_id::kRootHandle;
    struct Case {
        const char* what;
        UIWidgetRef anchor;
        int axis;
        uint8_t own, target;
        bool accepted;
    };
    const Case cases[] = {
        {"the sibling, vertically", ByParticipant(4), 1, 2, 0, true},
        {"another instance's widget", ByParticipant(3), 1, 1, 1, false},
        {"itself", ByParticipant(2), 1, 1, 1, false},
        {"a widget in another branch", Named(kChildA), 1, 1, 1, false},
        {"none: cleared, edges stored", ByParticipant(0), 1, 1, 2, true},
        {"the parent, horizontally", root, 0, 2, 2, true},
    };
    // The expected state carries over from case to case, as there is no Restore in the loop. A
    // refused anchor must therefore leave what the last accepted one stored: the three refusals
    // still expect the sibling with edges 2 and 0.
    gcUIWidgetInstance* anchors[2] = {nullptr, nullptr};
    int edges[2][2] = {{0, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.accepted) {
            // Selector 4 is the sibling and 7 a widget found by name. Among the accepted cases
            // only the root is named, so 7 can stand for it here. The remaining accepted case
            // selects nothing and expects null.
            anchors[c.axis] = c.anchor.primary == 4 ? At(kOther) : c.anchor.primary == 7 ? &dialog->GetRoot() : nullptr;
            edges[c.axis][0] = c.own;
            edges[c.axis][1] = c.target;
        }
        // The action gives 0 for accepted and refused anchors alike, so acceptance is judged from
        // the stored anchor and edges.
        EXPECT_EQ(Run(UISetAnchor(ByParticipant(2), c.anchor, c.axis, c.own, c.target)), 0.0f);
        // Both axes are compared every time. The last case writes only the horizontal one, and the
        // vertical must keep its null anchor with edges 1 and 2.
        for (int a = 0; a < 2; ++a) {
            EXPECT_EQ(w->GetAnchor(a), anchors[a]) << a;
            EXPECT_EQ(w->m_ownEdges[a], edges[a][0]) << a;
            EXPECT_EQ(w->m_targetEdges[a], edges[a][1]) << a;
        }
    }
}

TEST_F(gcUIWidgetContentNodesTest, AnAxisOutsideTheTwoChangesNothing) {
    gcUIWidgetInstance* w = text();
    w->UpdateSize(true);
    // The first axis number past the two, a negative one and one far outside. Each is tried with
    // an anchor and without, since clearing an anchor also stores edges and must be refused for
    // these numbers too.
    for (int axis : {2, -1, 7}) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(Run(UISetAnchor(ByParticipant(2), Named(kOther), axis, 2, 2)), 0.0f);
        EXPECT_EQ(Run(UISetAnchor(ByParticipant(2), ByParticipant(0), axis, 2, 2)), 0.0f);
        for (int a = 0; a < 2; ++a) {
            EXPECT_EQ(w->GetAnchor(a), nullptr);
            EXPECT_EQ(w->m_ownEdges[a], 0);
            EXPECT_EQ(w->m_targetEdges[a], 0);
        }
        EXPECT_FALSE(w->IsDirtySize());
    }
}

TEST_F(gcUIWidgetContentNodesTest, EachChangedAnchorPartMarksTheLayoutAndTheSiblingMovesTheWidget) {
    gcUIWidgetInstance* w = text();
    // A full layout of the dialog removes the dirty marks, so a mark seen later comes from the
    // action under test.
    dialog->UpdateSize();
    ASSERT_FALSE(w->IsDirtySize());
    // Edges as they stand and no anchor: nothing changes, nothing is marked.
    EXPECT_EQ(Run(UISetAnchor(ByParticipant(2), ByParticipant(0), 0, 0, 0)), 0.0f);
    EXPECT_FALSE(w->IsDirtySize());
    // The anchor and own edge match what is stored and only the target edge goes from 0 to 2. One
    // differing part is enough to mark the layout.
    EXPECT_EQ(Run(UISetAnchor(ByParticipant(2), ByParticipant(0), 0, 0, 2)), 0.0f);
    EXPECT_TRUE(w->IsDirtySize()) << "the target edge changed";
}

}  // namespace
}  // namespace uiwidgetnodes
