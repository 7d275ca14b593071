#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/Zoom.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>

#include "ui/controls/AccessibleControls.h"

namespace kelvo {
namespace {

constexpr int kTabPadding = 6; // each side of the text

void Draw3dRect(QPainter& p, const QRect& r, QColor topLeft, QColor bottomRight)
{
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

} // namespace

CBaseTabCtrl::CBaseTabCtrl(QWidget* parent, int controlId) : QWidget(parent), m_id(controlId)
{
    setFocusPolicy(Qt::TabFocus);
    InstallAccessibleControls();
}

int CBaseTabCtrl::InsertItem(int index, const QString& text)
{
    index = std::clamp(index, 0, GetItemCount());
    m_items.insert(index, text);
    if (m_current < 0)
        m_current = 0;
    else if (index <= m_current && GetItemCount() > 1)
        ++m_current;
    update();
    return index;
}

void CBaseTabCtrl::SetItemText(int index, const QString& text)
{
    if (index < 0 || index >= GetItemCount())
        return;
    m_items[index] = text;
    update();
}

QString CBaseTabCtrl::ItemText(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[index] : QString();
}

int CBaseTabCtrl::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount())
        return -1;
    const int previous = m_current;
    m_current = index;
    update();
    if (previous != index)
        AnnounceTab(hasFocus());
    return previous;
}

void CBaseTabCtrl::AnnounceTab(bool focus)
{
    if (!QAccessible::isActive() || m_current < 0)
        return;
    if (focus) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(m_current);
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(m_current);
    QAccessible::updateAccessibility(&selection);
}

void CBaseTabCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // After the window has told of the tab list's own focus: the tab within it is what
    // a screen reader reads.
    QMetaObject::invokeMethod(
        this, [this] { if (hasFocus()) AnnounceTab(true); }, Qt::QueuedConnection);
}

QRect CBaseTabCtrl::GetItemRect(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return {};
    const QFontMetrics fm(font());
    int x = 2;
    for (int i = 0; i < index; ++i)
        x += fm.horizontalAdvance(m_items[i]) + 2 * kTabPadding;
    return QRect(x, kTabTop, fm.horizontalAdvance(m_items[index]) + 2 * kTabPadding, kTabHeight);
}

QRect CBaseTabCtrl::DisplayRect() const
{
    const QSize size = zoom::TemplateSize(this);
    return QRect(0, kDisplayTop, size.width(), std::max(0, size.height() - kDisplayTop));
}

void CBaseTabCtrl::SetBkgndColor(QColor colour)
{
    m_background = colour;
    update();
}

bool CBaseTabCtrl::EnableDraw(int type)
{
    if (type < DrawSystem || type > DrawAll)
        return false;
    m_drawType = type;
    update();
    return true;
}

QColor CBaseTabCtrl::ButtonFace() const { return palette().color(QPalette::Button); }
QColor CBaseTabCtrl::WindowText() const { return palette().color(QPalette::WindowText); }
QColor CBaseTabCtrl::GetTabColor(bool) const { return ButtonFace(); }
QColor CBaseTabCtrl::GetTabTextColor(bool) const { return WindowText(); }

void CBaseTabCtrl::DrawItem(QPainter& p, int index, QRect rect, bool selected)
{
    p.fillRect(rect, GetTabColor(selected));
    p.setPen(GetTabTextColor(selected));
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, ItemText(index));
}

void CBaseTabCtrl::DrawMainBorder(QPainter& p, QRect display)
{
    Draw3dRect(p, display, palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

void CBaseTabCtrl::DrawItemBorder(QPainter& p, int, QRect rect, bool)
{
    Draw3dRect(p, rect, palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

void CBaseTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect whole = zoom::Begin(p, this);
    p.setFont(font());
    if (m_drawType == DrawAll) {
        // Behind the strip and its ends.
        p.fillRect(QRect(0, 0, whole.width(), kDisplayTop + 1), m_background.isValid() ? m_background : ButtonFace());
        DrawMainBorder(p, DisplayRect());
    } else {
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = DisplayRect();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
    }
    const auto drawTab = [&](int i, bool selected) {
        QRect r = GetItemRect(i);
        if (selected)
            r.adjust(0, -2, 0, 2);
        else
            r.adjust(0, 0, 0, -2);
        if (m_drawType == DrawSystem) {
            QStyleOptionTab opt;
            opt.initFrom(this);
            opt.rect = r;
            opt.text = ItemText(i);
            opt.shape = QTabBar::RoundedNorth;
            if (selected)
                opt.state |= QStyle::State_Selected;
            style()->drawControl(QStyle::CE_TabBarTab, &opt, &p, this);
            return;
        }
        DrawItem(p, i, r, selected);
        DrawItemBorder(p, i, r, selected);
    };
    for (int i = GetItemCount() - 1; i >= 0; --i)
        if (i != m_current)
            drawTab(i, false);
    if (m_current >= 0)
        drawTab(m_current, true);
}

void CBaseTabCtrl::UserSelect(int index)
{
    if (index < 0 || index >= GetItemCount() || index == m_current)
        return;
    SetCurSel(index);
    emit selChange(m_id);
}

void CBaseTabCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = zoom::ToTemplate(this, event->position()).toPoint();
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemRect(i).contains(pt)) {
            UserSelect(i);
            return;
        }
}

void CBaseTabCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        UserSelect(m_current - 1);
    else if (event->key() == Qt::Key_Right)
        UserSelect(m_current + 1);
    else if (event->key() == Qt::Key_Home)
        UserSelect(0);
    else if (event->key() == Qt::Key_End)
        UserSelect(GetItemCount() - 1);
    else
        QWidget::keyPressEvent(event);
}

// ---- CEnTabCtrl ----

int CEnTabCtrl::s_look = 0;

CEnTabCtrl::CEnTabCtrl(QWidget* parent, int controlId) : CBaseTabCtrl(parent, controlId) {}

void CEnTabCtrl::EnableCustomLook(bool enable, int look) { s_look = enable ? look : 0; }
int CEnTabCtrl::CustomLook() { return s_look; }

QColor CEnTabCtrl::Darker(QColor c, double f)
{
    return QColor(static_cast<int>(c.red() * f), static_cast<int>(c.green() * f), static_cast<int>(c.blue() * f));
}

QColor CEnTabCtrl::Lighter(QColor c, double f)
{
    const auto ch = [f](int v) { return std::min(255, static_cast<int>(v * f)); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

QColor CEnTabCtrl::GetTabColor(bool selected) const
{
    const int look = s_look;
    const QColor face = ButtonFace();
    const bool bgSet = BkgndColor().isValid();
    if (selected) {
        if (look & Selection)
            return (look & Colour) ? Lighter(QColor(230, 230, 230), 1.9) : Lighter(face, 1.4);
        return face;
    }
    if ((look & BackTabs) || !(look & Flat))
        return ((look & Colour) && bgSet) ? Darker(BkgndColor(), 0.9) : Darker(face, 0.9);
    return bgSet ? BkgndColor() : face;
}

QColor CEnTabCtrl::GetTabTextColor(bool selected) const
{
    if (selected)
        return WindowText();
    if (!(s_look & (Flat | Colour)))
        return Darker(ButtonFace(), 0.5);
    return Darker(BkgndColor().isValid() ? BkgndColor() : ButtonFace(), 0.1);
}

QColor CEnTabCtrl::GradientEnd(bool selected) const
{
    if (selected)
        return ButtonFace();
    return Darker(BkgndColor().isValid() ? BkgndColor() : ButtonFace(), 0.7);
}

void CEnTabCtrl::DrawItem(QPainter& p, int index, QRect rect, bool selected)
{
    rect.setBottom(rect.bottom() + (selected ? -1 : 2));
    const QColor top = GetTabColor(selected);
    if ((s_look & Gradient) && rect.height() > 0) {
        const QColor end = GradientEnd(selected);
        const int h = rect.height();
        for (int y = 0; y < h; y += 2) {
            const double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
            const QColor c(static_cast<int>(top.red() + (end.red() - top.red()) * t),
                           static_cast<int>(top.green() + (end.green() - top.green()) * t),
                           static_cast<int>(top.blue() + (end.blue() - top.blue()) * t));
            p.fillRect(QRect(rect.left(), rect.top() + y, rect.width(), std::min(2, h - y)), c);
        }
    } else {
        p.fillRect(rect, top);
    }
    QRect textRect = rect.adjusted(3, selected ? 4 : 3, -3, 0);
    const QString text = ItemText(index).left(99);
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
    p.setPen(GetTabTextColor(selected));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void CEnTabCtrl::DrawItemBorder(QPainter& p, int, QRect rect, bool selected)
{
    if (!(s_look & Flat))
        return;
    const QColor tab = GetTabColor(selected);
    const QColor light = Lighter(tab, 1.5);
    const QColor dark = Darker(tab, 0.75);
    if (selected || (s_look & BackTabs)) {
        rect.setBottom(rect.bottom() + (selected ? -1 : 1));
        p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), light);
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), light);
        p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), dark);
    } else {
        p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), dark);
        p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), dark);
    }
}

void CEnTabCtrl::DrawMainBorder(QPainter& p, QRect display)
{
    const QColor c = GetTabColor(false);
    Draw3dRect(p, display, Lighter(c, 1.5), Darker(c, 0.75));
}

} // namespace kelvo
