#pragma once
// Small helpers the page naming shares: where a control stands on its page, which page
// owns it, and names given so that naming again may replace them.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QRect>
#include <QWidget>

#include "ui/controls/CBitmapSlider.h"
#include "ui/pages/Page.h"

namespace kelvo {

// Marks a name this naming gave, so the next run may replace it.
inline constexpr const char* kGivenName = "kelvoGivenName";

inline QRect InPage(QWidget& page, const QWidget* w) { return QRect(w->mapTo(&page, QPoint(0, 0)), w->size()); }

// The page a widget belongs to: its nearest page ancestor.
inline QWidget* OwnerPage(QWidget* w, QWidget& top)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<CPage*>(p) || p == &top)
            return p;
    }
    return nullptr;
}

inline void Give(QWidget* w, const QString& name)
{
    const QString given = w->property(kGivenName).toString();
    if (!w->accessibleName().isEmpty() && w->accessibleName() != given)
        return; // the page named it
    if (w->accessibleName() != name)
        w->setAccessibleName(name);
    w->setProperty(kGivenName, name);
}

inline bool IsControl(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text().isEmpty();
    return qobject_cast<CBitmapSlider*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
}

// What a screen reader calls the control: its accessible name, or what Qt falls back to.
inline QString SpokenName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : w->accessibleName();
}

// A name this helper gave stays its own to replace when the language changes; one the
// page set is changed as the page would.
inline void Rename(QWidget* w, const QString& name)
{
    const bool ours = w->accessibleName().isEmpty() || w->accessibleName() == w->property(kGivenName).toString();
    w->setAccessibleName(name);
    if (ours)
        w->setProperty(kGivenName, name);
}

} // namespace kelvo
