// Program entry.
#include "core/cMemPool.h"

int main(int, char**) {
    // Start-up so far ends once the core's static start-up has made its heaps and pools.
    return cMemPool::GetGlobalPool() ? 0 : -1;
}
