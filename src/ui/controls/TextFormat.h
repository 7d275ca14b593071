#pragma once
// Number formatting shared by the value labels and edit boxes.
#include <QString>

namespace kelvo::textfmt {

// Fixed decimals in the C locale; a value that rounds to zero never shows as "-0.0".
inline QString Fixed(double v, int decimals)
{
    QString s = QString::number(v, 'f', decimals);
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0.0)
        s.remove(0, 1);
    return s;
}

} // namespace kelvo::textfmt
