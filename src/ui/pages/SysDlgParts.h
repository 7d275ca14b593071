#pragma once
// What the system page's sources share.
#include <QString>

#include <string>

namespace kelvo::sysdlg {

inline std::string Latin1(const QString& text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace kelvo::sysdlg
