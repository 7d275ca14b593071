#include "ui/controls/CEditStatic.h"
#include "ui/controls/Zoom.h"

#include "model/Codecs.h"
#include "ui/controls/Emboss.h"
#include "ui/controls/TextFit.h"
#include "ui/controls/TextFormat.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace kelvo {
namespace {

template <std::size_t N>
QString TableText(const std::array<std::string_view, N>& table, int code)
{
    // Codes past the table show nothing rather than a neighbour's text.
    if (code < 0 || static_cast<std::size_t>(code) >= N)
        return {};
    const std::string_view s = table[static_cast<std::size_t>(code)];
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

const QString kOff = QStringLiteral("OFF");

} // namespace

CEditStatic::CEditStatic(QWidget* parent, int controlId) : QLabel(parent), m_id(controlId), m_baseFont(font())
{
    zoom::SetFitsOwnFont(this);
}

void CEditStatic::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    m_fitDirty = true;
}

QString CEditStatic::WidestText() const
{
    QString widest;
    int widestPx = -1;
    const QFontMetrics fm(m_baseFont);
    for (int code = FitLow(); code <= FitHigh(); ++code) {
        const QString t = Format(code);
        const int px = fm.horizontalAdvance(t);
        if (px > widestPx) {
            widest = t;
            widestPx = px;
        }
    }
    return widest;
}

void CEditStatic::FitText()
{
    if (!m_fitDirty || m_fitting)
        return;
    m_fitDirty = false;
    m_fitting = true;
    setFont(textfit::FitFont(m_baseFont, WidestText(), contentsRect().width()));
    m_fitting = false;
}

void CEditStatic::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    m_fitDirty = true;
    FitText();
}

void CEditStatic::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fitting) {
        m_baseFont = font();
        m_fitDirty = true;
        FitText();
    }
}

void CEditStatic::SetFitCodes(int low, int high)
{
    m_fitSet = true;
    m_fitLow = low;
    m_fitHigh = high;
    m_fitDirty = true;
}

void CEditStatic::SetScaling(bool flag, int scale, int offset, const QString& unit)
{
    m_flag = flag;
    m_scale = scale;
    m_offset = offset;
    m_unit = unit;
    m_fitDirty = true;
}

void CEditStatic::SetRealScaling(bool flag, double scale, double offset, const QString& unit)
{
    m_flag = flag;
    m_realScale = scale;
    m_realOffset = offset;
    m_unit = unit;
    m_fitDirty = true;
}

void CEditStatic::SetFormatter(std::function<QString(int)> format)
{
    m_format = std::move(format);
    m_fitDirty = true;
}

QString CEditStatic::Format(int code) const
{
    if (m_format)
        return m_format(code);
    QString s;
    switch (m_mode) {
    case ModeIntegerOff:
        if (code == m_min)
            return kOff;
        [[fallthrough]];
    case ModeInteger:
        s = QString::number(code * m_scale - m_offset);
        break;
    case ModeReal:
        s = textfmt::Fixed(code * m_realScale - m_realOffset, 1);
        break;
    case ModeDistance:
        s = textfmt::Fixed(DelayDistanceMetres(code), 3) + QLatin1Char('m');
        break;
    case ModeAttack: s = TableText(AttackTable, code); break;
    case ModeRelease:
    case ModeRelease2: s = TableText(ReleaseTable, code); break;
    case ModeRatio: s = TableText(RatioTable, code); break;
    default: return {};
    }
    if (s.isEmpty())
        return s;
    return s + m_unit;
}

void CEditStatic::SetValue(int code)
{
    m_code = code < m_min ? m_min : code;
    FitText();
    setText(Format(m_code));
    update();
}

void CEditStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
    if (!isEnabled()) {
        textfmt::DrawEmbossed(p, contentsRect(), flags, text(), palette());
        return;
    }
    p.setPen(Qt::black);
    p.drawText(contentsRect(), flags, text());
}

} // namespace kelvo
