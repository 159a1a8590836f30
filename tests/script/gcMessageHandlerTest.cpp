// Message handlers: what each kind runs and answers, whether a handler is empty,
// and the data block.
#include <gtest/gtest.h>

#include "script/gcFunction.h"
#include "script/gcMessageHandler.h"
#include "tests/script/StateInfoFixture.h"

namespace statetest {
namespace {

using MsgHandler = gcMessageHandler;

// Checks message handlers both as objects set up in code and as records read from a file. OwnerOn
// puts a handler on the owner directly, while EventNode, Handler and File compose the bytes that
// ReadHandler turns back into one. Most checks call Process or IsEmpty on a single handler; one
// sends a message through a state machine instead, to see which handler gets it first. Hooks and
// the log show whether an event really ran.
Node EventNode(const Nodes& actions) {
    return [=](DataFileWriter& w) {
        w.Object(script_id::kEvent);
        fixture::Event(w, 2, actions);
    };
}

// Writes the fields in the order of the block: message reference, sub id, kind, function
// reference, then the event record. Version 2 is the accepted one, so a test passes another only
// to have the block refused.
Node Handler(ObjRef message, uint32_t sub, int kind, ObjRef function, const Node& event, uint32_t version = 2) {
    return [=](DataFileWriter& w) {
        w.Object(278).Begin(version);
        WriteObjRef(w, message);
        w.U32(sub);
        w.S32(kind);
        WriteObjRef(w, function);
        Record(w, event);
        w.End();
    };
}

class gcMessageHandlerTest : public StateInfoTest {
protected:
    // The offset 0x100 makes Function(1, ...) the object with second id 0x101, which the test of
    // the data block spells out by hand. Both have to change together.
    gcFunction* Function(unsigned int n, std::vector<int> ids) {
        gcFunction* f =
            static_cast<gcFunction*>(set->CreateObject(gcFunction::Type(), cGUID(kGuid, 0x100 + n), false, 0, false));
        // No file is read for this function, so the flag is set by hand.
        f->SetFlags(cObject::kLoaded);
        // Inserting at the current size appends, so the actions run in the order of ids.
        for (int id : ids) f->m_event.GetActions().Insert(f->m_event.GetActions().GetSize(), Hook(id));
        return f;
    }
    // One handler read from its record; `ok` gets Read's answer.
    gcMessageHandler* ReadHandler(const std::vector<uint8_t>& bytes, bool* ok) {
        // The counter gives every read a file name of its own, which matters when many damaged
        // copies are read in one test.
        const std::string name = "handler" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        cBase* object = nullptr;
        *ok = false;
        {
            // The outer block has version 1 as written by File. CreateBase makes the object from
            // its class id, and Read then takes the handler's own block. The inner scope ends the
            // block before the file is closed.
            cReadBlock outer(file, 1);
            if (outer.CreateBase(&pool, nullptr, object, gcMessageHandler::Type()) && object)
                *ok = object->Read(file, &pool);
            // Moves past whatever a failed or partial read left over in the block.
            outer.Skip();
        }
        file.Close(true);
        // The handler goes to the owner even when its read failed, so callers may use a non-null
        // result without freeing it.
        if (object) owner.Add(static_cast<gcMessageHandler*>(object));
        return static_cast<gcMessageHandler*>(object);
    }
    static std::vector<uint8_t> File(const Node& record) {
        DataFileWriter w;
        w.Begin(1);
        record(w);
        w.End();
        return w.Finish();
    }
};

TEST_F(gcMessageHandlerTest, EachKindRunsItsEventOnACopyOfTheRecord) {
    // With 4 as parameter 0 the hook returns 4 + 1 = 5 and writes 99 into local 0 of the current
    // record. The caller's record must still hold 0 there, which proves that the event worked on a
    // copy.
    const int scribble = AddHook([] {
        gcEventStackData* d = gcEvent::GetCurStackData();
        d->m_fLocals[0] = 99.0f;
        d->m_fReturnValue = d->m_fParams[0] + 1.0f;
        return 1.0f;
    });
    gcFunction* f = Function(1, {scribble});
    MsgHandler* inlineEvent = OwnerOn(kMsgX, MsgHandler::kRunEvent, {scribble});
    MsgHandler* noEvent = OwnerOn(kMsgX, MsgHandler::kRunEvent);
    MsgHandler* function = OwnerOn(kMsgX, MsgHandler::kRunFunction);
    function->m_function = cHandle(f);
    MsgHandler* noFunction = OwnerOn(kMsgX, MsgHandler::kRunFunction);
    // This handler and the one of kind 7 carry the same event as the first, so a result of 0 and
    // not 5 shows that their kind keeps it from running.
    MsgHandler* swallow = OwnerOn(kMsgX, MsgHandler::kSwallow, {scribble});
    MsgHandler* unknown = OwnerOn(kMsgX, 7, {scribble});
    const struct {
        MsgHandler* handler;
        float result;
    } cases[] = {{inlineEvent, 5.0f}, {noEvent, 0.0f}, {function, 5.0f},
                 {noFunction, 0.0f},  {swallow, 0.0f}, {unknown, 0.0f}};
    for (const auto& c : cases) {
        gcEventStackData data(4.0f);
        EXPECT_EQ(c.handler->Process(gcEventParams(), data), c.result);
        EXPECT_EQ(data.m_fLocals[0], 0.0f);
    }
    // The switch stops inline events and functions alike: the same handlers that gave 5 above now
    // give 0.
    gcEvent::SetEventsEnabled(0);
    EXPECT_EQ(inlineEvent->Process(gcEventParams(), gcEventStackData(4.0f)), 0.0f);
    EXPECT_EQ(function->Process(gcEventParams(), gcEventStackData(4.0f)), 0.0f);
}

TEST_F(gcMessageHandlerTest, AHandlerWithoutItsFunctionStillStopsTheDispatch) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    // The state's handler would write "state" to the log. The log stays empty, so the owner's
    // handler is asked first and takes the message although it has nothing to run.
    On(a, kMsgX, gcStateHandlerBase::kRunEvent, {Log("state")});
    OwnerOn(kMsgX, MsgHandler::kRunFunction);
    gcStateInfo info(nullptr, nullptr);
    info.Reset(cHandleT<gcStateMachine>(m), a);
    EXPECT_EQ(Send(info, kMsgX), 0.0f);
    EXPECT_EQ(Log(), "");
}

TEST_F(gcMessageHandlerTest, IsEmptyTellsWhetherTheHandlerWouldDoAnything) {
    gcFunction* f = Function(1, {});
    const int any = Log("x");
    MsgHandler* withActions = OwnerOn(kMsgX, MsgHandler::kRunEvent, {any});
    MsgHandler* emptyEvent = OwnerOn(kMsgX, MsgHandler::kRunEvent);
    // An event without actions counts as empty just as a missing event does.
    emptyEvent->m_event = Event(emptyEvent, {});
    MsgHandler* noEvent = OwnerOn(kMsgX, MsgHandler::kRunEvent);
    MsgHandler* function = OwnerOn(kMsgX, MsgHandler::kRunFunction);
    function->m_function = cHandle(f);
    MsgHandler* noFunction = OwnerOn(kMsgX, MsgHandler::kRunFunction);
    MsgHandler* swallow = OwnerOn(kMsgX, MsgHandler::kSwallow);
    // The kind is what counts: 3 is not a kind that runs anything, so the action in its event does
    // not make the handler non-empty.
    MsgHandler* other = OwnerOn(kMsgX, 3, {any});
    // Swallowing needs no event or function, but without a message there is nothing to swallow.
    MsgHandler* noMessage = OwnerOn(kMsgX, MsgHandler::kSwallow);
    noMessage->m_message = gcMessageRef();
    EXPECT_FALSE(withActions->IsEmpty());
    EXPECT_TRUE(emptyEvent->IsEmpty());
    EXPECT_TRUE(noEvent->IsEmpty());
    EXPECT_FALSE(function->IsEmpty());
    EXPECT_TRUE(noFunction->IsEmpty());
    EXPECT_FALSE(swallow->IsEmpty());
    EXPECT_TRUE(other->IsEmpty());
    EXPECT_TRUE(noMessage->IsEmpty());
}

TEST_F(gcMessageHandlerTest, TheBlockNamesTheMessageTheFunctionAndTheEvent) {
    gcFunction* f = Function(1, {});
    const ObjRef messages{cEnumeration::Type()->GetTypeId(), 1, 2};
    const ObjRef function{gcFunction::Type()->GetTypeId(), kGuid, 0x101};
    // The record carries a function and an event at once, although its kind uses only the
    // function. Both must be read whatever the kind is.
    const std::vector<uint8_t> good =
        File(Handler(messages, 0x10000u | kMsgX, MsgHandler::kRunFunction, function, EventNode({Return(Num(3))})));
    bool ok = false;
    MsgHandler* h = ReadHandler(good, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(h->Answers(Msg(kMsgX)));
    EXPECT_EQ(h->m_nKind, MsgHandler::kRunFunction);
    EXPECT_EQ(h->m_function.Get(), f);
    ASSERT_NE(h->m_event.Get(), nullptr);
    // Applying the event directly gives its 3, which Process would not do for this kind.
    EXPECT_EQ(h->m_event->Apply(gcEventParams(), gcEventStackData()), 3.0f);
    char name[cName::kSize] = {};
    h->GetName(name);
    EXPECT_STREQ(name, "???");

    // Another version keeps the defaults, and a null message answers nothing.
    MsgHandler* old = ReadHandler(File(Handler(messages, 0x10000u | kMsgX, MsgHandler::kSwallow, {}, nullptr, 1)), &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(old->Answers(Msg(kMsgX)));
    EXPECT_FALSE(old->Answers(gcMessageRef()));
    // The record asked for kSwallow, so kRunEvent here is the default and not a value read.
    EXPECT_EQ(old->m_nKind, MsgHandler::kRunEvent);

    // Process is called on every handler that came into being, including those whose read failed,
    // since these too must be fit to run.
    ReadDamagedCopies(good, 3, [&](const std::vector<uint8_t>& bytes) {
        bool r = false;
        if (MsgHandler* damaged = ReadHandler(bytes, &r)) damaged->Process(gcEventParams(), gcEventStackData());
        return r;
    });
}

}  // namespace
}  // namespace statetest
