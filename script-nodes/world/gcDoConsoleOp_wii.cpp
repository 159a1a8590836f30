// The console operation action's platform half: the menus, screen dimming,
// controller disconnection and the Home Button menu.
#include "core/cApp.h"
#include "platform/eHomeButtonHooks.h"
#include "script-nodes/world/gcDoConsoleOp.h"
#include "sdk/vi.h"
#include "sdk/wpad.h"

float gcDoConsoleOp::Evaluate() const {
    switch (m_nOperation) {
        case kSysMenu: cForceSysMenu(); break;
        case kDimming: VIEnableDimming(EvaluateParam1() != 0); break;
        case kDataMenu: cForceDataMenu(); break;
        case kDisconnectController: WPADDisconnect(EvaluateParam1()); break;
        case kHomeButton: eHomeButtonHooks::EnableHomeButton(EvaluateParam1() != 0, true); break;
        default: EvaluateCommon(); break;
    }
    return 0.0f;
}
