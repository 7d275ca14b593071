#include "ui/controls/AccessibleControls.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QComboBox>

#include <algorithm>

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
