#include "ui/controls/CNumEdit.h"
#include "ui/controls/Zoom.h"

#include "model/Codecs.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/TextFit.h"
#include "ui/controls/TextFormat.h"

#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kelvo {
namespace {

constexpr double kLowestHz = 19.7;
constexpr double kHighestHz = 20600.0;
constexpr double kLowestQ = 0.4;
constexpr double kHighestQ = 128.0;
constexpr double kOffWord = -120.0;

// The leading decimal number of the text ("1000Hz" -> 1000), in the C locale whatever
// the user's locale. None when the text does not start with a number.
std::optional<double> LeadingNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

CNumEdit::CNumEdit(QWidget* parent, int controlId) : QLineEdit(parent), m_id(controlId), m_baseFont(font())
{
    zoom::SetFitsOwnFont(this);
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_modified = true;
        update();
    });
    // Out of focus a box shows its text from the first character, not its tail.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!hasFocus())
            setCursorPosition(0);
    });
}

void CNumEdit::SetKind(int kind, const QString& suffix)
{
    m_kind = kind;
    m_suffix = suffix;
    m_fitDirty = true;
    FitText();
    Refresh();
}

void CNumEdit::SetCodeRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    m_code = minimum;
    m_fitDirty = true;
}

void CNumEdit::SetValue(int code)
{
    // A code outside the range (a damaged record) is shown at the nearest end, never
    // with the text of whatever the box showed before. The box keeps that clamp to
    // itself: until the user edits, nothing it does tells the parent to store it.
    m_clampShown = code < m_min || code > m_max;
    m_code = std::clamp(code, m_min, std::max(m_min, m_max));
    FitText();
    Refresh();
}

bool CNumEdit::StepBy(int delta)
{
    const int next = m_code + delta;
    if (next < m_min || next > m_max)
        return false; // a step that would leave the range is not taken
    m_code = next;
    m_clampShown = false;
    Refresh();
    return true;
}

int CNumEdit::GetValue()
{
    if (m_modified) {
        ConvertTyped(Commit::Silent);
        m_modified = false;
    }
    return m_code;
}

QString CNumEdit::FormatCode(int code) const
{
    switch (m_kind) {
    case KindFrequency: {
        if (code < 0 || code > kFreqCodeMax)
            return {};
        const double hz = HzFromFreqCode(code);
        return textfmt::Fixed(hz, hz >= 101.0 ? 0 : 1) + m_suffix;
    }
    case KindQ:
        if (code < 0 || code > kQCodeMax)
            return {};
        return textfmt::Fixed(QFromCode(code), 3);
    case KindLinear:
        return textfmt::Fixed(code * m_scale - m_offset, 1);
    default:
        return QString::number(code);
    }
}

namespace {
int g_widestScans = 0;
}

int CNumEdit::WidestTextScans() { return g_widestScans; }

QString CNumEdit::WidestText() const
{
    // It depends on the format, the range and the font only, and a console's few hundred
    // boxes share a handful of those: each is scanned once (boxes live on the UI thread).
    static QHash<QString, QString> known;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|")
                            .arg(m_kind)
                            .arg(m_scale, 0, 'g', 17)
                            .arg(m_offset, 0, 'g', 17)
                            .arg(m_min)
                            .arg(m_max)
                            .arg(m_suffix) +
                        m_baseFont.key();
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    ++g_widestScans;
    QString widest;
    int widestPx = -1;
    const QFontMetrics fm(m_baseFont);
    for (int code = m_min; code <= m_max; ++code) {
        const QString t = FormatCode(code);
        const int px = fm.horizontalAdvance(t);
        if (px > widestPx) {
            widest = t;
            widestPx = px;
        }
    }
    known.insert(key, widest);
    return widest;
}

int CNumEdit::TextRoom() const
{
    // As the line edit lays its text out: the style's contents rectangle, the text
    // margins, two pixels each side and the cursor's pixel.
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
    return r.width() - 2 * 2 - 1;
}

void CNumEdit::FitText()
{
    if (!m_fitDirty || m_fitting)
        return;
    m_fitDirty = false;
    m_fitting = true;
    setFont(textfit::FitFont(m_baseFont, WidestText(), TextRoom()));
    m_fitting = false;
}

void CNumEdit::Refresh()
{
    // A drag refreshes every box of its strip at each step; unchanged ones need no paint.
    const QString shown = FormatCode(m_code);
    if (shown == text())
        return;
    setText(shown);
    update();
}

void CNumEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    m_fitDirty = true;
    FitText();
}

void CNumEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fitting) {
        // A font from the parent or the application: the new base for fitting.
        m_baseFont = font();
        m_fitDirty = true;
        FitText();
    }
}

void CNumEdit::Send() { emit numEditChanged(m_id); }

bool CNumEdit::ConvertTyped(Commit how)
{
    const bool silent = how == Commit::Silent;
    const QString typed = text();
    std::optional<double> value;
    if (m_kind == KindLinear && typed.trimmed().startsWith(QLatin1String("OFF"), Qt::CaseInsensitive))
        value = kOffWord;
    else
        value = LeadingNumber(typed);
    if (!value)
        return false; // no number typed: the code stays
    double v = *value;
    int code = m_code;
    switch (m_kind) {
    case KindFrequency:
        if (silent && (v < kLowestHz || v > kHighestHz))
            return false;
        code = FreqCodeFromHz(std::clamp(v, kLowestHz, kHighestHz));
        break;
    case KindQ:
        // Clamped on both paths: the table lookup gives code 0 for values above 128.
        code = QCodeFromValue(std::clamp(v, kLowestQ, kHighestQ));
        break;
    case KindLinear: {
        if (m_scale == 0.0)
            return false;
        const double lo = m_min * m_scale - m_offset;
        const double hi = m_max * m_scale - m_offset;
        if (silent && (v < std::min(lo, hi) || v > std::max(lo, hi)))
            return false;
        v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
        // A shown value typed back gives its own code; binary fractions fall a hair short.
        const double units = ((v + m_offset) * 10.0) / (m_scale * 10.0);
        code = static_cast<int>(std::trunc(units + (units >= 0 ? 1e-9 : -1e-9)));
        break;
    }
    default:
        return false;
    }
    m_code = std::clamp(code, m_min, m_max);
    m_clampShown = false;
    return true;
}

void CNumEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (isReadOnly() && (mods & Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        setCursorPosition(0);
        deselect();
        event->accept();
        return;
    }
    if (!(mods & Qt::ControlModifier)) {
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && StepBy(key == Qt::Key_Up ? 1 : -1))
            Send();
    }
    // Typing filter: digits, sign, point and editing characters only. Shortcuts (paste,
    // copy, undo) pass; pasted text is converted like typed text.
    const QString t = event->text();
    if (!t.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        const QChar c = t.front();
        const bool editing = c.unicode() < 0x20 || c.unicode() == 0x7F;
        const bool allowed = c.isDigit() && c.unicode() < 0x80;
        if (!editing && !allowed && c != QLatin1Char('-') && c != QLatin1Char('.')) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CNumEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed (double-byte) characters never reach the box.
    event->accept();
}

void CNumEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_buddy)
        m_buddy->SetFocusLook(true);
    if (!isReadOnly())
        selectAll();
}

void CNumEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    setCursorPosition(0);
    if (m_modified) {
        if (ConvertTyped(Commit::OnFocusLoss)) {
            // The flag stays set: the parent's GetValue clears it.
            Refresh();
            Send();
        } else {
            Refresh(); // nothing usable typed: show the code again
            m_modified = false;
        }
    }
    update();
    if (m_buddy)
        m_buddy->SetFocusLook(false);
}

void CNumEdit::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint d = event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    m_wheel = static_cast<std::int16_t>(std::clamp(m_wheel + delta, -120, 120));
    if (m_wheel == -120 || m_wheel == 120) {
        StepBy(m_wheel > 0 ? 1 : -1);
        m_wheel = 0;
    }
    if (!m_clampShown)
        Send();
}

void CNumEdit::mousePressEvent(QMouseEvent* event)
{
    // A left click makes the parent read the value again; the other buttons only open
    // the menu or paste. A clamp being shown is not the field's value: nothing to read.
    if (event->button() == Qt::LeftButton && !m_clampShown)
        Send();
    update();
    QLineEdit::mousePressEvent(event);
}

} // namespace kelvo
