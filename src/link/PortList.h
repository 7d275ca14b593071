#pragma once
// The computer's serial ports, as the device search tries them.
#include <QString>

#include <cstdint>
#include <vector>

namespace kelvo {

struct PortEntry {
    QString devicePath;   // what the port is opened by ("\\.\COM3", "/dev/ttyUSB0")
    QString portName;     // "COM3", "ttyUSB0"
    QString friendlyName; // the system's name for the device
    bool usb = false;     // behind a USB adapter
    QString description;  // the friendly name without a trailing " (COM3)"
};

// Fills list with the present serial ports, in the order the system lists them. With
// testOpen set, ports that cannot be opened for reading and writing are left out. An empty
// port name is replaced by the friendly name; an empty description by the friendly name
// without its trailing " (...)".
void EnumeratePorts(std::vector<PortEntry>& list, bool testOpen);

// The port names of EnumeratePorts(list, false) that are not empty.
std::vector<QString> ListComPortNames();

// The description made from a friendly name: a trailing " (...)" removed.
QString DescriptionFromFriendlyName(const QString& friendlyName);

// The USB vendor and product id of the adapter behind a port, when it has one.
bool PortUsbIds(const QString& portName, std::uint16_t& vendorId, std::uint16_t& productId);

// What a port name is opened by: "\\.\" and the name on Windows, the name elsewhere.
// The prefix is what lets Windows open ports from COM10 on.
QString PortPath(const QString& portName);
// The Windows form on every platform, so that it can be checked anywhere.
QString WindowsPortPath(const QString& portName);
// The port name in a path of PortPath's form: "\\.\COM10" gives "COM10"; anything else
// is returned as it is.
QString PortNameFromPath(const QString& path);

} // namespace kelvo
