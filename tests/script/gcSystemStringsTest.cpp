// System string sources: each kind's source found or missing, writes that reach their
// target or change nothing, the buffer kept to, block versions, display names,
// copies and damaged blocks.
#include <cwchar>
#include <string>

#include "core/cBuildStamp.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "network/nwNetworkManager.h"
#include "platform/eUser.h"
#include "script/gcDesiredString.h"
#include "script/gcStringNodes.h"
#include "script/gcStringSet.h"
#include "script-nodes/world/gcSystemStrings.h"
#include "script/gcTableTemplate.h"
#include "tests/script/StringFixture.h"
#include "tools/lib/StringNodeWriter.h"
#include "ui/gcUITextBoxInstance.h"

namespace stringtest {
namespace {

using fixture::Node;
using fixture::None;
using fixture::Num;
namespace id = fixture::string_id;

// Serialized string nodes are read back into live values here, and their Get, Set and GetName
// results are compared with state the test set up. The shared fixture supplies the typed readers,
// a bounds-checked way to fetch text and a text box builder; one derived fixture adds a filled
// table, another a game with two profiles. The values look their source up at call time, so a test
// may change a name, the session or the running event around a value it has already read. Part of
// that state is static, which is why each teardown puts back what its fixture touched before the
// base class runs.
class gcSystemStringsTest : public StringTest {
protected:
    // Box instances are deleted before the data handed to them through SetData. User names, the
    // sign-in mask and the session name are static, so they are cleared here or the next test
    // would inherit them. The base teardown comes last because the boxes and their data were
    // created through its `objects`.
    void TearDown() override {
        for (gcUITextBoxInstance* b : boxes) delete b;
        for (gcUITextBox* d : datas) delete d;
        for (auto& name : eUser::s_sNames) name[0] = L'\0';
        eUser::s_nSignedInMask = 0;
        nwNetworkManager::s_session.SetName(nullptr);
        StringTest::TearDown();
    }
    // Pass `ok` when the outcome of the read matters: a block that fails to read can still yield
    // an object, so a non-null result alone proves nothing.
    gcStringValue* Value(const Node& node, bool* ok = nullptr) { return ReadAs<gcStringValue>(node, ok); }
    gcStringLValue* LValue(const Node& node) { return ReadAs<gcStringLValue>(node); }
    // The value's text in a buffer of `size`, checked for writes past it.
    static std::wstring Out(const gcStringValue* value, int size = 256) {
        // Four extra characters behind the stated size act as a guard zone. Everything starts as
        // '#', so any guard character that differs after Get shows a write past the end.
        std::vector<wchar_t> buffer(static_cast<size_t>(size) + 4, L'#');
        value->Get(buffer.data(), size);
        for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], L'#') << "written past";
        // wcsnlen stops at `size`, so even a text left without a terminator can't make the helper
        // itself read into the guard zone.
        return std::wstring(buffer.data(), wcsnlen(buffer.data(), static_cast<size_t>(size)));
    }
    static std::string Name(const gcStringValue* value, const char* before = "") {
        char out[512];
        strcpy(out, before);
        value->GetName(out);
        return out;
    }
    // `length` is the buffer for the box's own text and `params` holds one buffer length per
    // parameter string, so Box(16, {8, 8}) has a main text and two parameters. The lengths go into
    // the data before SetData and Reset, which set the instance up from it. Both objects are
    // recorded as soon as they exist so that TearDown can delete them.
    gcUITextBoxInstance* Box(int length, std::vector<int> params) {
        auto* box = static_cast<gcUITextBoxInstance*>(gcUITextBoxInstance::New(&objects, nullptr));
        boxes.push_back(box);
        auto* d = static_cast<gcUITextBox*>(gcUITextBox::New(&objects, nullptr));
        datas.push_back(d);
        d->m_nBufferLength = static_cast<unsigned short>(length);
        for (int p : params) d->m_paramLengths.InsertAt(d->m_paramLengths.GetSize(), p);
        box->SetData(d);
        box->Reset(&objects, false);
        return box;
    }

    std::vector<gcUITextBoxInstance*> boxes;
    std::vector<gcUITextBox*> datas;
};

// The base matters as much as the id: LValue() and its Set calls work only for kinds derived from
// gcStringLValue, while the others can only be read through Value().
TEST_F(gcSystemStringsTest, KindsRegisterWithTheirIdsNamesAndBases) {
    const struct {
        uint32_t id;
        const cType* type;
        const char* name;
        const cType* base;
    } kinds[] = {
        {378, gcUITextString::Type(), "UI Text String", gcStringLValue::Type()},
        {481, gcPlayerStrings::Type(), "Players", gcStringLValue::Type()},
        {163, gcUserStrings::Type(), "Users", gcStringValue::Type()},
        {2346282875u, gcNetworkUserStrings::Type(), "Network User Strings", gcStringLValue::Type()},
        {1908727505u, gcSessionStrings::Type(), "Session Strings", gcStringLValue::Type()},
        {4262525809u, gcScoreboardStrings::Type(), "Scoreboard Strings", gcStringValue::Type()},
        {800, gcObjectStrings::Type(), "GameObjects", gcStringValue::Type()},
        {425, gcLanguageStrings::Type(), "Language Strings", gcStringValue::Type()},
        {460, gcGameStrings::Type(), "Game", gcStringValue::Type()},
        {587, gcEventString::Type(), "Event String", gcStringValue::Type()},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(cType::GetTypeFromId(k.id), k.type);
        EXPECT_STREQ(k.type->GetFriendlyName(), k.name);
        EXPECT_EQ(k.type->GetParent(), k.base);
        EXPECT_FALSE(k.type->IsAbstract());
    }
}

TEST_F(gcSystemStringsTest, PlayerNamesOfTheEightSlotsOnly) {
    gcPlayer::Get(2)->SetName(L"Ada");
    // The player number is cut to an integer, so 2.9 means slot 2 and is not rounded up to 3.
    EXPECT_EQ(Out(Value(fixture::PlayerStrings(Num(2.9f)))), L"Ada");
    EXPECT_EQ(Out(Value(fixture::PlayerStrings(Num(2), 1))), L"") << "kind 1 names nothing";
    // 8 and -1 lie just outside the slots on either side. Checking every slot after the write
    // shows that a bad number is neither clamped to slot 7 or 0 nor wrapped round to another
    // player.
    for (float player : {8.0f, -1.0f}) {
        SCOPED_TRACE(player);
        gcStringLValue* v = LValue(fixture::PlayerStrings(Num(player)));
        EXPECT_EQ(Out(v), L"");
        v->Set(L"Mallory");
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) EXPECT_STREQ(gcPlayer::Get(i)->GetName(), i == 2 ? L"Ada" : L"");
    }
    // A name longer than a slot holds is cut, not refused: of 60 characters the first 47 remain.
    const std::wstring sixty(60, L'n');
    LValue(fixture::PlayerStrings(Num(5)))->Set(sixty.c_str());
    EXPECT_EQ(std::wstring(gcPlayer::Get(5)->GetName()), sixty.substr(0, 47));
    LValue(fixture::PlayerStrings(Num(2), 1))->Set(L"Eve");
    EXPECT_STREQ(gcPlayer::Get(2)->GetName(), L"Ada") << "kind 1 writes nothing";
}

TEST_F(gcSystemStringsTest, ConsoleUserNamesOfSignedInUsers) {
    wcscpy(eUser::s_sNames[3], L"Kim");
    wcscpy(eUser::s_sNames[15], L"Lee");
    // One bit per user: bits 3 and 15 are set, for the two users named above.
    eUser::s_nSignedInMask = (1u << 3) | (1u << 15);
    // 15 is the last user that answers and 16 the first that does not. User 3 appears with kind 0
    // and kind 1, so there the kind alone decides between "Kim" and nothing.
    const struct {
        float user;
        int kind;
        std::wstring expected;
    } cases[] = {{3.7f, 0, L"Kim"}, {15, 0, L"Lee"}, {16, 0, L""}, {-1, 0, L""}, {3, 1, L""}, {4, 0, L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(Out(Value(fixture::UserStrings(Num(c.user), c.kind))), c.expected);
    }
    // A size counts the terminator, so three characters of room leave two for the text.
    EXPECT_EQ(Out(Value(fixture::UserStrings(Num(3))), 3), L"Ki");
}

TEST_F(gcSystemStringsTest, TextBoxTextAndParameterStrings) {
    // Index -1 addresses the box's main text in SetText, and 0 and 1 its parameter strings. All
    // three get different texts so that a mix-up would show.
    gcUITextBoxInstance* box = Box(16, {8, 8});
    box->SetText(L"main", -1);
    box->SetText(L"first", 0);
    box->SetText(L"second", 1);
    // The frame makes the box a participant of a running event, which is how the string values
    // find it. It has to stay alive for as long as they are used.
    Frame frame({box});
    gcStringLValue* text = LValue(fixture::UITextString({}, 0, 7));
    gcStringLValue* param = LValue(fixture::UITextString({}, 1, 1));
    // The box has parameters 0 and 1 only, so index 5 has no target: it reads as empty, and the
    // write below must leave all three texts alone.
    gcStringLValue* outside = LValue(fixture::UITextString({}, 1, 5));
    EXPECT_EQ(Out(text), L"main") << "mode 0 ignores the index";
    EXPECT_EQ(Out(param), L"second");
    EXPECT_EQ(Out(outside), L"");
    outside->Set(L"lost");
    EXPECT_STREQ(box->GetText(), L"main");
    EXPECT_STREQ(box->GetParamString(0), L"first");
    EXPECT_STREQ(box->GetParamString(1), L"second");
    param->Set(L"2nd");
    text->Set(L"new main");
    EXPECT_STREQ(box->GetParamString(1), L"2nd");
    EXPECT_STREQ(box->GetText(), L"new main");
    // The handle starts with a sub-handle in it, so that Get has something to clear. Get returns
    // true here even though the box refers to no table string.
    gcStringHandle ref(nullptr, cSubHandleT<gcString>(Sub(0)));
    EXPECT_TRUE(text->Get(&ref));
    EXPECT_TRUE(ref.IsEmpty()) << "a box with its own text";
    // The older block: the widget part alone, the instance from participant 1.
    EXPECT_EQ(Out(LValue(fixture::UITextString({}, 1, 0, 2))), L"first");
}

TEST_F(gcSystemStringsTest, TextBoxKeepsAReferenceHandedInAsAValue) {
    Table(1, {u"zero", u"one"});
    // With no buffer of its own, this box can show text only through a reference to a string held
    // elsewhere.
    gcUITextBoxInstance* box = Box(0, {});
    Frame frame({box});
    gcStringLValue* text = LValue(fixture::UITextString({}, 0, 0));
    fixture::StringSel named;
    named.primary = gcDesiredStringHelper::kNamed;
    named.named = Ref(1, Sub(1));
    // Setting from a value passes on which table string is meant, not just its characters. That is
    // why Get below returns the handle of string 1 and the text reads "one". The plain text
    // overload has no reference to pass, so it changes nothing here.
    text->Set(Value(fixture::StringTableValue(named)));
    gcStringHandle ref;
    EXPECT_TRUE(text->Get(&ref));
    EXPECT_EQ(ref.GetSubHandle().GetValue(), Sub(1));
    EXPECT_EQ(Out(text), L"one");
    text->Set(L"typed");
    EXPECT_EQ(Out(text), L"one") << "a box without a buffer takes no text";
}

TEST_F(gcSystemStringsTest, TextBoxStringWithoutABox) {
    // A frame without participants: the event is running, but the widget selector has nothing to
    // find.
    Frame frame({});
    gcStringLValue* text = LValue(fixture::UITextString({}, 0, 0));
    EXPECT_EQ(Out(text), L"");
    gcStringHandle ref(nullptr, cSubHandleT<gcString>(Sub(0)));
    EXPECT_TRUE(text->Get(&ref));
    EXPECT_TRUE(ref.IsEmpty());
    text->Set(L"nowhere");
    // The cast picks the overload, since a bare nullptr would fit both the text and the value
    // version. Neither call has a result to check; they only have to return.
    text->Set(static_cast<const gcStringValue*>(nullptr));
}

TEST_F(gcSystemStringsTest, ObjectAndEntryNames) {
    gcEntity* crate = MakeEntity(1);
    crate->SetName("Crate");
    cEnumeration* colours = MakeEnum(2, 3);
    colours->SetName("Colours");
    colours->GetEntry(1)->SetName("Red");
    const uint32_t red = colours->Get(1).GetSubHandle().GetValue();
    fixture::EntrySel entry;
    entry.primary = gcDesiredEnumerationEntryHelper::kEntry;
    entry.enumeration = R<cEnumeration>(2);
    entry.sub = red;
    fixture::EntrySel wrongSalt = entry;
    // Flipping one bit in the upper half keeps the low 16 bits equal to those of the real entry.
    // The lookup must therefore compare the whole sub-handle, or it would still find "Red".
    wrongSalt.sub = red ^ 0x00020000u;
    const Node crateSel = fixture::DesiredEntity(1);
    Frame frame({crate});
    const struct {
        const char* what;
        Node node;
        std::wstring expected;
    } cases[] = {
        {"an entity's data name", fixture::ObjectStrings(0, crateSel), L"Crate"},
        {"a selector finding nothing", fixture::ObjectStrings(0, fixture::DesiredEntity(2)), L"???"},
        {"no selector", fixture::ObjectStrings(0, None()), L"???"},
        {"an entry with its enumeration", fixture::ObjectStrings(1, None(), entry), L"Colours.Red"},
        {"an entry's own name", fixture::ObjectStrings(2, None(), entry), L"Red"},
        {"an entry that is not there", fixture::ObjectStrings(2, None(), wrongSalt), L"???"},
        {"an empty entry selector", fixture::ObjectStrings(1, None(), {}), L""},
        {"an older block has no entry", fixture::ObjectStrings(2, None(), {}, 1), L""},
        {"another kind", fixture::ObjectStrings(3, crateSel, entry), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const gcStringValue* v = Value(c.node, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Out(v), c.expected);
    }
}

TEST_F(gcSystemStringsTest, LanguageBuildAndNetworkTexts) {
    const struct {
        const char* what;
        Node node;
        std::wstring expected;
    } cases[] = {
        {"English", fixture::LanguageStrings(Num(0)), L"English"},
        {"Spanish in Spanish", fixture::LanguageStrings(Num(1.5f)), L"Espa\u00F1ol"},
        {"language 15", fixture::LanguageStrings(Num(15)), L"???"},
        {"language -1", fixture::LanguageStrings(Num(-1)), L"???"},
        {"the build date", fixture::GameStrings(0), std::wstring(s_sTimeStamp, s_sTimeStamp + strlen(s_sTimeStamp))},
        {"build kind 2", fixture::GameStrings(2), L""},
        {"a network user", fixture::NetworkUserStrings(Num(0), Num(0)), L""},
        {"a listed session", fixture::SessionStrings(0, Num(0)), L""},
        {"a session source 2", fixture::SessionStrings(2, Num(0)), L""},
        {"a scoreboard without rows", fixture::ScoreboardStrings(1, 7, {}, Num(0)), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Out(Value(c.node)), c.expected);
    }
    // The pointer is fetched once so that both ends of the range come from the same string.
    // Building a wide string from the range widens each char singly, which is enough for plain
    // ASCII.
    const char* info = cGetBuildInfo();
    EXPECT_EQ(Out(Value(fixture::GameStrings(1))), std::wstring(info, info + strlen(info)));
    nwNetworkManager::s_session.SetName(L"Lobby");
    EXPECT_EQ(Out(Value(fixture::SessionStrings(1, None()))), L"Lobby");
    // Same source as the line above, but with kind 1, which reads nothing even though the session
    // has a name.
    EXPECT_EQ(Out(Value(fixture::SessionStrings(1, None(), 1))), L"");
    // The value can be written as far as its type goes, so the call is accepted; the name must
    // stay as it was.
    LValue(fixture::SessionStrings(1, None()))->Set(L"Renamed");
    EXPECT_STREQ(nwNetworkManager::s_session.GetName(), L"Lobby") << "sessions are not renamed";
}

TEST_F(gcSystemStringsTest, EventTextOnlyWhileAnEventRuns) {
    // Read once, before any event runs, and used throughout. The same object has to answer
    // differently as the frame comes and goes, so it can't keep the text it saw earlier.
    const gcStringValue* v = Value(fixture::EventString());
    EXPECT_EQ(Out(v), L"???");
    {
        Frame frame({});
        EXPECT_EQ(Out(v), L"") << "a run without text";
        wchar_t text[] = L"Hello";
        frame.params.m_pText = text;
        EXPECT_EQ(Out(v), L"Hello");
        EXPECT_EQ(Out(v, 3), L"He");
    }
    EXPECT_EQ(Out(v), L"???");
}

TEST_F(gcSystemStringsTest, DisplayNames) {
    Make<nwScoreboard>(3)->SetName("Board");
    const struct {
        Node node;
        const char* before;
        std::string expected;
    } cases[] = {
        {fixture::PlayerStrings(None()), "x:", "x:Player[0].???"},
        {fixture::UserStrings(None()), "", "User[0].???"},
        {fixture::NetworkUserStrings(None(), None()), "", "NetworkUser[0][0].???"},
        {fixture::SessionStrings(1, None()), "", "Session[Current].???"},
        {fixture::SessionStrings(0, None()), "", "Session[0].???"},
        {fixture::ScoreboardStrings(0, 7, R<nwScoreboard>(3), None()), "", "Scoreboard[Board][0].???"},
        {fixture::ObjectStrings(0, None()), "", "<none>.???"},
        {fixture::ObjectStrings(1, None(), {}), "", ".???"},
        {fixture::LanguageStrings(None()), "old", "LanguageName( 0 )"},
        {fixture::GameStrings(1), "", "Game.???"},
        {fixture::EventString(), "", "EventString"},
    };
    for (const auto& c : cases) EXPECT_EQ(Name(Value(c.node), c.before), c.expected);
    // A text box's name replaces the output: the widget selector's text, ".Text", "[index]".
    char widget[256] = "";
    // The selector is asked for its own text, so the two checks below depend only on what is added
    // to it. Mode 1 appends the index in brackets; mode 0 ignores it and leaves it out.
    ReadAs<gcDesiredUIWidget>(fixture::DesiredWidget(1, 0))->GetText(widget);
    EXPECT_EQ(Name(Value(fixture::UITextString({}, 1, 4)), "old"), std::string(widget) + ".Text[4]");
    EXPECT_EQ(Name(Value(fixture::UITextString({}, 0, 4)), "old"), std::string(widget) + ".Text");
}

TEST_F(gcSystemStringsTest, BlocksOutsideTheirVersionsFailAndLeaveDefaults) {
    // Each node carries a version just beside those its kind accepts. Where two are accepted both
    // edges are tried: text boxes read versions 2 and 3, so 1 and 4 must fail.
    const struct {
        const char* what;
        Node node;
    } cases[] = {
        {"text box 1", fixture::UITextString({}, 1, 4, 1)},
        {"text box 4", fixture::UITextString({}, 1, 4, 4)},
        {"player 1", fixture::PlayerStrings(Num(1), 1, 1)},
        {"player 3", fixture::PlayerStrings(Num(1), 1, 3)},
        {"user 1", fixture::UserStrings(Num(1), 1, 1)},
        {"network user 2", fixture::NetworkUserStrings(Num(1), Num(1), 1, 2)},
        {"session 2", fixture::SessionStrings(1, Num(1), 1, 2)},
        {"scoreboard 2", fixture::ScoreboardStrings(1, 1, {}, Num(1), 2)},
        {"object 3", fixture::ObjectStrings(1, None(), {}, 3)},
        {"language 2", fixture::LanguageStrings(Num(1), 2)},
        {"game 0", fixture::GameStrings(1, 0)},
        {"event 2", fixture::EventString(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from true means that the reader has to report the failure itself. The object is
        // still created, so callers must look at the flag and not only at the pointer.
        bool ok = true;
        gcStringValue* v = Value(c.node, &ok);
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    // The block holds a player node and kind 1. An empty node and kind 0 show that the fields were
    // left at their defaults and not filled before the version was refused.
    auto* player = static_cast<gcPlayerStrings*>(Value(fixture::PlayerStrings(Num(1), 1, 3), &ok));
    EXPECT_TRUE(player->m_player.IsEmpty());
    EXPECT_EQ(player->m_nKind, 0);
}

TEST_F(gcSystemStringsTest, CopiesAreDeepAndVisitTheirParts) {
    gcPlayer::Get(1)->SetName(L"One");
    gcPlayerStrings* source = static_cast<gcPlayerStrings*>(Value(fixture::PlayerStrings(Num(1))));
    gcPlayerStrings* copy = static_cast<gcPlayerStrings*>(gcPlayerStrings::New(&pool, nullptr));
    copy->AssignCopy(source);
    EXPECT_EQ(Out(copy), L"One");
    // Equal text alone would also pass if both shared one number node, and deleting the copy would
    // then take the node away from the source.
    EXPECT_NE(copy->m_player.Get(), source->m_player.Get()) << "its own number node";
    std::vector<cBase*> seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer, and the vector
    // reaches it through the user argument. The order is fixed too: the object reports itself
    // first and then its number node.
    copy->VisitReferences(
        ~0u, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &seen, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], copy);
    EXPECT_EQ(seen[1], copy->m_player.Get());
    // The copies were made here and not by the reader, so the test has to delete them itself.
    delete copy;

    gcObjectStrings* object = static_cast<gcObjectStrings*>(Value(fixture::ObjectStrings(0, fixture::DesiredEntity(1))));
    gcObjectStrings* objectCopy = static_cast<gcObjectStrings*>(gcObjectStrings::New(&pool, nullptr));
    objectCopy->AssignCopy(object);
    ASSERT_NE(objectCopy->m_object.Get(), nullptr);
    EXPECT_NE(objectCopy->m_object.Get(), object->m_object.Get());
    // The selector is held through a base pointer, so comparing types shows that the copy is of
    // the same kind and not merely some other selector.
    EXPECT_EQ(objectCopy->m_object->GetType(), object->m_object->GetType());
    delete objectCopy;
}

TEST_F(gcSystemStringsTest, DamagedBlocksFailOrReadWhole) {
    const Node node = fixture::ObjectStrings(1, fixture::DesiredEntity(1), {});
    // The callback runs once for each damaged copy and returns whether the read succeeded. A
    // failed read may still leave an object, so the object is tried out whatever the flag says.
    ReadDamagedCopies(RecordFile(node), 3, [&](const std::vector<uint8_t>& bytes) {
        bool ok = false;
        const cBase* v = ReadRecordFile(bytes, gcStringValue::Type(), &ok);
        // Whatever was read must still answer without running past anything.
        if (const gcStringValue* value = dcast<const gcStringValue*>(v)) {
            // Damaged bytes can form a NaN or a huge number, and turning one into an integer could
            // raise a floating-point exception while traps are on.
            FloatTrapsOff off;
            // The text is ignored: what counts is the guard check inside Out.
            Out(value);
            char name[512] = "";
            value->GetName(name);
        }
        // One copy at a time: thousands of them would not fit the pool together.
        if (v) {
            // The reader keeps its objects in `read`, and the newest one is at the back. It must
            // be taken off the list as well as deleted, or the fixture would hold a dangling
            // pointer.
            delete read.back();
            read.pop_back();
        }
        return ok;
    });
}

// A table of three rows: a text column of 8 characters, a byte column, a string-table
// column over "alpha", "beta", "gamma", and an empty fourth slot.
class gcTableStringTest : public gcSystemStringsTest {
protected:
    void SetUp() override {
        gcSystemStringsTest::SetUp();
        strings = Table(1, {u"alpha", u"beta", u"gamma"});
        table = Make<gcTableTemplate>(2);
        table->SetName("Scores");
        // Four column names give the table four slots, of which only three are filled. Slot 3 thus
        // tests an empty column and index 4 one past the last.
        table->SetColumnNames(MakeEnum(3, 4));
        table->Reset(&objects, false);
        text = static_cast<gcTableColumnStringBuffer*>(gcTableColumnStringBuffer::New(&objects, table));
        // Room for seven characters and the terminator, which is why "Penelope Pitstop" later ends
        // up as "Penelop".
        text->m_nBufferLength = 8;
        table->SetColumn(0, text);
        bytes = static_cast<gcTableColumnByte*>(gcTableColumnByte::New(&objects, table));
        table->SetColumn(1, bytes);
        names = static_cast<gcTableColumnStringTable*>(gcTableColumnStringTable::New(&objects, table));
        names->m_stringTable = cHandleT<gcStringTable>(strings);
        table->SetColumn(2, names);
        // Rows are added once the columns are in place and before any cell is filled. The byte
        // cells then hold 0, 10 and 20, and the text cells "row0" to "row2".
        table->SetNumRows(3);
        for (int row = 0; row < 3; ++row) {
            const std::wstring t = L"row" + std::to_wstring(row);
            text->Set(row, t.c_str(), false);
            bytes->Set(row, 10.0f * static_cast<float>(row));
        }
    }
    static Node Cell(const Node& row, const Node& column, uint32_t version = 2) {
        return fixture::TableString(7, R<gcTableTemplate>(2), row, column, version);
    }
    static Node Cell(float row, float column) { return Cell(Num(row), Num(column)); }
    // Reads the column directly and not through a string node, so the write tests don't depend on
    // the reading code they sit beside.
    std::wstring TextCell(int row) const {
        wchar_t out[16];
        text->Get(row, out, 16);
        return out;
    }

    gcStringTable* strings = nullptr;
    gcTableTemplate* table = nullptr;
    gcTableColumnStringBuffer* text = nullptr;
    gcTableColumnByte* bytes = nullptr;
    gcTableColumnStringTable* names = nullptr;
};

TEST_F(gcTableStringTest, ReadsTheCellOfTheTruncatedRowAndColumn) {
    // Cutting goes toward zero: -0.5 becomes row 0, while -1 is outside. A cell that can't be
    // found still reads as an empty text from a block that loaded correctly, so `ok` stays true in
    // every case.
    const struct {
        const char* what;
        Node node;
        std::wstring expected;
    } cases[] = {
        {"row 2.7 is row 2", Cell(2.7f, 0), L"row2"},
        {"row -0.5 is row 0", Cell(-0.5f, 0), L"row0"},
        {"a byte", Cell(2, 1.9f), L"20"},
        {"a string-table cell", Cell(1, 2), L"beta"},
        {"row = rows", Cell(3, 0), L""},
        {"row -1", Cell(-1, 0), L""},
        {"an empty slot", Cell(0, 3), L""},
        {"column = columns", Cell(0, 4), L""},
        {"column -1", Cell(0, -1), L""},
        {"the older block names the table alone", Cell(Num(1), Num(0), 1), L"row1"},
        {"a selector finding nothing", fixture::TableString(1, {}, Num(0), Num(0)), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const gcStringValue* v = Value(c.node, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Out(v), c.expected);
    }
    EXPECT_EQ(Out(Value(Cell(0, 0)), 3), L"ro");
    EXPECT_EQ(Name(Value(Cell(None(), None())), "x:"), "x:Scores[0, 0]");
}

TEST_F(gcTableStringTest, WritesReachTextAndNumberCellsButNeverStringTableCells) {
    LValue(Cell(1, 0))->Set(L"new");
    EXPECT_EQ(TextCell(1), L"new");
    // The text is turned into a number before it is stored: 300 doesn't fit a byte, and 300 - 256
    // leaves 44.
    LValue(Cell(1, 1))->Set(L"300");
    EXPECT_EQ(bytes->Get(1), 44.0f) << "the byte keeps the low 8 bits";
    // Column 2 holds references into a string table, 3 is an empty slot and -1 lies outside. None
    // may be written, and the checks below also make sure that the table's own string and the
    // neighbouring rows are unchanged.
    for (float column : {2.0f, 3.0f, -1.0f}) LValue(Cell(1, column))->Set(L"zzz");
    LValue(Cell(3, 0))->Set(L"zzz");
    EXPECT_EQ(W(strings->Get(1)), L"beta");
    EXPECT_EQ(TextCell(0), L"row0");
    EXPECT_EQ(TextCell(2), L"row2");
    // A null value stores the cleared buffer; a value's text is cut to the cell.
    LValue(Cell(0, 0))->Set(static_cast<const gcStringValue*>(nullptr));
    EXPECT_EQ(TextCell(0), L"");
    // Player 0 has no name yet, so the cell is overwritten with an empty text instead of keeping
    // "row2".
    LValue(Cell(2, 0))->Set(Value(fixture::PlayerStrings(Num(0))));
    EXPECT_EQ(TextCell(2), L"");
    gcPlayer::Get(0)->SetName(L"Penelope Pitstop");
    // Goes through the script node that sets strings, so the same limits are checked on the path a
    // script takes.
    EXPECT_EQ(Run({fixture::SetString(Cell(2, 0), fixture::PlayerStrings(Num(0)))}), 0.0f);
    EXPECT_EQ(TextCell(2), L"Penelop");
    EXPECT_EQ(Run({fixture::SetString(Cell(2, 2), fixture::PlayerStrings(Num(0)))}), 0.0f);
    EXPECT_EQ(W(strings->Get(2)), L"gamma");
}

TEST_F(gcTableStringTest, ReferencesComeFromStringTableCellsOnly) {
    // A recognisable handle put in before each call shows whether Get replaced it, cleared it or
    // left it alone.
    const gcStringHandle marker(strings, cSubHandleT<gcString>(0x12340000u));
    gcStringHandle ref = marker;
    EXPECT_TRUE(Value(Cell(1, 2))->Get(&ref));
    EXPECT_EQ(ref, strings->GetStringHandle(1));
    ref = marker;
    EXPECT_FALSE(Value(Cell(1, 0))->Get(&ref)) << "a text cell names no string";
    EXPECT_TRUE(ref.IsEmpty());
    ref = marker;
    // The return value and the handle have to be read together: true with a new handle for a
    // string-table cell, false with a cleared one for a text cell, and true with an untouched one
    // when there is no cell.
    EXPECT_TRUE(Value(Cell(3, 2))->Get(&ref)) << "no cell";
    EXPECT_EQ(ref, marker) << "left as it was";
    EXPECT_EQ(Eval(fixture::StringIndex(1, {}, Cell(2, 2))), 2.0f);
    // A text cell gives no reference to look up, so the index comes out as 0, the same number as
    // for the first string.
    EXPECT_EQ(Eval(fixture::StringIndex(1, {}, Cell(2, 0))), 0.0f);
}

// A game whose settings hold a profile string set (three entries: "Hero", "Sidekick"
// and a default that names nothing) and a saved-game set (two entries), and two
// profiles reset from them.
class gcProfileStringTest : public gcSystemStringsTest {
protected:
    // The order matters: the game creates the settings, the string sets are added to them, and
    // only then are the profiles reset, because the reset takes its texts from the sets. Sets and
    // profiles are created in the settings' own pool and kept in its lists, so TearDown tracks
    // none of them separately.
    void SetUp() override {
        gcSystemStringsTest::SetUp();
        strings = Table(1, {u"Hero", u"Sidekick", u"Castle", u"Moat"});
        profileNames = MakeEnum(2, 3);
        saveNames = MakeEnum(3, 2);
        ASSERT_NE(gcGame::Create(), nullptr);
        settings = gcGameSettings::Get();
        ASSERT_NE(settings, nullptr);
        cMemPool* gamePool = cMemPool::GetPoolFromPtr(settings);
        // Entry i gets the i-th sub-handle, and 0 stands for an entry without a default string.
        settings->m_profileStringSets.Add(MakeSet(gamePool, profileNames, {Sub(0), Sub(1), 0}));
        settings->m_saveGameStringSets.Add(MakeSet(gamePool, saveNames, {Sub(2), Sub(3)}));
        for (int i = 0; i < 2; ++i) {
            auto* profile = static_cast<gcProfile*>(gcProfile::New(gamePool, settings));
            settings->m_profiles.Add(profile);
            profile->ResetStrings();
        }
    }
    // The game goes first, as its sets refer to the string table and enumerations of the base
    // fixture. One test deletes the game itself; this second delete does nothing as long as
    // s_pGame is null by then.
    void TearDown() override {
        delete gcGame::s_pGame;
        gcSystemStringsTest::TearDown();
    }
    // `subs` needs one element per entry of `names`, since the set is sized from it and its
    // defaults are filled by entry index.
    gcStringSet* MakeSet(cMemPool* pool, const cEnumeration* names, std::vector<uint32_t> subs) {
        auto* set = static_cast<gcStringSet*>(gcStringSet::New(pool, settings));
        set->m_enumeration = cHandleT<cEnumeration>(names);
        set->SetSize(static_cast<int>(subs.size()));
        for (size_t i = 0; i < subs.size(); ++i)
            if (subs[i]) set->m_defaults[static_cast<int>(i)] = gcStringHandle(strings, cSubHandleT<gcString>(subs[i]));
        return set;
    }
    // The number and the pointer must mean the same enumeration: the node stores the number, while
    // the entry's sub-handle is taken from the live object.
    static fixture::EntrySel Entry(unsigned int enumeration, const cEnumeration* names, int index) {
        fixture::EntrySel e;
        e.primary = gcDesiredEnumerationEntryHelper::kEntry;
        e.enumeration = R<cEnumeration>(enumeration);
        e.sub = names->Get(index).GetSubHandle().GetValue();
        return e;
    }
    // Only 2 and 3 make sense for `enumeration`; anything but 2 is paired with the saved-game
    // names.
    Node ProfileText(const Node& profile, unsigned int enumeration, int index) const {
        return fixture::ProfileString(profile, Entry(enumeration, enumeration == 2 ? profileNames : saveNames, index));
    }

    gcStringTable* strings = nullptr;
    cEnumeration* profileNames = nullptr;
    cEnumeration* saveNames = nullptr;
    gcGameSettings* settings = nullptr;
};

TEST_F(gcProfileStringTest, TextsStartFromTheSetsDefaults) {
    // The entry's enumeration decides which set is used, so index 1 gives "Sidekick" from one and
    // "Moat" from the other. Profile 1.9 is cut to 1, and 2 and -1 lie outside the two profiles.
    const struct {
        Node node;
        std::wstring expected;
    } cases[] = {
        {ProfileText(Num(0), 2, 0), L"Hero"},          {ProfileText(Num(1.9f), 2, 1), L"Sidekick"},
        {ProfileText(Num(0), 2, 2), L""},              {ProfileText(Num(0), 3, 1), L"Moat"},
        {ProfileText(Num(2), 2, 0), L""},              {ProfileText(Num(-1), 2, 0), L""},
        {fixture::ProfileString(Num(0), {}), L""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Out(Value(cases[i].node)), cases[i].expected);
    }
}

TEST_F(gcProfileStringTest, WritesReachOneProfileAndKeep255Characters) {
    const std::wstring long300(300, L'w');
    LValue(ProfileText(Num(1), 2, 0))->Set(long300.c_str());
    // The buffer is larger than the text that was set, so the cut to 255 must come from the
    // profile. The usual 256 would give the same result whatever was stored.
    EXPECT_EQ(Out(Value(ProfileText(Num(1), 2, 0)), 512), long300.substr(0, 255));
    EXPECT_EQ(Out(Value(ProfileText(Num(0), 2, 0))), L"Hero") << "the other profile keeps its text";
    LValue(ProfileText(Num(0), 3, 0))->Set(L"Keep");
    EXPECT_EQ(Out(Value(ProfileText(Num(0), 3, 0))), L"Keep");
    LValue(ProfileText(Num(0), 2, 2))->Set(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(Out(Value(ProfileText(Num(0), 2, 2))), L"");
    LValue(ProfileText(Num(5), 2, 0))->Set(L"nowhere");
    for (int p = 0; p < 2; ++p) {
        // Eight characters hold "nowhere" and its terminator exactly, so a stray write would be
        // recognised in full.
        wchar_t out[8] = L"#";
        settings->GetProfile(p)->GetString(profileNames->Get(0), out, 8);
        EXPECT_NE(std::wstring(out), L"nowhere");
    }
    // A profile reset takes the defaults back.
    settings->GetProfile(1)->ResetStrings();
    EXPECT_EQ(Out(Value(ProfileText(Num(1), 2, 0))), L"Hero");
}

TEST_F(gcProfileStringTest, AnEntryOfNoSetWritesNothing) {
    cEnumeration* other = MakeEnum(4, 2);
    const gcProfile* profile = settings->GetProfile(0);
    // GetString on a profile leaves the buffer alone when the entry belongs to no set, and the '#'
    // makes that visible. The string node asked for the same entry further down gives an empty
    // text instead.
    wchar_t out[8] = L"#";
    profile->GetString(other->Get(0), out, 8);
    EXPECT_STREQ(out, L"#");
    // The right enumeration with a sub-handle that matches none of its entries: finding the set is
    // not enough, the entry has to be valid as well.
    profile->GetString(gcEnumEntryPair(profileNames, cSubHandleT<cEnumerationEntry>(0x00780001u)), out, 8);
    EXPECT_STREQ(out, L"#") << "an entry that is not valid";
    profile->GetString(profileNames->Get(1), out, 4);
    EXPECT_STREQ(out, L"Sid");
    EXPECT_EQ(Out(Value(fixture::ProfileString(Num(0), Entry(4, other, 0)))), L"");
    // Ends the game early to show that the value looks the settings up on each read. The
    // enumerations belong to the base fixture, so the entry can still be built afterwards.
    delete gcGame::s_pGame;
    EXPECT_EQ(gcGameSettings::Get(), nullptr);
    EXPECT_EQ(Out(Value(ProfileText(Num(0), 2, 0))), L"") << "no game";
}

TEST_F(gcProfileStringTest, NameReplacesTheOutput) {
    const std::string name = Name(Value(ProfileText(None(), 2, 0)), "old");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix and also proves that "old" is gone. The text between the brackets is left open.
    EXPECT_EQ(name.rfind("Profile[0].String[", 0), 0u) << name;
    EXPECT_EQ(name.back(), ']');
}

}  // namespace
}  // namespace stringtest
