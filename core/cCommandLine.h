// The program's command line and how keys are found in it.
#pragma once

class cStr;

// The arguments after the program's name, each followed by one blank; null until
// the file system takes it over at start-up.
extern const char* s_sCommandLine;

// The file system calls this with the command line the start-up shell joined; the
// text must live for the rest of the run.
void cSetCommandLine(const char* commandLine);
const char* cGetCommandLine();

// Whether `key` follows a '/' or '+' somewhere in the command line (case does not
// matter). `value` (may be null) receives the key's value in lower case: the text
// after '=' or blanks up to the next blank, or between double quotes; empty for a
// switch. Only the first 255 characters of the line are searched.
bool cGetCommandLineValue(const char* key, cStr* value);
