#include "ui/controls/CSLamp.h"
#include "ui/controls/Zoom.h"

#include <QPainter>

#include <algorithm>

namespace kelvo {

CSLamp::CSLamp(QWidget* parent, int controlId) : QWidget(parent), m_id(controlId) {}

QColor CSLamp::LampColour(int lamp)
{
    if (lamp == kClipLamp)
        return QColor(255, 255, 0);
    if (lamp == kLimitLamp)
        return QColor(255, 165, 0);
    return QColor(0, 176, 80);
}

void CSLamp::Layout()
{
    const QSize size = zoom::TemplateSize(this);
    const int h = size.height() / 17;
    const int bottom = size.height();
    for (int i = 0; i < kLamps; ++i) {
        // The top 6 pixels of each slot stay as a gap; the limit lamp's slot lies above
        // the top, so only its lowest (height mod 17) pixels show.
        const int top = bottom - (i + 1) * h + 6;
        const int end = bottom - i * h;
        m_rects[static_cast<std::size_t>(i)] = QRect(0, top, size.width(), std::max(0, end - top));
    }
    update();
}

void CSLamp::SetLevel(int value)
{
    value = std::min(value, kTop);
    std::array<bool, kLamps> next = m_lit;
    const int n = value >= kFirstLevel ? (value - kFirstLevel) / kStep : -1;
    for (int i = 0; i < kClipLamp; ++i)
        next[static_cast<std::size_t>(i)] = i <= n;
    next[kClipLamp] = value >= kTop;
    if (next != m_lit) {
        m_lit = next;
        update();
    }
}

void CSLamp::SetLimit(int value)
{
    const bool lit = value < kTop;
    if (lit != m_lit[kLimitLamp]) {
        m_lit[kLimitLamp] = lit;
        update();
    }
}

void CSLamp::Clear()
{
    m_lit.fill(false);
    update();
}

void CSLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The lamps are laid out at zoom 1.
    p.fillRect(zoom::Begin(p, this), UnlitColour());
    for (int i = 0; i < kLamps; ++i)
        if (m_lit[static_cast<std::size_t>(i)])
            p.fillRect(m_rects[static_cast<std::size_t>(i)], LampColour(i));
}

} // namespace kelvo
