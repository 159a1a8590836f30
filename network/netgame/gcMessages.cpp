// The game messages' constructors that read the game's state.
#include "network/netgame/gcMessages.h"

#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"

gcMsgLoadedState gcMsgLoadedState::CurrentState(bool replyWanted) {
    // Without a started map the defaults go out: instance id 0, empty GUIDs and not ready.
    gcMsgLoadedState msg(replyWanted);
    // Only a map whose frame loop has begun counts as loaded for the peers.
    const gcMap* map = gcMap::s_pMap;
    if (map && (map->GetFlags() & gcMap::kFlagStarted)) {
        msg.m_nMapInstanceId = map->GetInstanceId();
        msg.m_map = map->GetGUID();
        map->GetLoadingRegions(msg.m_regions);
        msg.m_bMapReady = true;
    }
    return msg;
}

void gcMsgLoadMap::Current() {
    const gcGame* game = gcGame::s_pGame;
    if (game) {
        // Names the next map, not the current one, so it is right during a change of map too.
        m_map = game->GetNextMap();
        m_nMapInstanceId = game->GetNextMapInstanceId();
        m_loadingScreen = game->GetNextLoadingScreen();
    }
    const gcMap* map = gcMap::s_pMap;
    // The current map is already the visit to load, so the peer gets its actual regions. The -1
    // group makes the reader use that pair.
    if (game && map && map->GetGUID() == m_map && map->GetInstanceId() == m_nMapInstanceId) {
        map->GetLoadingRegions(m_regions);
        m_nRegionSetGroup = -1;
        m_nRegionSet = -1;
        return;
    }
    // The map has not been entered yet, so the initial region set is named by index and the pair
    // is emptied.
    m_regions[0] = m_regions[1] = cGUIDT<gcRegion>();
    m_nRegionSetGroup = gcMap::s_nInitialRegionSetGroup;
    m_nRegionSet = gcMap::s_nInitialRegionSetIndex;
}

gcMsgLoadRegions::gcMsgLoadRegions(int group, int set, bool force) : m_bForce(force) {
    // A missing map or set leaves both GUIDs empty.
    const gcRegionSet* regions = gcMap::s_pMap ? gcMap::s_pMap->GetRegionSet(group, set) : nullptr;
    if (regions)
        for (int i = 0; i < 2; ++i) m_regions[i] = regions->m_regions[i];
}

gcMsgLoadRegions::gcMsgLoadRegions(const cGUIDT<gcRegion>* pair, bool force) : m_bForce(force) {
    if (pair)
        for (int i = 0; i < 2; ++i) m_regions[i] = pair[i];
}

gcMsgRequestPlayerId::gcMsgRequestPlayerId(int controller, float join, unsigned int mapInstanceId,
                                           const wchar_t* name)
    : m_nController(controller), m_fJoin(join), m_nMapInstanceId(mapInstanceId), m_name{} {
    if (!name) return;
    // The index stops at 46, so m_name[47] keeps the zero from m_name{} and a 60-character name is
    // cut to 47.
    for (int i = 0; i < kNameSize - 1 && name[i]; ++i) m_name[i] = name[i];
}
