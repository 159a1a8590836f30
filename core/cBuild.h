// Build flavour switch: the development build carries the development aids
// (assertion texts, heap and allocation log, frame-rate overlay, debug material).
#pragma once

#ifndef ENGINE_DEV
#define ENGINE_DEV 1
#endif

constexpr bool kDevBuild = ENGINE_DEV != 0;
