#pragma once
// The progress of a transfer on stderr, drawn only when stderr is a terminal and only
// once the transfer has lasted more than a second, so quick commands and scripts see
// nothing of it.
#include <chrono>
#include <cstdio>
#include <string>

namespace kelvoctl {

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on out when it is a terminal (or when forced, for a caller that knows better).
    explicit ProgressBar(std::FILE* out = stderr, bool force = false);

    // A run of total numbered frames; total 0 is a wait for the processor with no count.
    void Start(const std::string& what, int total);
    // The frame with this sequence number was written.
    void Set(int position);
    // Redraws when due. Called regularly while a transfer runs.
    void Tick();
    // Clears the line if anything was drawn.
    void Finish();

    bool Active() const { return active_; }

private:
    void Draw(Clock::time_point now);

    std::FILE* out_;
    bool enabled_;
    bool active_ = false;
    bool drawn_ = false;
    std::string what_;
    std::string shown_; // the text on the line now
    int total_ = 0;
    int position_ = 0;
    Clock::time_point started_{};
    Clock::time_point lastDraw_{};
};

} // namespace kelvoctl
