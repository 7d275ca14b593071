#include "link/PortList.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include "link/NetLine.h"

namespace kelvo {

QString DescriptionFromFriendlyName(const QString& friendlyName)
{
    if (friendlyName.endsWith(QLatin1Char(')'))) {
        const qsizetype open = friendlyName.lastIndexOf(QLatin1String(" ("));
        if (open >= 0)
            return friendlyName.left(open);
    }
    return friendlyName;
}

QString WindowsPortPath(const QString& portName)
{
    if (portName.isEmpty() || IsNetworkPort(portName) || portName.startsWith(QLatin1String("\\\\.\\")))
        return portName;
    return QStringLiteral("\\\\.\\") + portName;
}

QString PortPath(const QString& portName)
{
#ifdef Q_OS_WIN
    return WindowsPortPath(portName);
#else
    return portName;
#endif
}

QString PortNameFromPath(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\.\\")))
        return path.mid(4);
    return path;
}

void EnumeratePorts(std::vector<PortEntry>& list, bool testOpen)
{
    list.clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortEntry e;
        e.portName = info.portName();
        e.devicePath = info.systemLocation();
        e.friendlyName = info.description().isEmpty() ? e.portName
                                                       : info.description() + QLatin1String(" (") + e.portName +
                                                             QLatin1Char(')');
        e.usb = info.hasVendorIdentifier();
        e.description = info.description();
        if (e.portName.isEmpty())
            continue;
        if (testOpen) {
            QSerialPort probe(info);
            if (!probe.open(QIODevice::ReadWrite))
                continue;
            probe.close();
        }
        if (e.description.isEmpty())
            e.description = DescriptionFromFriendlyName(e.friendlyName);
        list.push_back(std::move(e));
    }
}

bool PortUsbIds(const QString& portName, std::uint16_t& vendorId, std::uint16_t& productId)
{
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.portName() != portName && info.systemLocation() != portName)
            continue;
        if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
            return false;
        vendorId = info.vendorIdentifier();
        productId = info.productIdentifier();
        return true;
    }
    return false;
}

std::vector<QString> ListComPortNames()
{
    std::vector<PortEntry> ports;
    EnumeratePorts(ports, false);
    std::vector<QString> names;
    for (const auto& p : ports)
        if (!p.portName.isEmpty())
            names.push_back(p.portName);
    return names;
}

} // namespace kelvo
