// Bounded wait on a condition another thread makes true, so no test sleeps.
#pragma once
#include <chrono>
#include <thread>

namespace fixture {

// False when the condition still fails after the limit.
template <typename F, typename Yield = void (*)()>
bool WaitUntil(F done, std::chrono::seconds limit = std::chrono::seconds(20),
               Yield yield = std::this_thread::yield) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        yield();
    }
    return true;
}

}  // namespace fixture
