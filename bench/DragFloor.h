#pragma once
// The drag bench's floor: a step of a plain widget through the same X harness.
#include <QRect>
#include <QSize>

#include <string>

namespace kelvo::bench {

struct FloorSetup {
    QSize window;            // the console page's size
    QRect plot;              // where its plot lies in it
    long long pixelsPerStep; // what a console step repaints, logical pixels
    long long gapNs;         // between steps: a display frame
    int steps;
};

// The median nanoseconds from the motion sent to the server's notice, or -1 with why.
double FloorStepNs(const FloorSetup& setup, std::string& why);

} // namespace kelvo::bench
