#include "ui/controls/AccessibleControls.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CFontStatic.h"

namespace kelvo {
namespace {

// The value is the code the slider stands for: its position, or on a vertical fader the
// reversed position (codes grow upward there).
class AccessibleSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(Code());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Code(); }
    QVariant minimumValue() const override { return slider()->GetRangeMin(); }
    QVariant maximumValue() const override { return slider()->GetRangeMax(); }
    QVariant minimumStepSize() const override { return 1; }

    // Set like a key press: moved, then reported to the owner, which writes the field.
    void setCurrentValue(const QVariant& value) override
    {
        CBitmapSlider* s = slider();
        if (!s->isEnabled() || !s->IsEnabledSlider())
            return;
        bool ok = false;
        const int code = value.toInt(&ok);
        if (!ok)
            return;
        s->SetCodeFromOutside(std::clamp(code, s->GetRangeMin(), s->GetRangeMax()));
    }

private:
    CBitmapSlider* slider() const { return static_cast<CBitmapSlider*>(widget()); }
    int Code() const { return slider()->IsVertical() ? slider()->GetReversedPosition() : slider()->GetPosition(); }
};

class AccessibleCaption : public QAccessibleWidget {
public:
    explicit AccessibleCaption(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<CFontStatic*>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
};

// A list is called by its name, not by the item it shows; the item is its value. (Qt's own
// interface on X11 speaks the shown item as the name.)
class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* list = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Value)
            return list->currentText();
        if (t == QAccessible::Name && !list->accessibleName().isEmpty())
            return list->accessibleName();
        if (t == QAccessible::Name)
            return list->currentText();
        return QAccessibleWidget::text(t);
    }
};

// One page tab of a tab list: named by its caption, selected when it is the shown page,
// and pressed to show it.
class AccessibleTab : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleTab(CBaseTabCtrl* tabs, int index) : tabs_(tabs), index_(index) {}

    bool isValid() const override { return tabs_ && index_ < tabs_->GetItemCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return tabs_ ? tabs_->window()->windowHandle() : nullptr; }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(tabs_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? tabs_->ItemText(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = tabs_->GetItemRect(index_);
        return QRect(tabs_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        const bool current = tabs_->GetCurSel() == index_;
        s.selected = current;
        s.focused = current && tabs_->hasFocus();
        s.disabled = !tabs_->isEnabled();
        s.invisible = !tabs_->isVisible();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && tabs_->isEnabled())
            tabs_->UserSelect(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CBaseTabCtrl> tabs_;
    int index_;
};

// The page tabs as a tab list whose first children are the tabs, as screen readers expect
// of the system's own tab bars; the pages, which live inside the control, follow them.
// Tabs are made once per index and live as long as the list.
class AccessibleTabList : public QAccessibleWidget {
public:
    explicit AccessibleTabList(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTabList) {}
    ~AccessibleTabList() override
    {
        for (QAccessible::Id id : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return Tabs() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= Tabs())
            return QAccessibleWidget::child(index - Tabs());
        while (static_cast<int>(ids_.size()) <= index) {
            auto* tab = new AccessibleTab(tabs(), static_cast<int>(ids_.size()));
            ids_.push_back(QAccessible::registerAccessibleInterface(tab));
        }
        return QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* c) const override
    {
        for (std::size_t i = 0; i < ids_.size() && static_cast<int>(i) < Tabs(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == c)
                return static_cast<int>(i);
        const int inner = QAccessibleWidget::indexOfChild(c);
        return inner < 0 ? -1 : Tabs() + inner;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = tabs()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < Tabs(); ++i)
            if (tabs()->GetItemRect(i).contains(at))
                return child(i);
        return QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override
    {
        return tabs()->hasFocus() ? child(tabs()->GetCurSel()) : QAccessibleWidget::focusChild();
    }
    QString text(QAccessible::Text t) const override
    {
        // The shown page is the list's value.
        if (t == QAccessible::Value)
            return tabs()->ItemText(tabs()->GetCurSel());
        return QAccessibleWidget::text(t);
    }

private:
    CBaseTabCtrl* tabs() const { return static_cast<CBaseTabCtrl*>(widget()); }
    int Tabs() const { return tabs()->GetItemCount(); }
    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    // Exact classes: the standard interfaces serve anything derived from elsewhere.
    if (className == QLatin1String(CBitmapSlider::staticMetaObject.className()))
        return new AccessibleSlider(w);
    if (className == QLatin1String(CFontStatic::staticMetaObject.className()))
        return new AccessibleCaption(w);
    if (className == QLatin1String(QComboBox::staticMetaObject.className()))
        return new AccessibleList(w);
    if (qobject_cast<CBaseTabCtrl*>(w))
        return new AccessibleTabList(w);
    return nullptr;
}

} // namespace

void InstallAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

} // namespace kelvo
