// The net game's role and authority.
#include "network/gcNetGame.h"

gcNetGame::gcRole gcNetGame::s_role = gcNetGame::kRoleLocal;
bool gcNetGame::s_bFullscreenCinematic = false;

bool gcNetGame::HasFullAuthority() { return s_role != kRoleClient || s_bFullscreenCinematic; }
