// The embedded frame buffer's storage.
#include "sdk/gx/efb.h"

namespace gxsw {

Efb& EFB() {
    static Efb s;
    return s;
}

}  // namespace gxsw
