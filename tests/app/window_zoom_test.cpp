// The main window shows the fixed page layout uniformly zoomed to its size: it fits small
// screens without scroll bars, keeps zoom 1 exact, stays sharp and hit-tests right when
// zoomed, zooms widgets made later, and remembers its size.
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

#include "app/KelvoDlg.h"
#include "app/Settings.h"
#include "app/Texts.h"
#include "app/WindowZoom.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"
#include "ui/controls/Zoom.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CFilter.h"
#include "ui/eq/CKTVEQ.h"
#include "ui/pages/MusicDlg.h"

using namespace kelvo;

namespace {

const QSize kTemplate(du::X(723), du::Y(373));

struct Window {
    QTemporaryDir dir;
    DeviceState st;
    std::unique_ptr<CKelvoDlg> w;

    Window() { ResetImage(st); }

    void Start(QSize screen, ConsoleSettings* settings = nullptr)
    {
        WindowOptions o;
        o.isChinese = 0;
        o.autoConnect = false;
        o.screen = screen;
        o.workingDir = QDir(dir.path());
        o.messageBox = [](const QString&) {};
        o.link.comPorts = [] { return std::vector<QString>{}; };
        o.settings = settings;
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    QWidget* Client() { return w->findChild<QWidget*>(QStringLiteral("client")); }
    int Bars() { return w->MenuBar().height() + w->StatusBar().height(); }
    // The window made so large that the frame shows the layout at z, to the pixel.
    qreal ZoomTo(qreal z)
    {
        w->resize(w->ZoomFrame().SizeAt(z) + QSize(0, Bars()));
        QCoreApplication::processEvents();
        return w->Zoom();
    }
};

// Every widget of the layout that shows, with its rectangle in the client.
std::map<const QWidget*, QRect> Shown(QWidget* client)
{
    std::map<const QWidget*, QRect> out;
    for (QWidget* c : client->findChildren<QWidget*>()) {
        if (c->isWindow() || !c->isVisibleTo(client))
            continue;
        out[c] = QRect(c->mapTo(client, QPoint(0, 0)), c->size());
    }
    return out;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPoint Zoomed(const QPoint& p, qreal z) { return QPoint(int(std::lround(p.x() * z)), int(std::lround(p.y() * z))); }

} // namespace

class WindowZoomTest : public QObject {
    Q_OBJECT
private slots:
    // Logical screens of 1920x1080 and 2560x1600 at the usual scales, and smaller ones.
    void fitsEveryScreenWithoutScrollBars_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1920x1080 at 1x") << QSize(1920, 1080);
        QTest::newRow("1920x1080 at 1.25x") << QSize(1536, 864);
        QTest::newRow("1920x1080 at 1.5x") << QSize(1280, 720);
        QTest::newRow("1920x1080 at 2x") << QSize(960, 540);
        QTest::newRow("2560x1600 at 1.5x") << QSize(1706, 1066);
        QTest::newRow("2560x1600 at 2x") << QSize(1280, 800);
        QTest::newRow("1366x700") << QSize(1366, 700);
        QTest::newRow("800x600") << QSize(800, 600);
    }
    void fitsEveryScreenWithoutScrollBars()
    {
        QFETCH(QSize, screen);
        Window c;
        c.Start(screen);
        const qreal z = c.w->Zoom();
        QVERIFY(c.w->width() <= screen.width());
        QVERIFY(c.w->height() <= screen.height());
        QVERIFY2(z <= 1.0 && z >= WindowZoom::kMinZoom, qPrintable(QString::number(z)));
        // Where the whole layout fits, it is not shrunk; where it does not, the window uses
        // the room there is in one direction at least.
        const bool roomy = screen.width() >= kTemplate.width() && screen.height() >= kTemplate.height() + c.Bars();
        QCOMPARE(z == 1.0, roomy);
        if (!roomy)
            QVERIFY(c.w->width() >= screen.width() - 2 || c.w->height() >= screen.height() - 2);
        for (QScrollBar* bar : c.w->findChildren<QScrollBar*>())
            QVERIFY2(!bar->isVisibleTo(c.w.get()), "a scroll bar shows");
        // Nothing is cut: the layout is shown whole, every part of it inside it (the tab
        // control's frame reaches 2 pixels past the template's bottom even at zoom 1).
        QWidget* client = c.Client();
        QCOMPARE(client->size(), c.w->ZoomFrame().SizeAt(z));
        QVERIFY(QRect(QPoint(0, 0), c.w->size()).contains(QRect(client->mapTo(c.w.get(), QPoint(0, 0)), client->size())));
        for (const auto& [widget, r] : Shown(client))
            QVERIFY2(client->rect().adjusted(-3, -3, 3, 3).contains(r),
                     qPrintable(QStringLiteral("%1 %2 at %3,%4 %5x%6 is cut")
                                    .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                                    .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    // Zoomed and back at the template size, the layout is the fixed one again, to the pixel.
    void zoomOneIsTheFixedLayout()
    {
        Window c;
        c.Start(QSize(1920, 1080));
        QCOMPARE(c.w->Zoom(), 1.0);
        QCOMPARE(c.w->size(), kTemplate + QSize(0, c.Bars()));
        QWidget* client = c.Client();
        const auto before = Shown(client);
        std::map<const QWidget*, QFont> fonts;
        for (const auto& [widget, r] : before)
            fonts[widget] = widget->font();
        const QImage look = client->grab().toImage();

        const QSize start = c.w->size();
        c.w->resize(900, 500);
        QTRY_VERIFY(c.w->Zoom() < 0.8);
        for (const auto& [widget, r] : before) {
            if (r.width() >= 20) // a zoomed layout shows every sizeable control smaller
                QVERIFY2(widget->width() < r.width(), qPrintable(widget->metaObject()->className()));
        }
        c.w->resize(start);
        QTRY_COMPARE(c.w->Zoom(), 1.0);
        QCOMPARE(Shown(client), before);
        for (const auto& [widget, font] : fonts)
            QCOMPARE(widget->font(), font);
        QCOMPARE(client->grab().toImage(), look);
    }

    // Skins zoomed are rendered for the pixels they cover, not a small bitmap blown up.
    void skinsAreSharpWhenZoomed()
    {
        Window c;
        c.Start(QSize(4000, 3000));
        QCOMPARE(c.ZoomTo(2.0), 2.0);
        CBitButton& mute = c.w->Mute(CKelvoDlg::kHeaderMusic);
        QCOMPARE(mute.size(), skins::Size(172) * 2);
        QWidget* client = c.Client();
        const QRect at(mute.mapTo(client, QPoint(0, 0)), mute.size());
        mute.hide();
        QImage want = client->grab(at).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        mute.show();
        QPixmap skin = skins::Pixmap(172, 2.0);
        skin.setDevicePixelRatio(1.0);
        {
            QPainter p(&want);
            p.drawPixmap(0, 0, skin);
        }
        const QImage got = client->grab(at).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(got, want);
    }

    // Sliders, tabs, buttons and the curve take the pointer where they are shown.
    void pointerWorksZoomed_data()
    {
        QTest::addColumn<qreal>("asked");
        QTest::newRow("smaller") << 0.7;
        QTest::newRow("larger") << 1.5;
    }
    void pointerWorksZoomed()
    {
        QFETCH(qreal, asked);
        Window c;
        c.Start(QSize(4000, 3000));
        const qreal zoom = c.ZoomTo(asked);
        QVERIFY(std::abs(zoom - asked) < 0.01);

        // A header slider dragged by its thumb to the channel's end.
        CBitmapSlider& slider = c.w->Slider(CKelvoDlg::kHeaderMusic);
        slider.SetPosition(0);
        const QPoint grip = Zoomed(slider.ThumbRect().center(), zoom);
        Mouse(&slider, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        for (int x = grip.x(); x <= slider.width(); x += 4)
            Mouse(&slider, QEvent::MouseMove, QPoint(x, grip.y()), Qt::NoButton, Qt::LeftButton);
        Mouse(&slider, QEvent::MouseMove, QPoint(slider.width() + 10, grip.y()), Qt::NoButton, Qt::LeftButton);
        Mouse(&slider, QEvent::MouseButtonRelease, QPoint(slider.width() + 10, grip.y()), Qt::LeftButton,
              Qt::NoButton);
        QCOMPARE(slider.GetPosition(), slider.GetRangeMax());
        // Half way along, half the range (the thumb follows the pointer).
        slider.SetPosition(0);
        const QPoint start = Zoomed(slider.ThumbRect().center(), zoom);
        Mouse(&slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        Mouse(&slider, QEvent::MouseMove, QPoint(slider.width() / 2, start.y()), Qt::NoButton, Qt::LeftButton);
        Mouse(&slider, QEvent::MouseButtonRelease, QPoint(slider.width() / 2, start.y()), Qt::LeftButton, Qt::NoButton);
        QVERIFY2(std::abs(slider.GetPosition() - slider.GetRangeMax() / 2) <= slider.GetRangeMax() / 10,
                 qPrintable(QString::number(slider.GetPosition())));

        // A tab clicked where it is drawn.
        CEnTabCtrl& tabs = c.w->Tabs();
        QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, Zoomed(tabs.GetItemRect(2).center(), zoom));
        QCOMPARE(c.st.CurrentPage, 2);
        QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, Zoomed(tabs.GetItemRect(0).center(), zoom));
        QCOMPARE(c.st.CurrentPage, 0);

        // A mute button anywhere inside its zoomed area.
        CBitButton& mute = c.w->Mute(CKelvoDlg::kHeaderMusic);
        const bool muted = mute.isChecked();
        QTest::mouseClick(&mute, Qt::LeftButton, Qt::NoModifier, QPoint(mute.width() - 2, mute.height() - 2));
        QCOMPARE(mute.isChecked(), !muted);

        // A band's marker dragged on the curve ends under the pointer.
        auto& music = static_cast<CMusicDlg&>(c.w->Page(0));
        CFStatic* view = music.CurveView();
        QVERIFY(view->isVisible());
        CFilter* band = view->BandSet()->GetAt(5);
        const int freq = band->GetFreqCode();
        const QPoint from = band->MarkerCentre();
        const QPoint delta(int(40 * zoom), int(-30 * zoom));
        Mouse(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 5; ++i) {
            Mouse(view, QEvent::MouseMove, from + delta * i / 5, Qt::NoButton, Qt::LeftButton);
            QTest::qWait(20);
        }
        Mouse(view, QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
        QVERIFY(band->GetFreqCode() != freq);
        const QPoint off = band->MarkerCentre() - (from + delta);
        QVERIFY2(off.manhattanLength() <= 6 * std::max<qreal>(zoom, 1.0),
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }

    // Pages hidden when the zoom changed show every control at its template place zoomed.
    void everyPageShownLaterIsZoomed()
    {
        Window c;
        c.Start(QSize(4000, 3000));
        const qreal zoom = c.ZoomTo(0.7);
        zoom::Tree& tree = c.w->ZoomFrame().Tree();
        for (int tab = 0; tab < kTabCount; ++tab) {
            c.w->ShowPage(tab);
            QCoreApplication::processEvents();
            QWidget* client = c.Client();
            int checked = 0;
            for (const auto& [widget, r] : Shown(client)) {
                QCOMPARE(widget->geometry(), zoom::Scaled(tree.TemplateGeometry(widget), zoom));
                ++checked;
            }
            QVERIFY(checked > 20);
        }
    }

    // A widget made after the window (pages built when first shown) is zoomed too, and
    // geometry set later in template units is shown zoomed.
    void laterWidgetsAreZoomed()
    {
        Window c;
        c.Start(QSize(4000, 3000));
        const qreal zoom = c.ZoomTo(0.75);
        QVERIFY(std::abs(zoom - 0.75) < 0.01);
        zoom::Tree& tree = c.w->ZoomFrame().Tree();
        CPage& page = c.w->Page(c.st.CurrentPage);
        const QRect where = du::Rect(20, 30, 60, 12);
        auto* list = new QComboBox(&page);
        list->addItem(QStringLiteral("later"));
        list->setGeometry(where);
        const qreal templatePoints = list->font().pointSizeF();
        list->show();
        QTRY_COMPARE(list->geometry(), zoom::Scaled(where, zoom));
        QCOMPARE(list->font().pointSizeF(), templatePoints * zoom);

        // What the code reads back at once is what it set; it shows zoomed when it is done.
        list->move(du::Point(100, 40));
        QCOMPARE(list->pos(), du::Point(100, 40));
        QTRY_COMPARE(list->geometry(), zoom::Scaled(QRect(du::Point(100, 40), where.size()), zoom));

        // A caption given its font and sized to its text later fits that text zoomed.
        auto* caption = new QLabel(&page);
        caption->move(du::Point(100, 80));
        caption->show();
        QTRY_VERIFY(tree.TemplateGeometry(caption).topLeft() == du::Point(100, 80));
        caption->setText(QStringLiteral("No Store Allow"));
        caption->setFont(page.font());
        caption->adjustSize();
        const QSize natural = caption->size();
        QTRY_COMPARE(caption->geometry(), zoom::Scaled(QRect(du::Point(100, 80), natural), zoom));
        QCOMPARE(caption->font().pointSizeF(), page.font().pointSizeF() * zoom);
        QVERIFY(std::abs(caption->sizeHint().width() - caption->width()) <= 3);

        QCOMPARE(c.ZoomTo(1.0), 1.0);
        QCOMPARE(list->geometry(), QRect(du::Point(100, 40), where.size()));
        QCOMPARE(list->font().pointSizeF(), templatePoints);
    }

    // The size the user gave the window comes back at the next start.
    void sizeIsRemembered()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("kelvo.ini"));
        QSize chosen;
        qreal zoom = 0;
        {
            const auto settings = ConsoleSettings::AtFile(ini);
            Window c;
            c.Start(QSize(1920, 1080), settings.get());
            c.w->resize(1000, 560);
            QTRY_VERIFY(c.w->Zoom() < 1.0);
            chosen = c.w->size();
            zoom = c.w->Zoom();
            QVERIFY(c.w->close());
        }
        {
            const auto settings = ConsoleSettings::AtFile(ini);
            QCOMPARE(settings->WindowSize(), std::optional<QSize>(chosen));
            Window c;
            c.Start(QSize(1920, 1080), settings.get());
            QCOMPARE(c.w->size(), chosen);
            QCOMPARE(c.w->Zoom(), zoom);
        }
        {
            // Kept on a larger screen: it shrinks to fit this one.
            const auto settings = ConsoleSettings::AtFile(ini);
            settings->SetWindowSize(QSize(3000, 2000));
            Window c;
            c.Start(QSize(1280, 720), settings.get());
            QVERIFY(c.w->width() <= 1280 && c.w->height() <= 720);
        }
        {
            // Settings that remember nothing keep nothing.
            const auto none = ConsoleSettings::Disabled();
            none->SetWindowSize(QSize(900, 500));
            QCOMPARE(none->WindowSize(), std::nullopt);
        }
    }
};

QTEST_MAIN(WindowZoomTest)
#include "window_zoom_test.moc"
