#include "ui/pages/AccessibleNames.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMap>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <vector>

#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"
#include "ui/pages/DistinctNames.h"
#include "ui/pages/NameHelpers.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

namespace kelvo {
namespace {

// Marks a tooltip this helper gave, so the next run may replace it.
constexpr const char* kGivenTip = "kelvoGivenTip";

struct Caption {
    QRect r; // page coordinates
    QString text;
    QString tip;
    bool visible;
};

struct Tip {
    const char* zh;
    const char* en;
};

// Captions whose wording is an abbreviation.
struct CaptionTip {
    const char* zh;
    const char* en;
    Tip tip;
};
const CaptionTip kCaptionTips[] = {
    {"模拟输入灵敏度", "VOD/BGM Sen", {"VOD 与 BGM 模拟输入的灵敏度", "Sensitivity of the analog VOD and BGM inputs"}},
};

bool InStrip(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const CEQDlg*>(p))
            return true;
    }
    return false;
}

QString CaptionText(const QWidget* w)
{
    if (InStrip(w))
        return {}; // a band number, no caption
    if (auto* f = qobject_cast<const CFontStatic*>(w))
        return f->Text().simplified();
    if (qobject_cast<const CEditStatic*>(w))
        return {}; // a value, no caption
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text().simplified();
    return {};
}

// The caption to the left on the same row with nothing between, nearest first; maxGap
// bounds the distance.
const Caption* LeftOf(const QRect& r, bool visible, const std::vector<Caption>& captions, int maxGap,
                      const std::vector<QRect>& between = {})
{
    const Caption* best = nullptr;
    int bestGap = INT_MAX;
    for (const Caption& c : captions) {
        if (c.visible != visible || c.r.left() >= r.left() || c.r.right() > r.left() + 4)
            continue;
        const int cy = c.r.center().y();
        if (cy < r.top() - 4 || cy > r.bottom() + 4)
            continue;
        const int gap = r.left() - c.r.right();
        if (gap > maxGap || gap >= bestGap)
            continue;
        const bool blocked = std::any_of(between.begin(), between.end(), [&](const QRect& o) {
            return o.left() > c.r.right() && o.right() < r.left() && o.center().y() >= r.top() &&
                   o.center().y() <= r.bottom();
        });
        if (!blocked) {
            best = &c;
            bestGap = gap;
        }
    }
    return best;
}

// The caption just above, over the same columns; gap is set to its distance.
const Caption* Above(const QRect& r, bool visible, const std::vector<Caption>& captions, int* gap = nullptr)
{
    const Caption* best = nullptr;
    long bestScore = LONG_MAX;
    for (const Caption& c : captions) {
        if (c.visible != visible || c.r.bottom() > r.top() + 4 || c.r.left() > r.right() || c.r.right() < r.left() - 8)
            continue;
        const int g = r.top() - c.r.bottom();
        if (g > 45)
            continue;
        const long score = long(g) * 1000 + std::abs(c.r.left() - r.left());
        if (score < bestScore) {
            best = &c;
            bestScore = score;
            if (gap)
                *gap = g;
        }
    }
    return best;
}

// Otherwise the nearest caption above or to the left.
const Caption* Nearest(const QRect& r, bool visible, const std::vector<Caption>& captions)
{
    const Caption* best = nullptr;
    long bestDistance = LONG_MAX;
    for (const Caption& c : captions) {
        if (c.visible != visible || c.r.top() > r.bottom() || c.r.left() > r.right())
            continue;
        const QPoint d = c.r.center() - r.topLeft();
        const long distance = long(d.x()) * d.x() + long(d.y()) * d.y();
        if (distance <= 220L * 220L && distance < bestDistance) {
            best = &c;
            bestDistance = distance;
        }
    }
    return best;
}

void GiveTip(QWidget* w, const QString& tip)
{
    const QString given = w->property(kGivenTip).toString();
    if (!w->toolTip().isEmpty() && w->toolTip() != given)
        return;
    w->setToolTip(tip);
    w->setProperty(kGivenTip, tip);
}

QStringList BandTypeItems()
{
    return {QStringLiteral("BY"), QStringLiteral("P"), QStringLiteral("LS"), QStringLiteral("HS")};
}

QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// "12dB Butuerworth" -> "12 dB per octave, Butterworth".
QString SlopeTip(const QString& item, const UiState& ui)
{
    if (item == QLatin1String("ByPass"))
        return ui.Text("不滤波（旁通）", "No filter (bypass)");
    const qsizetype db = item.indexOf(QLatin1String("dB"));
    if (db <= 0)
        return {};
    const QString slope = item.left(db);
    QString tip = ui.Text("每倍频程 %1 dB", "%1 dB per octave").arg(slope);
    const QString kind = item.mid(db + 2).trimmed();
    if (kind.contains(QLatin1String("Bessel")))
        tip += ui.Text("，贝塞尔", ", Bessel");
    else if (kind.contains(QLatin1String("Butuerworth")))
        tip += ui.Text("，巴特沃斯", ", Butterworth");
    else if (kind.contains(QLatin1String("Riley")))
        tip += ui.Text("，林克维茨-瑞利", ", Linkwitz-Riley");
    return tip;
}

void ExplainList(QComboBox* list, const UiState& ui)
{
    const QStringList items = Items(list);
    if (items == BandTypeItems()) {
        GiveTip(list, ui.Text("BY 旁通，P 峰值，LS 低架，HS 高架", "BY bypass, P peak, LS low shelf, HS high shelf"));
        const Tip each[] = {{"旁通", "Bypass"}, {"峰值", "Peak"}, {"低架", "Low shelf"}, {"高架", "High shelf"}};
        for (int i = 0; i < 4; ++i)
            list->setItemData(i, ui.Text(each[i].zh, each[i].en), Qt::ToolTipRole);
    } else if (items == CrossoverTypeItems()) {
        GiveTip(list, ui.Text("分频斜率：每倍频程的 dB 数与滤波器类型",
                              "Crossover slope: dB per octave and filter type"));
        for (int i = 0; i < items.size(); ++i)
            list->setItemData(i, SlopeTip(items[i], ui), Qt::ToolTipRole);
    }
}

// The band strips: band number and the row captions at the left of the strips.
void NameStrip(QWidget& page, CEQDlg& strip, const UiState& ui, const std::vector<Caption>& captions,
               std::vector<const Caption*>& used)
{
    const bool visible = strip.isVisibleTo(&page);
    const auto row = [&](const QWidget* w) {
        const Caption* c = LeftOf(InPage(page, w), visible, captions, INT_MAX);
        if (c)
            used.push_back(c);
        return c ? c->text : QString();
    };
    strip.SetAccessibleNames(ui.Text("频段 %1", "Band %1"), row(strip.TypeList()), row(strip.GainEdit()),
                             row(strip.FreqEdit()), row(strip.QEdit()));
    ExplainList(strip.TypeList(), ui);
}

// A picture button says what it does after the caption it serves.
QString Qualifier(const QWidget* w, const UiState& ui)
{
    constexpr int kPhase = 161, kPhaseInverted = 160;
    auto* b = qobject_cast<const CBitButton*>(w);
    if (b && (b->CurrentBitmap() == kPhase || b->CurrentBitmap() == kPhaseInverted))
        return ui.Text(" 反相", " Phase");
    return {};
}

} // namespace

void NameControls(QWidget& page, const UiState& ui)
{
    const QList<QWidget*> all = page.findChildren<QWidget*>();
    std::vector<Caption> captions;
    for (QWidget* w : all) {
        if (OwnerPage(w, page) != &page)
            continue;
        const QString text = CaptionText(w);
        if (text.isEmpty())
            continue;
        QString tip;
        for (const CaptionTip& t : kCaptionTips) {
            if (text == QString::fromUtf8(t.zh) || text == QString::fromUtf8(t.en))
                tip = ui.Text(t.tip.zh, t.tip.en);
        }
        if (text.contains(QLatin1String("(Atk)")))
            tip = ui.Text("Atk：启动时间", "Atk: attack time");
        if (!tip.isEmpty())
            GiveTip(w, tip);
        captions.push_back({InPage(page, w), text, tip, w->isVisibleTo(&page)});
    }

    // Controls in reading order: a control left of another on its row is named first.
    std::vector<QWidget*> controls;
    std::vector<QRect> occupied; // controls and value labels, which a caption may not span
    std::vector<const Caption*> used; // captions that name a control
    QHash<const QWidget*, QRect> namedFrom;
    for (QWidget* w : all) {
        if (OwnerPage(w, page) != &page)
            continue;
        if (qobject_cast<CPage*>(w)) {
            NameControls(*w, ui); // a page inside this one names its own controls
            continue;
        }
        if (auto* strip = qobject_cast<CEQDlg*>(w)) {
            NameStrip(page, *strip, ui, captions, used);
            continue;
        }
        if (qobject_cast<CFStatic*>(w)) {
            Give(w, ui.Text("均衡曲线", "EQ curve"));
            continue;
        }
        if (qobject_cast<QSlider*>(w)) {
            Give(w, ui.Text("选择显示的频段", "Bands shown"));
            continue;
        }
        if (auto* value = qobject_cast<CEditStatic*>(w)) {
            if (value->DisplayMode() == CEditStatic::ModeRelease || value->DisplayMode() == CEditStatic::ModeRelease2)
                GiveTip(w, ui.Text("Atk X2 至 X32：释放时间为启动时间的 2 至 32 倍",
                                   "Atk X2 to X32: release time is 2 to 32 times the attack time"));
            occupied.push_back(InPage(page, w));
            continue;
        }
        if (InStrip(w) || !IsControl(w))
            continue;
        controls.push_back(w);
        occupied.push_back(InPage(page, w));
    }
    std::stable_sort(controls.begin(), controls.end(), [&page](QWidget* a, QWidget* b) {
        return InPage(page, a).left() < InPage(page, b).left();
    });

    struct Named {
        QRect r;
        bool visible;
        const Caption* caption;
        int gap; // to a caption above; 0 beside
        const QMetaObject* kind;
    };
    std::vector<Named> named;
    for (QWidget* w : controls) {
        if (auto* list = qobject_cast<QComboBox*>(w))
            ExplainList(list, ui);
        const QRect r = InPage(page, w);
        const bool visible = w->isVisibleTo(&page);
        int gap = 0;
        const Caption* c = LeftOf(r, visible, captions, 100, occupied);
        if (!c) {
            // Beside a control named from above, and no nearer caption over this one: the
            // pair shares that caption (a crossover's list and its frequency box).
            int above = INT_MAX;
            const Caption* own = Above(r, visible, captions, &above);
            const Named* left = nullptr;
            for (const Named& n : named) {
                const int dx = r.left() - n.r.right();
                // Of another kind: side by side, two faders are two parameters.
                if (n.visible == visible && n.kind != w->metaObject() && dx >= 0 && dx <= 40 &&
                    std::abs(n.r.center().y() - r.center().y()) <= 6 && (!left || n.r.right() > left->r.right()))
                    left = &n;
            }
            if (left && (!own || left->gap + 6 < above)) {
                c = left->caption;
                gap = left->gap;
            } else {
                c = own;
                gap = above;
            }
        }
        if (!c)
            c = Nearest(r, visible, captions);
        if (!c)
            continue;
        named.push_back({r, visible, c, gap, w->metaObject()});
        used.push_back(c);
        namedFrom.insert(w, c->r);
        Give(w, c->text + Qualifier(w, ui));
        if (!c->tip.isEmpty())
            GiveTip(w, c->tip);
    }
    // A fader beside its gain box is that box's other half.
    for (QWidget* w : controls) {
        auto* edit = qobject_cast<CNumEdit*>(w);
        if (edit && edit->BuddySlider() && !edit->accessibleName().isEmpty()) {
            Give(edit->BuddySlider(), edit->accessibleName());
            if (namedFrom.contains(edit))
                namedFrom.insert(edit->BuddySlider(), namedFrom.value(edit));
        }
    }
    // Captions that name no control are the titles of the groups below them.
    std::vector<PageCaption> titles;
    for (const Caption& c : captions)
        if (std::find(used.begin(), used.end(), &c) == used.end())
            titles.push_back({c.r, c.text, c.visible});
    MakeNamesDistinct(page, ui, titles, namedFrom);
}

} // namespace kelvo
