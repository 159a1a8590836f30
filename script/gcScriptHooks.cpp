// The script runtime's hooks, empty until the layers above install them.
#include "script/gcScriptHooks.h"

gcMessageRef (*gcScriptHooks::s_systemMessage)(gcStateMessages::gcSystemMessage) = nullptr;
gcTableTemplate* (*gcScriptHooks::s_profileTable)(int, gcTableTemplate*) = nullptr;
