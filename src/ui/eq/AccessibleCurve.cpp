#include "ui/eq/AccessibleCurve.h"

#include <QAccessibleWidget>

#include "ui/eq/CFStatic.h"

namespace kelvo {
namespace {

// The description is the band the keys move now, as the curve's own text shows it.
class AccessibleCurveView : public QAccessibleWidget {
public:
    explicit AccessibleCurveView(QWidget* w) : QAccessibleWidget(w, QAccessible::Chart) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            const CFilter* band = static_cast<const CFStatic*>(widget())->CurrentBand();
            return band ? band->GetLabel() + QStringLiteral(": ") + band->GetDescription().simplified() : QString();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() && className == QLatin1String(CFStatic::staticMetaObject.className()))
        return new AccessibleCurveView(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleCurve()
{
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

} // namespace kelvo
