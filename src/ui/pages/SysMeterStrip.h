#pragma once
// The system page's twelve level meters over their printed scales: levels and limit lamps
// from a meter reading, all dark off line.
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;
class QWidget;

namespace kelvo {

class CSLamp;

class SysMeterStrip {
public:
    // Places the meters on page; add files each under its control number.
    SysMeterStrip(QWidget& page, const std::function<void(int, CSLamp*)>& add);

    // A reading of kind MeterA (levels) or MeterB (limit lamps), as the processor sent it.
    void Show(int kind, const std::array<std::uint8_t, 24>& meters);
    void Clear();
    CSLamp& Meter(int i) const { return *meters_[static_cast<std::size_t>(i)]; }

    // The scales behind the meters, in the language shown, sharp at ratio.
    static void PaintScales(QPainter& p, bool chinese, qreal ratio);

private:
    std::array<CSLamp*, 12> meters_{};
};

} // namespace kelvo
