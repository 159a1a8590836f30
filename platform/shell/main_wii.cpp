// Program entry: the whole run is the shell's.
#include "platform/shell/gcGameCore.h"

int main(int argc, char** argv) { return gcGameCore::Run(argc, argv) ? 0 : -1; }
