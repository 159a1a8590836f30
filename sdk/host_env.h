// Host settings of the stand-in read from ENGINE_... environment variables, parsed
// one way for every unit. Every variable the stand-in reads is in one table
// (host_env.cpp); a value it cannot use, and an ENGINE_ variable it does not know,
// are named once at start.
#pragma once
#include <string>
#include <vector>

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

// --- The settings table ---------------------------------------------------------
// Each reads a setting of the table the way the table describes it and answers as
// for an unset setting when its text cannot be used.

// "1" is on and "0" off; unset or anything else is `byDefault`.
bool SettingFlag(const char* name, bool byDefault = false);
// The text, or null when unset or empty.
const char* SettingText(const char* name);
// A number within the setting's range.
bool SettingNumber(const char* name, long* value);
// The position of the text among the setting's words (case does not matter), or -1.
int SettingChoice(const char* name);
// ENGINE_HBM_CHOICE: "button,frames".
bool SettingHbmChoice(int* button, int* frames);

// Text from outside shown on one line: quotes, backslashes, control bytes and bytes
// that are not UTF-8 are escaped (\" \\ \xNN), and past `max` bytes it is cut with "...".
std::string Printable(const std::string& text, size_t max = 80);

// The lines naming what an environment holds that the program cannot use: each
// ENGINE_ variable with a value it cannot read (with what it uses instead), each
// ENGINE_ variable it does not know. `env` is a null-terminated list of NAME=VALUE.
std::vector<std::string> SettingProblems(const char* const* env);

// The lines of SettingProblems for this process, on standard error; once a process.
void ReportSettings();

}  // namespace host
