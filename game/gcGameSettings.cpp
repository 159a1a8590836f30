// The game settings' profile side: the profile array and the lists of tables and
// text sets the profiles copy.
#include "game/gcGameSettings.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcGame.h"
#include "game/gcProfile.h"

cDEFINE_TYPE(gcGameSettings, cBase, 435, "Game Settings", nullptr, nullptr, 4, 0);

gcGameSettings::gcGameSettings(cBase* owner)
    : cBase(owner), m_profileStringSets(this), m_saveGameStringSets(this), m_profiles(this) {}

gcGameSettings::~gcGameSettings() {}

gcGameSettings* gcGameSettings::Get() { return gcGame::s_pGame ? &gcGame::s_pGame->GetSettings() : nullptr; }

gcProfile* gcGameSettings::GetProfile(int i) const {
    return i >= 0 && i < m_profiles.GetSize() ? m_profiles.Get(i) : nullptr;
}

bool gcGameSettings::Read(cFile& file, cMemPool*) {
    cReadBlock block(file);
    block.Skip();
    return !block.IsDamaged();
}

void gcGameSettings::AssignCopy(const cBase* source) {
    const gcGameSettings* other = dcast<const gcGameSettings*>(source);
    if (!other || other == this) return;
    m_profileStringSets = other->m_profileStringSets;
    m_profileTables = other->m_profileTables;
    m_saveGameStringSets = other->m_saveGameStringSets;
    m_saveGameTables = other->m_saveGameTables;
    m_profiles = other->m_profiles;
}

void gcGameSettings::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    const cBaseArray* sets[] = {&m_profileStringSets, &m_saveGameStringSets};
    for (const cBaseArray* array : sets)
        for (int i = 0; i < array->GetSize(); ++i) cVisitReference(array->Get(i), mask, this, callback, user, options);
    const cArray<cHandleT<gcTableTemplate>>* tables[] = {&m_profileTables, &m_saveGameTables};
    for (const auto* list : tables)
        for (int i = 0; i < list->GetSize(); ++i) cVisitReference((*list)[i], mask, this, callback, user, options);
    for (int i = 0; i < m_profiles.GetSize(); ++i)
        cVisitReference(m_profiles.Get(i), mask, this, callback, user, options);
}
