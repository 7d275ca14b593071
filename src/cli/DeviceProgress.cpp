#include "cli/DeviceProgress.h"

#include "cli/Terminal.h"

#include <algorithm>

namespace kelvoctl {

namespace {
constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kWidth = 30;
} // namespace

ProgressBar::ProgressBar(std::FILE* out, bool force) : out_(out), enabled_(force || IsTerminal(out)) {}

void ProgressBar::Start(const std::string& what, int total)
{
    Finish();
    what_ = what;
    total_ = std::max(total, 0);
    position_ = 0;
    started_ = Clock::now();
    active_ = true;
}

void ProgressBar::Set(int position)
{
    if (!active_)
        return;
    position_ = std::clamp(position, 0, total_);
    // The last frame is always drawn, however soon after the one before.
    if (enabled_ && position_ == total_ && total_ > 0 && Clock::now() - started_ >= kQuietFor)
        Draw(Clock::now());
    else
        Tick();
}

void ProgressBar::Tick()
{
    if (!active_ || !enabled_)
        return;
    const auto now = Clock::now();
    if (now - started_ < kQuietFor || (drawn_ && now - lastDraw_ < kRedrawEvery))
        return;
    Draw(now);
}

void ProgressBar::Draw(Clock::time_point now)
{
    const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - started_).count());
    char line[256];
    if (total_ > 0) {
        const int filled = position_ * kWidth / total_;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        std::snprintf(line, sizeof line, "%s [%s] %d/%d", what_.c_str(), bar.c_str(), position_, total_);
    } else {
        std::snprintf(line, sizeof line, "%s ... %lds", what_.c_str(), seconds);
    }
    lastDraw_ = now;
    if (drawn_ && shown_ == line)
        return;
    std::fprintf(out_, "\r\033[K%s", line);
    std::fflush(out_);
    shown_ = line;
    drawn_ = true;
}

void ProgressBar::Finish()
{
    if (drawn_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
    drawn_ = false;
    active_ = false;
    shown_.clear();
}

} // namespace kelvoctl
