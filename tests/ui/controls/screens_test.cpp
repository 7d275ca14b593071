// Two screens, at 1x and 2x: a window moved from one to the other draws its skins again,
// sharp at the new ratio, and back.
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/Skins.h"

using kelvo::CBitButton;
using kelvo::CBitmapSlider;

namespace {

// The SVG at ratio device pixels a pixel, over the window's white.
QImage Reference(const char* file, qreal ratio)
{
    QSvgRenderer svg(QStringLiteral(":/skins/%1.svg").arg(QLatin1String(file)));
    QImage image((QSizeF(svg.defaultSize()) * ratio).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    return image;
}

int MaxDifference(const QImage& a, const QImage& b, QRect r)
{
    int worst = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

class ScreensTest : public QObject {
    Q_OBJECT
private slots:
    void movingToAScreenOfAnotherRatioRedrawsSharp()
    {
        QVERIFY(kelvo::skins::Exists(142));
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        window.resize(300, 60);
        auto* slider = new CBitmapSlider(&window);
        slider->LoadChannelBitmaps(142, 0, false);
        slider->SetEnabled(false); // the channel only
        auto* button = new CBitButton(&window, 1);
        button->SetBitmaps(152, 152, 152, 152, 152, 152);
        button->move(0, 25);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (QScreen* screen : {screens[1], screens[0], screens[1]}) {
            window.windowHandle()->setScreen(screen);
            window.move(screen->geometry().topLeft() + QPoint(20, 20));
            QCoreApplication::processEvents();
            const qreal ratio = screen->devicePixelRatio();
            QCOMPARE(window.devicePixelRatioF(), ratio);
            const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.devicePixelRatio(), ratio);
            const QImage channel = Reference("142-slider-channel", ratio);
            QCOMPARE(MaxDifference(shown, channel, QRect(QPoint(0, 0), channel.size())), 0);
            const QImage face = Reference("152-button", ratio);
            const QRect edge(0, int(8 * ratio), int(8 * ratio), int(8 * ratio));
            QVERIFY(MaxDifference(shown.copy(QRect(QPoint(0, int(25 * ratio)), face.size())), face, edge) <= 2);
        }
    }
};

int main(int argc, char** argv)
{
    // A 1x screen and a 2x screen beside it.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "one", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "two", "x": 1280, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    ScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screens_test.moc"
