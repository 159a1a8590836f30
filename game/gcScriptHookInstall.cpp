// Gives the script runtime below the game its system messages and the profiles'
// copies of data tables.
#include "script/gcScriptHooks.h"
#include "core/cHandle.h"
#include "game/gcGameGlobals.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "script/gcTableTemplate.h"

namespace {

gcMessageRef SystemMessage(gcStateMessages::gcSystemMessage index) {
    return gcGameGlobals::s_pInstance ? gcGameGlobals::s_pInstance->GetSystemMessage(index) : gcMessageRef();
}

gcTableTemplate* ProfileTable(int index, gcTableTemplate* table) {
    const gcGameSettings* settings = gcGameSettings::Get();
    const gcProfile* profile = settings ? settings->GetProfile(index) : nullptr;
    return profile ? profile->FindTable(cHandleT<gcTableTemplate>(table)) : nullptr;
}

struct gcScriptGameHooks {
    gcScriptGameHooks() {
        gcScriptHooks::s_systemMessage = &SystemMessage;
        gcScriptHooks::s_profileTable = &ProfileTable;
    }
};
const gcScriptGameHooks s_scriptGameHooks;

}  // namespace
