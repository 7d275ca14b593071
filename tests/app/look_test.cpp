// The window's own look under any desktop theme: every palette role is the console's, and
// with a dark application palette the captions of every page stay readable.
#include <QGroupBox>
#include <QLabel>
#include <QStyleFactory>
#include <QtTest>

#include <map>
#include <memory>

#include "page_walk.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"

using namespace kelvo;

namespace {

// What a dark desktop theme hands the application (Adwaita-dark-like).
QPalette DarkPalette()
{
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(g, QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(g, QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(g, QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(g, QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
        dark.setColor(g, QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
    }
    return dark;
}

double Luminance(QRgb c)
{
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The caption's background is its most frequent colour; its text is the pixel that
// stands out most from it.
double TextContrast(const QImage& shot)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, n] : counts) {
        if (n > most) {
            most = n;
            background = colour;
        }
    }
    double best = 1.0;
    for (const auto& [colour, n] : counts)
        best = std::max(best, Contrast(colour, background));
    return best;
}

// Each widget's colours, role by role and group by group.
using Palettes = std::map<QString, std::vector<QRgb>>;

Palettes Record(QWidget& root)
{
    Palettes out;
    int n = 0;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        std::vector<QRgb> colours;
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r)
                colours.push_back(w->palette().color(QPalette::ColorGroup(g), QPalette::ColorRole(r)).rgba());
        out[QStringLiteral("%1 %2 %3").arg(n++).arg(QLatin1String(w->metaObject()->className()), w->objectName())] =
            colours;
    }
    return out;
}

} // namespace

class LookTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::setPalette(QApplication::style()->standardPalette()); }
    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void noColourComesFromTheDesktopTheme()
    {
        test::Window light(0);
        const Palettes before = Record(*light.w);
        QApplication::setPalette(DarkPalette());
        QCoreApplication::processEvents();
        const Palettes after = Record(*light.w);
        QCOMPARE(after.size(), before.size());
        for (const auto& [name, colours] : before)
            QVERIFY2(after.at(name) == colours, qPrintable(name));

        // A window made under the dark theme has the same colours as one made under a light one.
        test::Window dark(0);
        const Palettes madeDark = Record(*dark.w);
        QCOMPARE(madeDark.size(), before.size());
        auto a = before.begin();
        for (auto b = madeDark.begin(); b != madeDark.end(); ++a, ++b)
            QVERIFY2(a->second == b->second, qPrintable(b->first));
    }

    void captionsOfEveryPageAreReadableOnADarkTheme_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::newRow("English") << 0;
        QTest::newRow("Chinese") << 1;
    }

    void captionsOfEveryPageAreReadableOnADarkTheme()
    {
        QFETCH(int, chinese);
        QApplication::setPalette(DarkPalette());
        test::Window window(chinese);
        int checked = 0;
        window.EachPage([&](const QString& page) {
            const QImage shot = window.w->grab().toImage();
            const qreal dpr = shot.devicePixelRatio();
            for (QWidget* c : window.w->findChildren<QWidget*>()) {
                if (!c->isVisibleTo(window.w.get()))
                    continue;
                QRect area;
                QString text;
                if (auto* f = qobject_cast<CFontStatic*>(c)) {
                    text = f->Text();
                    area = c->rect();
                } else if (auto* l = qobject_cast<QLabel*>(c); l && !qobject_cast<CEditStatic*>(c)) {
                    text = l->text();
                    area = c->rect();
                } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
                    text = g->title();
                    area = QRect(0, 0, c->width(), c->fontMetrics().height());
                }
                if (text.trimmed().isEmpty())
                    continue;
                const QRect inWindow(c->mapTo(window.w.get(), area.topLeft()), area.size());
                const QRect px(inWindow.topLeft() * dpr, inWindow.size() * dpr);
                const double contrast = TextContrast(shot.copy(px));
                QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1: \"%2\" contrast %3")
                                                         .arg(page, text)
                                                         .arg(contrast, 0, 'f', 2)));
                ++checked;
            }
        });
        QVERIFY(checked > 200);
    }
};

QTEST_MAIN(LookTest)
#include "look_test.moc"
