// Player slots.
#include "game/gcPlayer.h"

#include "entity/gcEntity.h"

gcPlayer gcPlayer::s_players[gcPlayer::kMaxPlayers];

gcPlayer* gcPlayer::Get(int index) { return index >= 0 && index < kMaxPlayers ? &s_players[index] : nullptr; }

void gcPlayer::ResetAll() {
    for (gcPlayer& p : s_players) {
        p.SetEntity(nullptr);
        p.m_pCamera = nullptr;
        p.m_name[0] = L'\0';
    }
}

void gcPlayer::SetEntity(gcEntity* entity) {
    gcEntity* previous = m_entity.Get();
    if (previous) previous->SetControllingPlayer(nullptr);
    m_entity = cHandleT<gcEntity>(entity);
    if (entity) entity->SetControllingPlayer(this);
}

void gcPlayer::SetName(const wchar_t* name) {
    int n = 0;
    if (name)
        for (; n < kNameSize - 1 && name[n]; ++n) m_name[n] = name[n];
    m_name[n] = L'\0';
}

int gcPlayer::GetIndex() const { return static_cast<int>(this - s_players); }
