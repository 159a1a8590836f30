// Gives the game below the shell the shell's once-a-frame step.
#include "game/gcShellHooks.h"
#include "platform/shell/gcGameCore.h"

namespace {

struct gcGameCoreHooks {
    gcGameCoreHooks() { gcShellHooks::s_update = &gcGameCore::Update; }
};
const gcGameCoreHooks s_gameCoreHooks;

}  // namespace
