// The game's fatal stop through the console's panic routine.
#include "game/gcGame.h"

#include "sdk/os.h"

void gcGame::Halt() { OSPanic("gcGame", 1448, "veHalt"); }
