// The platform half of the system dialog: this console shows no system message
// boxes, so the dialog's thread has nothing to do and no answer ever comes.
#include "ui/gcSystemUI.h"

void gcSystemUI::GetMinMaxOptions(int* min, int* max) {
    *min = -1;
    *max = -1;
}

void gcSystemUI::Run() {}
