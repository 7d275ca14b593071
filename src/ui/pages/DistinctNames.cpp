#include "ui/pages/DistinctNames.h"

#include <QAccessible>
#include <QComboBox>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CNumEdit.h"
#include "ui/pages/NameHelpers.h"
#include "ui/pages/Page.h"

namespace kelvo {
namespace {

// The name before this helper qualified it, so that naming again starts from it.
constexpr const char* kQualified = "kelvoQualifiedName";
constexpr const char* kBase = "kelvoBaseName";

enum class Kind { List, Box, Other };

Kind KindOf(const QWidget* w)
{
    if (qobject_cast<const QComboBox*>(w))
        return Kind::List;
    if (qobject_cast<const CNumEdit*>(w))
        return Kind::Box;
    return Kind::Other;
}

// The title whose column holds the point and that stands nearest above it. A title's
// column runs from just left of it to just left of the next title on its row.
const PageCaption* TitleOver(const QRect& anchor, bool visible, const std::vector<PageCaption>& titles)
{
    constexpr int kLead = 20;
    const PageCaption* best = nullptr;
    int bestGap = INT_MAX;
    for (const PageCaption& t : titles) {
        if (t.visible != visible || t.r.bottom() > anchor.top() + 4)
            continue;
        int right = INT_MAX;
        for (const PageCaption& o : titles)
            if (&o != &t && o.visible == visible && o.r.left() > t.r.left() &&
                std::abs(o.r.center().y() - t.r.center().y()) <= 8)
                right = std::min(right, o.r.left() - kLead);
        if (anchor.left() < t.r.left() - kLead || anchor.left() >= right)
            continue;
        const int gap = anchor.top() - t.r.bottom();
        if (gap < bestGap) {
            best = &t;
            bestGap = gap;
        }
    }
    return best;
}

QString TitleText(const PageCaption& t, const UiState& ui)
{
    // A bare number over a column is a band's number.
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    if (number.match(t.text).hasMatch())
        return ui.Text("频段 %1", "Band %1").arg(t.text);
    return t.text;
}

void Qualify(QWidget* w, const QString& base, const QString& name)
{
    Rename(w, name);
    w->setProperty(kQualified, name);
    w->setProperty(kBase, base);
}

} // namespace

void MakeNamesDistinct(QWidget& page, const UiState& ui, const std::vector<PageCaption>& titles,
                       const QHash<const QWidget*, QRect>& namedFrom)
{
    // A page inside this one is told apart on its own: the engines of the effect page are
    // never shown together.
    std::vector<QWidget*> stops;
    for (QWidget* w : page.findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && IsControl(w) && OwnerPage(w, page) == &page)
            stops.push_back(w);
    std::stable_sort(stops.begin(), stops.end(), [&page](QWidget* a, QWidget* b) {
        const QRect ra = InPage(page, a), rb = InPage(page, b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    int lists = 0;
    for (QWidget* w : stops) {
        auto* list = qobject_cast<QComboBox*>(w);
        if (list && (w->accessibleName().isEmpty() || SpokenName(w) == list->currentText()))
            Give(w, ui.Text("列表 %1", "List %1").arg(++lists));
        auto* edit = qobject_cast<CNumEdit*>(w);
        if (edit && edit->BuddySlider() && SpokenName(edit) == SpokenName(edit->BuddySlider()))
            Rename(edit, SpokenName(edit) + ui.Text(" 数值", " value"));
    }

    QMap<QString, std::vector<QWidget*>> byName;
    for (QWidget* w : stops) {
        QString name = SpokenName(w);
        if (!name.isEmpty() && w->property(kQualified).toString() == name)
            name = w->property(kBase).toString();
        else if (!w->property(kQualified).toString().isEmpty())
            w->setProperty(kQualified, QVariant()); // renamed since: the new name is the base
        if (!name.isEmpty())
            byName[name].push_back(w);
    }
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        const QString& base = it.key();
        std::vector<QWidget*>& same = it.value();
        if (same.size() == 1) {
            if (SpokenName(same[0]) != base)
                Rename(same[0], base); // the name it shared is free again
            continue;
        }
        // What they are: a crossover's slope list and frequency box beside its fader.
        std::vector<QString> names(same.size(), base);
        const bool mixed = std::any_of(same.begin(), same.end(), [&](QWidget* w) { return KindOf(w) != KindOf(same[0]); });
        if (mixed) {
            for (std::size_t i = 0; i < same.size(); ++i) {
                if (KindOf(same[i]) == Kind::List)
                    names[i] += ui.Text(" 类型", " Type");
                else if (KindOf(same[i]) == Kind::Box)
                    names[i] += ui.Text(" 数值", " value");
            }
        }
        // Where the same thing stands in several groups: the group's title in front.
        const auto shared = [&](std::size_t i) {
            return std::count(names.begin(), names.end(), names[i]) > 1;
        };
        std::vector<QString> titled = names;
        for (std::size_t i = 0; i < same.size(); ++i) {
            if (!shared(i))
                continue;
            const QRect anchor = namedFrom.value(same[i], InPage(page, same[i]));
            if (const PageCaption* t = TitleOver(anchor, same[i]->isVisibleTo(&page), titles))
                titled[i] = TitleText(*t, ui) + QLatin1Char(' ') + names[i];
        }
        names = titled;
        // Nothing on the page tells them apart: numbered in reading order.
        std::vector<bool> clash(same.size());
        for (std::size_t i = 0; i < same.size(); ++i)
            clash[i] = shared(i);
        QMap<QString, int> seen;
        for (std::size_t i = 0; i < same.size(); ++i) {
            const int n = ++seen[names[i]];
            if (clash[i] && n > 1)
                names[i] = QStringLiteral("%1 (%2)").arg(names[i]).arg(n);
        }
        for (std::size_t i = 0; i < same.size(); ++i) {
            if (names[i] == base)
                Rename(same[i], base);
            else
                Qualify(same[i], base, names[i]);
        }
    }
}

} // namespace kelvo
