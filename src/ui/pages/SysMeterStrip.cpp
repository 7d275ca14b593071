#include "ui/pages/SysMeterStrip.h"

#include <QPainter>

#include "model/Frames.h"
#include "ui/controls/CSLamp.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"
#include "ui/pages/SysDlg.h"

namespace kelvo {

namespace {

constexpr int kBackgroundZh = 170, kBackgroundEn = 174;
constexpr int kUnitsFromMeterToMeter = 400; // from the first meter's left edge to the last's

} // namespace

SysMeterStrip::SysMeterStrip(QWidget& page, const std::function<void(int, CSLamp*)>& add)
{
    static_assert(std::tuple_size_v<decltype(meters_)> == sys::kMeters);
    // Twelve meters, evenly spaced; the scales behind them are on the background bitmap.
    for (int i = 0; i < sys::kMeters; ++i) {
        auto* meter = new CSLamp(&page, sys::MeterBase + i);
        const int x = du::MulDivRound(29 * (sys::kMeters - 1) + i * kUnitsFromMeterToMeter, du::kBaseX,
                                      4 * (sys::kMeters - 1));
        meter->setGeometry(QRect(QPoint(x, du::Y(19)), du::Size(30, 151)));
        meter->Layout();
        add(sys::MeterBase + i, meter);
        meters_[static_cast<std::size_t>(i)] = meter;
    }
}

void SysMeterStrip::Clear()
{
    for (CSLamp* meter : meters_)
        meter->Clear();
}

void SysMeterStrip::Show(int kind, const std::array<std::uint8_t, 24>& meters)
{
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        if (kind == code::MeterA)
            meters_[i]->SetLevel(meters[i]);
        else if (kind == code::MeterB)
            meters_[i]->SetLimit(meters[12 + i]);
    }
}

void SysMeterStrip::PaintScales(QPainter& p, bool chinese, qreal ratio)
{
    const QPixmap background = skins::Pixmap(chinese ? kBackgroundZh : kBackgroundEn, ratio);
    p.drawPixmap(QRect(QPoint(5, 6), skins::Size(kBackgroundZh)), background);
}

} // namespace kelvo
