// A profile's copies of the game's data tables: made from the settings' lists, found
// by GUID, and saved in the tables' bit-stream form.
#include "game/gcProfile.h"

#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "game/gcGameSettings.h"
#include "script/gcTableTemplate.h"

cDEFINE_TYPE(gcProfile, cNamed, 502, "Profile", nullptr, nullptr, 4, 0);

gcProfile::gcProfile(cBase* owner) : cNamed(owner), m_tables(this), m_saveGameTables(this) {}

gcProfile::~gcProfile() {}

void gcProfile::AssignCopy(const cBase* source) {
    const gcProfile* other = dcast<const gcProfile*>(source);
    if (!other || other == this) return;
    cNamed::AssignCopy(other);
    m_strings = other->m_strings;
    m_saveGameStrings = other->m_saveGameStrings;
    m_tables = other->m_tables;
    m_saveGameTables = other->m_saveGameTables;
}

void gcProfile::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    for (const cBaseArrayT<gcTableTemplate>* list : {&m_tables, &m_saveGameTables})
        for (int i = 0; i < list->GetSize(); ++i) cVisitReference(list->Get(i), mask, this, callback, user, options);
}

const gcGameSettings* gcProfile::GetSettings() const {
    if (const gcGameSettings* owner = dcast<const gcGameSettings*>(GetOwner())) return owner;
    return gcGameSettings::Get();
}

gcTableTemplate* gcProfile::GetTable(int i, bool saveGame) const {
    const cBaseArrayT<gcTableTemplate>& list = Tables(saveGame);
    return i >= 0 && i < list.GetSize() ? list.Get(i) : nullptr;
}

gcTableTemplate* gcProfile::FindTable(const cHandleT<gcTableTemplate>& handle) const {
    const gcTableTemplate* table = handle.Get();
    if (!table) return nullptr;
    for (const cBaseArrayT<gcTableTemplate>* list : {&m_tables, &m_saveGameTables})
        for (int i = 0; i < list->GetSize(); ++i) {
            gcTableTemplate* copy = list->Get(i);
            if (copy && copy->GetGUID() == table->GetGUID()) return copy;
        }
    return nullptr;
}

void gcProfile::ResetTables() {
    const gcGameSettings* settings = GetSettings();
    if (!settings) return;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    const cArray<cHandleT<gcTableTemplate>>* sources[] = {&settings->m_profileTables, &settings->m_saveGameTables};
    cBaseArrayT<gcTableTemplate>* copies[] = {&m_tables, &m_saveGameTables};
    for (int part = 0; part < 2; ++part) {
        const cArray<cHandleT<gcTableTemplate>>& list = *sources[part];
        cBaseArrayT<gcTableTemplate>& own = *copies[part];
        own.SetSize(list.GetSize());
        for (int i = 0; i < list.GetSize(); ++i) {
            const gcTableTemplate* table = list[i].Get();
            if (!table) {
                own.DeleteItem(i);
                continue;
            }
            gcTableTemplate* copy = own.Get(i);
            if (!copy || copy->GetGUID() != table->GetGUID()) {
                copy = static_cast<gcTableTemplate*>(gcTableTemplate::New(pool, this));
                if (!copy) {
                    own.DeleteItem(i);
                    continue;
                }
                copy->SetGUID(table->GetGUID());
                own.Set(i, copy);
            }
            *copy = *table;
        }
    }
}

void gcProfile::WriteTables(cOutStream& out, bool saveGame) const {
    const cBaseArrayT<gcTableTemplate>& list = Tables(saveGame);
    out.Write(list.GetSize(), 32, true);
    for (int i = 0; i < list.GetSize(); ++i) {
        const gcTableTemplate* table = list.Get(i);
        out.Write(table != nullptr);
        if (table) table->Write(out);
    }
}

bool gcProfile::ReadTables(cInStream& in, bool saveGame) {
    cBaseArrayT<gcTableTemplate>& list = Tables(saveGame);
    int count = 0;
    in.Read(count, 32, true);
    if (in.IsUnderflow() || count != list.GetSize()) return false;
    for (int i = 0; i < count; ++i) {
        bool present = false;
        in.Read(present);
        gcTableTemplate* table = list.Get(i);
        if (in.IsUnderflow() || present != (table != nullptr)) return false;
        if (table && !table->Read(in)) return false;
    }
    return true;
}
