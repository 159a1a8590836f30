// Host settings of the stand-in read from ENGINE_... environment variables, parsed
// one way for every unit.
#pragma once
#include <string>

namespace host {

// The variable's text, or null when it is unset or empty.
const char* EnvText(const char* name);

// True only when the variable is exactly "1".
bool EnvFlag(const char* name);

// A plain decimal number from 0 to `max`; false (and `*value` untouched) when the
// variable is unset, empty, not a plain number or out of range.
bool EnvNumber(const char* name, long max, long* value);

// The folder the variable names, else the folder `leaf` beside the running program
// (or `leaf` itself when the program's own path cannot be read).
std::string EnvFolder(const char* name, const char* leaf);

}  // namespace host
