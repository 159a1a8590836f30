// State machine file forms: the current machine block with its state table, and the
// two older forms whose state tables, states, functions and default handlers are
// converted on reading.
#include <cstdio>

#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "script/gcFlowControl.h"
#include "script/gcStateMachine.h"

namespace {

// A temporary owning array in the machine's pool, so that what it reads can move into
// the machine's own arrays.
template <typename T>
cBaseArrayT<T>* NewTempArray(gcStateMachine* machine) {
    // The array gets the machine as its owner, as m_states and m_functions do, and the caller
    // deletes it. A machine outside any pool gets a plain allocation.
    cMemPool* pool = cMemPool::GetPoolFromPtr(machine);
    return pool ? new (pool, __FILE__, __LINE__) cBaseArrayT<T>(machine) : new cBaseArrayT<T>(machine);
}

// "Machine.State", the base state's name for an override, "???" for a state that does
// not resolve.
void GetOldStateName(const gcStateRef& ref, char* out, int size) {
    const cName machine = ref.GetHandle().GetName();
    const gcState* state = ref.GetSubObject(0);
    const char* name = "???";
    if (state) {
        const gcState* base = state->GetBaseState().GetSubObject(0);
        // An override may not yet have its base's name, since Reset is what copies it, so the base
        // is asked directly.
        name = (base ? base : state)->GetNameRef().Get();
    }
    snprintf(out, static_cast<size_t>(size), "%s.%s", machine.Get(), name);
}

// A comment action at the front of the event's list.
void InsertComment(gcEvent* event, const char* format, const gcStateRef& ref) {
    char name[gcStateRef::kNameSize];
    GetOldStateName(ref, name, sizeof(name));
    // The longer of the two formats used puts 22 characters around the name, which fits in the
    // extra 32. The format must contain exactly one %s.
    char text[gcStateRef::kNameSize + 32];
    snprintf(text, sizeof(text), format, name);
    cMemPool* pool = cMemPool::GetPoolFromPtr(event);
    gcDoComment* comment = static_cast<gcDoComment*>(gcDoComment::Type()->New(pool, event));
    // A comment that cannot be made is dropped and the conversion goes on without it.
    if (!comment) return;
    comment->SetString(text);
    event->GetActions().Insert(0, comment);
}

}  // namespace

// --- Handlers --------------------------------------------------------------------------------

bool gcStateHandlerBase::ReadBase(cFile& file, cMemPool*) {
    // The handler base has a block of its own, nested in the derived handler's. On another version
    // the block is skipped whole and the failure is passed to the caller.
    cReadBlock block(file, 5);
    if (block.GetVersion() != 5) {
        block.Skip();
        return false;
    }
    m_message.Read(block);
    block.Read(m_nKind);
    m_function.Read(block);
    m_event.Read(block);
    m_targetState.Read(block);
    m_time.Read(block);
    // The reads above are not checked one by one; the block remembers damage, so one test at the
    // end covers them. After a failure the members may be partly filled.
    return !block.IsDamaged();
}

bool gcStateHandlerBase::Read(cFile& file, cMemPool* pool) { return ReadBase(file, pool); }

bool gcStateHandler::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first, so the nested base block is not tried under a version that is
    // not understood.
    if (block.GetVersion() != 1 || !ReadBase(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

bool gcStateDefaultHandler::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (block.GetVersion() != 2 || !ReadBase(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_exclusiveTo);
    block.Read(m_exceptIn);
    return !block.IsDamaged();
}

// --- States and functions --------------------------------------------------------------------

bool gcState::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // The name is read from the file as a nested block of the base class, ahead of this class's
    // own values.
    if (version < 1 || version > 2 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_subHandle.Read(block);
    m_link.Read(block);
    m_handlers.Read(block);
    bool overrides = false;
    // Version 1 stores no flag, so it stays false here. ReadOldStates later sets the flag from the
    // link for the states it places.
    if (version == 2) block.Read(overrides);
    m_bOverridesBase = overrides;
    return !block.IsDamaged();
}

bool gcStateFunction::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_subHandle.Read(block);
    // The event reads from the file rather than through this block, so its failure has to be
    // recorded in the block by hand to make the result false.
    if (!m_event.Read(file, pool)) block.MarkDamaged();
    return !block.IsDamaged();
}

// --- Machines --------------------------------------------------------------------------------

bool gcStateMachine::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The state table comes before the state bodies, so the slots and their sub-handles exist
    // before handlers that may refer to them are read. Version 3 has no such table. The results
    // are not tested here because a failure leaves the block damaged, which is checked further
    // down.
    if (version == 5)
        ReadStateTable(block);
    else if (version == 4)
        ReadOldStateTable(block);
    // The base machine must be known before the old default handlers are converted, since that
    // step searches it for its own "Default" state.
    m_baseMachine.Read(block);
    m_initialState.Read(block);
    if (version == 5) {
        m_states.Read(block);
        m_functions.Read(block);
    } else if (!block.IsDamaged() && ReadOldStates(block) && ReadOldFunctions(block)) {
        // A damaged block converts nothing more: the read fails anyway.
        ReadOldDefaultHandlers(block);
    }
    // Reset waits for a good read because it resolves links against both the states and the base
    // machine. A failed read leaves the members partly filled and the virtual table not rebuilt.
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

// The slot must already lie inside the array. A new state has no sub-handle of its own yet; the
// callers set it.
gcState* gcStateMachine::GetOrCreateState(int slot) {
    if (gcState* state = m_states.Get(slot)) return state;
    gcState* state = static_cast<gcState*>(gcState::Type()->New(cMemPool::GetPoolFromPtr(this), this));
    if (state) m_states.Set(slot, state);
    return state;
}

bool gcStateMachine::ReadStateTable(cReadBlock& block) {
    // Every slot takes at least its presence flag.
    int count = 0;
    if (!block.ReadCount(count, 1)) return false;
    m_states.SetSize(count);
    if (m_states.GetSize() != count) {
        block.MarkDamaged();
        return false;
    }
    for (int i = 0; i < count && !block.IsDamaged(); ++i) {
        bool present = false;
        block.Read(present);
        if (!present) {
            // The slot is emptied but kept, so later states stay at the positions their
            // sub-handles name.
            m_states.DeleteItem(i);
            continue;
        }
        gcState* state = GetOrCreateState(i);
        if (!state) {
            block.MarkDamaged();
            return false;
        }
        state->m_subHandle.Read(block);
        state->m_link.Read(block);
        bool overrides = false;
        block.Read(overrides);
        state->m_bOverridesBase = overrides;
    }
    return !block.IsDamaged();
}

bool gcStateMachine::ReadOldStateTable(cReadBlock& block) {
    // Entries name slots below kMaxOldTableSlots; any other is dropped. Each entry is
    // read straight into its slot's state (so that its link resolves through the
    // machine's pool); a later entry for a slot replaces an earlier one.
    bool named[kMaxOldTableSlots] = {};
    int count = 0;
    if (!block.ReadCount(count, 1)) return false;
    int size = 0;
    for (int i = 0; i < count && !block.IsDamaged(); ++i) {
        bool present = false;
        block.Read(present);
        if (!present) continue;
        StateHandle sub;
        sub.Read(block);
        const int slot = sub.GetIndex();
        if (slot >= kMaxOldTableSlots) {
            // The link of a dropped entry is still stepped over, or the next entry would be read
            // from the wrong place.
            gcStateRef::SkipRead(block, cMemPool::GetPoolFromPtr(this));
            continue;
        }
        if (slot >= m_states.GetSize()) m_states.SetSize(slot + 1);
        gcState* state = slot < m_states.GetSize() ? GetOrCreateState(slot) : nullptr;
        if (!state) {
            block.MarkDamaged();
            return false;
        }
        state->m_subHandle = sub;
        state->m_link.Read(block);
        // This form has no override flag, so a link that resolves is taken as an override.
        state->m_bOverridesBase = state->m_link.GetSubObject(0) != nullptr;
        named[slot] = true;
        if (slot + 1 > size) size = slot + 1;
    }
    if (block.IsDamaged()) return false;
    // Entries for slots 0 and 3 give a size of 4: anything past slot 3 is cut off, and slots 1 and
    // 2 are then emptied because no entry named them.
    m_states.SetSize(size);
    for (int i = 0; i < size; ++i)
        if (!named[i]) m_states.DeleteItem(i);
    return m_states.GetSize() == size;
}

bool gcStateMachine::ReadOldStates(cReadBlock& block) {
    cBaseArrayT<gcState>* old = NewTempArray<gcState>(this);
    if (!old) {
        block.MarkDamaged();
        return false;
    }
    bool ok = old->Read(block);
    // Starts from the current size so that slots made by the old state table are not cut off. With
    // 4 slots there and read states in slots 1 and 5, the size becomes 6.
    int size = m_states.GetSize();
    for (int i = 0; i < old->GetSize(); ++i)
        if (const gcState* s = old->Get(i); s && s->m_subHandle.GetIndex() + 1 > size) size = s->m_subHandle.GetIndex() + 1;
    if (ok) {
        m_states.SetSize(size);
        if (m_states.GetSize() != size) {
            block.MarkDamaged();
            ok = false;
        }
    }
    for (int i = 0; ok && i < old->GetSize(); ++i) {
        // The state is taken out of the temporary array before it is stored in m_states. Otherwise
        // both arrays would own it, and deleting the temporary one would destroy it.
        gcState* s = old->Get(i);
        if (!s) continue;
        (*old)[i] = nullptr;
        // Set deletes a state already in the slot.
        m_states.Set(s->m_subHandle.GetIndex(), s);
        s->m_bOverridesBase = s->m_link.GetSubObject(0) != nullptr;
    }
    // Also destroys the states that were not moved, which is all of them when the read or the
    // resize failed.
    delete old;
    return ok;
}

bool gcStateMachine::ReadOldFunctions(cReadBlock& block) {
    cBaseArrayT<gcStateFunction>* old = NewTempArray<gcStateFunction>(this);
    if (!old) {
        block.MarkDamaged();
        return false;
    }
    bool ok = old->Read(block);
    int size = 0;
    for (int i = 0; i < old->GetSize(); ++i)
        if (const gcStateFunction* f = old->Get(i); f && f->m_subHandle.GetIndex() + 1 > size)
            size = f->m_subHandle.GetIndex() + 1;
    if (ok) {
        // No table prepares the functions as it does the states, so the array is cleared and sized
        // from the highest slot read.
        m_functions.RemoveAll();
        m_functions.SetSize(size);
        if (m_functions.GetSize() != size) {
            block.MarkDamaged();
            ok = false;
        }
    }
    for (int i = 0; ok && i < old->GetSize(); ++i) {
        gcStateFunction* f = old->Get(i);
        if (!f) continue;
        (*old)[i] = nullptr;
        m_functions.Set(f->m_subHandle.GetIndex(), f);
    }
    delete old;
    return ok;
}

bool gcStateMachine::ReadOldDefaultHandlers(cReadBlock& block) {
    gcStateRef defaultRef;
    gcState* fallback = CreateSubObject(gcState::Type(), &defaultRef);
    if (!fallback) {
        // The records are still stepped over so that the block stays in step.
        m_states.SkipRead(block);
        return !block.IsDamaged();
    }
    fallback->SetName("Default");
    // Salt 1 lets a derived machine's conversion find its base's "Default" state.
    fallback->m_subHandle = StateHandle((fallback->m_subHandle.GetValue() & 0x8000FFFFu) | 0x10000u);
    // The reference was made with the earlier salt and would no longer match the state.
    defaultRef.SetSubHandle(fallback->m_subHandle);

    if (const gcStateMachine* base = m_baseMachine.Get()) {
        for (int i = 0; i < base->m_states.GetSize(); ++i) {
            const gcState* s = base->m_states.Get(i);
            // Shifting out the slot leaves the salt and the top bit, so this matches salt 1 with
            // the top bit clear. The first match becomes the base of the new state; without one,
            // the new state has no link.
            if (s && (s->m_subHandle.GetValue() >> 16) == 1) {
                fallback->SetBaseState(base->GetStateHandle(i));
                break;
            }
        }
    }

    cBaseArrayT<gcStateDefaultHandler>* old = NewTempArray<gcStateDefaultHandler>(this);
    if (!old) {
        block.MarkDamaged();
        return false;
    }
    const bool ok = old->Read(block);
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    for (int i = 0; ok && i < old->GetSize(); ++i) {
        const gcStateDefaultHandler* record = old->Get(i);
        if (!record) continue;
        gcStateHandler* handler = static_cast<gcStateHandler*>(gcStateHandler::Type()->New(pool, this));
        if (!handler) continue;
        // Called on the base class by name, because gcStateHandler's own version ignores a source
        // that is not a gcStateHandler.
        handler->gcStateHandlerBase::AssignCopy(record);
        // This is the handler's own copy of the event, so the comments added below do not change
        // the record.
        gcEvent* event = handler->m_event.Get();
        if (record->m_nKind == gcStateHandlerBase::kRunEvent && event) {
            // Each comment goes in front, so the last one made comes first; the list
            // stops at its first commented-out action, so the event runs nothing.
            for (int j = 0; j < record->m_exclusiveTo.GetSize(); ++j)
                InsertComment(event, "{Old} Exclusive to: [%s]", record->m_exclusiveTo[j]);
            for (int j = 0; j < record->m_exceptIn.GetSize(); ++j)
                InsertComment(event, "{Old} Except in: [%s]", record->m_exceptIn[j]);
        }
        fallback->m_handlers.Add(handler);
    }
    delete old;

    for (int i = 0; i < m_states.GetSize(); ++i) {
        gcState* s = m_states.Get(i);
        // The new state is left out so that it does not become its own parent. Overrides are left
        // out because SetParentState would clear their flag and replace the link to the state they
        // override. Reset later resolves these parent links.
        if (s && s != fallback && !s->m_bOverridesBase) s->SetParentState(defaultRef);
    }
    return ok;
}
