#pragma once
// A serial line that leads to an in-process simulated processor instead of a port: what
// `kelvo --demo` connects to, and what the window's end-to-end tests drive.
#include <QString>

#include <functional>
#include <memory>

#include "link/SerialPort.h"

namespace kelvo {
namespace sim {
class SimChannel;
}

// Port name -> the simulated processor behind it; null when no such port exists.
using DemoPorts = std::function<std::shared_ptr<sim::SimChannel>(const QString& portName)>;

std::unique_ptr<SerialLine> MakeDemoLine(DemoPorts ports);
SerialLineFactory DemoLineFactory(DemoPorts ports);

// The port name the demo search lists.
inline const QString kDemoPortName = QStringLiteral("kelvo-sim");

} // namespace kelvo
