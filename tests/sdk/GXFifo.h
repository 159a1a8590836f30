// Memory for a graphics FIFO of the least size the stand-in takes.
#pragma once
#include "sdk/gx.h"

namespace fixture {

struct alignas(32) GXFifo {
    unsigned char bytes[GX_FIFO_MINSIZE];
};

}  // namespace fixture
