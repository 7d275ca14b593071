#include "ui/controls/TextFit.h"

#include <QFontInfo>
#include <QFontMetrics>

namespace kelvo::textfit {

QFont FitFont(const QFont& base, const QString& widest, int room)
{
    if (widest.isEmpty() || QFontMetrics(base).horizontalAdvance(widest) <= room)
        return base;
    QFont f = base;
    for (int px = QFontInfo(base).pixelSize() - 1; px >= kMinPixelSize; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(widest) <= room)
            return f;
    }
    return f;
}

} // namespace kelvo::textfit
