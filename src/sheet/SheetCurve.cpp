#include "sheet/SheetCurve.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvo::sheet {

namespace {

constexpr double kLeftHz = 20.0;
constexpr double kRightHz = 20000.0;
constexpr int kMarginLeft = 70;
constexpr int kMarginBottom = 40;
constexpr int kMarginTop = 12;
constexpr int kMarginRight = 16;

} // namespace

QImage CurvePicture(const DbArray& db)
{
    QImage image(kCurveWidth, kCurveHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot(kMarginLeft, kMarginTop, kCurveWidth - kMarginLeft - kMarginRight,
                      kCurveHeight - kMarginTop - kMarginBottom);
    const double span = std::log10(kRightHz / kLeftHz);
    auto x = [&](double hz) { return plot.left() + plot.width() * std::log10(hz / kLeftHz) / span; };
    auto y = [&](double dB) {
        const double c = std::clamp(dB, kCurveBottomDb, kCurveTopDb);
        return plot.top() + plot.height() * (kCurveTopDb - c) / (kCurveTopDb - kCurveBottomDb);
    };

    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    for (double dB = kCurveBottomDb; dB <= kCurveTopDb; dB += 6.0) {
        p.drawLine(QPointF(plot.left(), y(dB)), QPointF(plot.right(), y(dB)));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y(dB) - 12, kMarginLeft - 8, 24), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(static_cast<int>(dB)));
        p.setPen(QPen(QColor(200, 200, 200), 1));
    }
    struct Tick {
        double hz;
        const char* text;
    };
    static constexpr Tick kTicks[] = {{20, "20"},   {50, "50"},  {100, "100"}, {200, "200"}, {500, "500"},
                                      {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
    for (const Tick& t : kTicks) {
        p.drawLine(QPointF(x(t.hz), plot.top()), QPointF(x(t.hz), plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(x(t.hz) - 40, plot.bottom() + 6, 80, 28), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(t.text));
        p.setPen(QPen(QColor(200, 200, 200), 1));
    }
    // The units of the axes.
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, kMarginLeft - 8, kMarginTop + 12), Qt::AlignRight | Qt::AlignTop, QStringLiteral("dB"));
    p.drawText(QRectF(0, plot.bottom() + 6, kMarginLeft - 8, 28), Qt::AlignRight | Qt::AlignTop, QStringLiteral("Hz"));
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.drawLine(QPointF(plot.left(), y(0)), QPointF(plot.right(), y(0)));
    p.drawRect(plot);

    QPainterPath path;
    bool started = false;
    for (int g = 0; g < kGridPoints; ++g) {
        const double hz = FrequencyGrid[static_cast<std::size_t>(g)];
        if (hz < kLeftHz || hz > kRightHz)
            continue;
        const QPointF pt(x(hz), y(db[static_cast<std::size_t>(g)]));
        if (!started)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        started = true;
    }
    p.setClipRect(plot);
    p.setPen(QPen(QColor(0, 90, 200), 3.0));
    p.drawPath(path);
    return image;
}

} // namespace kelvo::sheet
