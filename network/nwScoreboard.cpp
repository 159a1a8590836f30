// Scoreboards: registration and the (always empty) rows.
#include "network/nwScoreboard.h"

// The board's block is read with the network layer's scoreboards.
cDEFINE_TYPE_NO_FACTORY(nwScoreboard, cObject, 1393935729u, "Scoreboard", "Scoreboards", "sb", 4, cType::kExternal);
cDEFINE_TYPE(nwScoreboardGroup, cGroup, 3303588151u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(nwScoreboard::Type()));

const nwScoreboardRow* nwScoreboard::FindUserRow(int) { return GetRow(0); }

// No query ever ran, so no index names a row.
const nwScoreboardRow* nwScoreboard::GetRow(int) { return nullptr; }
