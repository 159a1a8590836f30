// Processor time the map frames take, update and draw apart, summed over the run for
// the development build's exit report.
#pragma once

class gcFrameTimes {
public:
    struct gcFrameStat {
        int frames = 0;
        double total = 0.0;  // seconds
        double peak = 0.0;   // seconds, the longest single frame
        double Average() const { return frames ? total / frames : 0.0; }
    };

    // Seconds of processor time the calling thread has used: a step is timed from
    // start to end on one thread, and a thread that waits or is put aside for
    // another is not charged meanwhile.
    static double Now();

    // One map frame's update (pre-update, update and post-update, without any wait
    // for the render thread) or draw (building and executing the frame's render
    // lists, without the flip and its wait for the display).
    static void AddUpdate(double seconds);
    static void AddDraw(double seconds);

    static gcFrameStat GetUpdate();
    static gcFrameStat GetDraw();
    static void Reset();

    // Times a draw from construction to destruction, on whichever thread draws.
    class gcDrawScope {
    public:
        gcDrawScope() : m_start(Now()) {}
        ~gcDrawScope() { AddDraw(Now() - m_start); }
        gcDrawScope(const gcDrawScope&) = delete;
        gcDrawScope& operator=(const gcDrawScope&) = delete;

    private:
        double m_start;
    };
};
