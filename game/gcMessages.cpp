// The game messages' constructors that read the game's state.
#include "game/gcMessages.h"

#include "game/gcGame.h"
#include "game/gcMap.h"

// Fills outgoing game messages from the state of the running game and map. The map and game
// pointers are tested before use, so where one is null the fields it would supply stay as the
// message was constructed. The initial regions and region set are statics of the map class and are
// copied without that test.
gcMsgLoadedState gcMsgLoadedState::CurrentState(bool replyWanted) {
    gcMsgLoadedState msg(replyWanted);
    if (const gcMap* map = gcMap::s_pMap) {
        msg.m_map = map->GetGUID();
        for (int i = 0; i < 2; ++i)
            if (const cFactory* region = map->GetLoadedRegion(i)) msg.m_regions[i] = region->GetGUID();
    }
    if (const gcGame* game = gcGame::s_pGame) msg.m_nMapInstanceId = game->GetNextMapInstanceId();
    return msg;
}

void gcMsgLoadMap::Current() {
    if (const gcGame* game = gcGame::s_pGame) {
        m_map = game->GetNextMap();
        m_nMapInstanceId = game->GetNextMapInstanceId();
        m_loadingScreen = game->GetNextLoadingScreen();
    }
    for (int i = 0; i < 2; ++i) m_regions[i] = gcMap::s_initialRegionsToLoad[i];
    m_nRegionSetGroup = gcMap::s_nInitialRegionSetGroup;
    m_nRegionSet = gcMap::s_nInitialRegionSetIndex;
}

// A null pair is allowed and leaves both regions as default-constructed; otherwise it must point
// to two entries.
gcMsgLoadRegions::gcMsgLoadRegions(const cGUIDT<gcRegion>* pair, bool force) : m_bForce(force) {
    if (pair)
        for (int i = 0; i < 2; ++i) m_regions[i] = pair[i];
}

gcMsgRequestPlayerId::gcMsgRequestPlayerId(int controller, float join, unsigned int mapInstanceId,
                                           const wchar_t* name)
    : m_nController(controller), m_fJoin(join), m_nMapInstanceId(mapInstanceId), m_name{} {
    // The name was zero-filled above and the copy stops at kNameSize - 1, so a long name is cut
    // and still ends in a zero.
    if (!name) return;
    for (int i = 0; i < kNameSize - 1 && name[i]; ++i) m_name[i] = name[i];
}
