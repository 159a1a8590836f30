// Game time in whole ticks of 1/600 second (30, 60 and 20 Hz frames are 20, 10 and
// 30 ticks, so frame-stepped clocks never drift), the processor clock's start value
// and rate for real-time measurement, and calendar time in seconds.
#pragma once
#include <cstdint>

class cInStream;
class cOutStream;

class cTimeValue {
public:
    static constexpr int kTicksPerSecond = 600;

    cTimeValue() : m_ticks(0) {}
    cTimeValue(int ticks) : m_ticks(ticks) {}
    cTimeValue(const cTimeValue&) = default;
    cTimeValue& operator=(const cTimeValue&) = default;

    operator int() const { return m_ticks; }
    // The tick count as a float, for rates per tick.
    float GetTicks() const { return static_cast<float>(m_ticks); }

    // ticks x (1/600), as a single-precision product.
    float GetSeconds() const;
    // ticks = (int)(600 x s), truncated toward zero; beyond the int range the count
    // saturates, as the console's float-to-int conversion does.
    static cTimeValue FromSeconds(float s);
    void SetSeconds(float s) { m_ticks = FromSeconds(s).m_ticks; }

    // Wrap on overflow.
    cTimeValue& operator+=(cTimeValue other);
    cTimeValue& operator-=(cTimeValue other);

    // The tick count as a 32-bit signed stream field in short form.
    void Write(cOutStream& stream) const;
    void Read(cInStream& stream);

private:
    int32_t m_ticks;
};

static_assert(sizeof(cTimeValue) == 4, "a time value is one 32-bit tick count");

// Calendar time in seconds, as the C library's time() gives it.
class cDateTime {
public:
    cDateTime() : m_seconds(0) {}
    explicit cDateTime(int seconds) : m_seconds(seconds) {}

    static cDateTime Now();
    operator int() const { return m_seconds; }

private:
    int32_t m_seconds;
};

// Processor time base at start-up and seconds per processor timer tick, both set by
// cTimeInitialize.
extern int64_t s_nInitialTime;
extern double s_fSecondsPerTick;

// Records the time base and computes the seconds per timer tick as
// 1 / (bus clock / 4); returns that value. Called once before main.
double cTimeInitialize();

// s x (bus clock / 4) processor timer ticks, truncated (saturating beyond range).
int64_t cSecondsToTicks(double s);

// A scope that lasts at least a given time on the processor clock: work that ends
// early (a save that took no time) still holds its thread until the minimum has
// passed, so the save notice stays up for a steady while.
class cMinWait {
public:
    explicit cMinWait(double seconds);
    // Yields the processor until the minimum has passed since construction.
    ~cMinWait();
    cMinWait(const cMinWait&) = delete;
    cMinWait& operator=(const cMinWait&) = delete;

    // Processor-clock seconds since construction, at a quarter of the bus clock.
    double GetElapsed() const;
    bool HasPassed() const { return GetElapsed() >= m_fMinSeconds; }

private:
    double m_fMinSeconds;
    int64_t m_nStart;
};
