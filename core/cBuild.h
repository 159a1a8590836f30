// Build flavour switch: the development build carries the development aids
// (assertion texts, heap and allocation log, frame-rate overlay, debug material).
#pragma once

#ifndef ENGINE_DEV
#define ENGINE_DEV 1
#endif

// A unit the build compiles once for both flavours may not depend on the flavour:
// there ENGINE_DEV is a text no #if accepts and kDevBuild does not exist.
#ifndef ENGINE_COMMON_UNIT
constexpr bool kDevBuild = ENGINE_DEV != 0;
#endif
