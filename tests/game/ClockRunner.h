// Moves the OS clock on from a helper thread while the test's own thread blocks in a
// wait that only the clock ends (the memory-card thread's one-second minimum).
#pragma once
#include <atomic>
#include <thread>

#include "sdk/hostcontrol_time.h"

namespace gamefixture {

class ClockRunner {
public:
    // Steps of a tenth of a second.
    ClockRunner()
        : m_thread([this] {
              while (!m_stop.load()) {
                  host::AdvanceClock(OS_TIMER_CLOCK / 10);
                  std::this_thread::yield();
              }
          }) {}
    ~ClockRunner() {
        m_stop.store(true);
        m_thread.join();
    }
    ClockRunner(const ClockRunner&) = delete;
    ClockRunner& operator=(const ClockRunner&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace gamefixture
