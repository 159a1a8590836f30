// The engine's fatal stop: failed allocations and assertions end here.
#pragma once

[[noreturn]] void cAssertDisplayFatal(const char* text);
