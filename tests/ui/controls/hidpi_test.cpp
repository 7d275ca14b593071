// Skinned controls on a 2x screen: drawn from their SVGs at 2x device pixels, so edges are
// the SVG's own at that scale, not a 1x bitmap blown up.
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>
#include <QtTest>

#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/Skins.h"

using kelvo::CBitButton;
using kelvo::CBitmapSlider;

namespace {

QString SkinPath(int number)
{
    const char* name = number == 142   ? "142-slider-channel"
                       : number == 155 ? "155-slider-channel-filled"
                                       : "152-button";
    return QStringLiteral(":/skins/%1.svg").arg(QLatin1String(name));
}

// The SVG itself rendered at ratio device pixels a pixel, over white.
QImage Reference(int number, qreal ratio)
{
    QSvgRenderer svg(SkinPath(number));
    QImage image((QSizeF(svg.defaultSize()) * ratio).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    return image;
}

// Reference at 1x, blown up to 2x: what a control that ignores the ratio shows.
QImage BlownUp(int number)
{
    return Reference(number, 1).scaled(Reference(number, 2).size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

// What the widget shows, over white, in device pixels.
QImage Shown(QWidget& w)
{
    QImage shot(w.size() * 2, QImage::Format_RGB32);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::white);
    w.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    shot.setDevicePixelRatio(1);
    return shot;
}

} // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(kelvo::skins::Exists(142)); // loads the resources
        QCOMPARE(QWidget().devicePixelRatioF(), 2.0);
    }

    void skinsHaveTheirLogicalSizeAtEveryRatio()
    {
        const QPixmap two = kelvo::skins::Pixmap(142, 2);
        QCOMPARE(two.devicePixelRatio(), 2.0);
        QCOMPARE(two.size(), kelvo::skins::Size(142) * 2);
        QCOMPARE(kelvo::skins::Pixmap(142, 1.5).size(), QSize(276, 27));
        QCOMPARE(kelvo::skins::Size(142), QSize(184, 18));
        QVERIFY(kelvo::skins::Pixmap(0, 2).isNull());
    }

    // Both halves of a filled channel (active up to the thumb, plain after it) and a button
    // edge: sharp at 2x, and the check tells them from a blown-up 1x skin.
    void controlsAreSharpAtTwiceTheScale()
    {
        CBitmapSlider slider;
        slider.LoadChannelBitmaps(142, 155, false);
        slider.LoadThumbBitmaps(141, 141, false);
        slider.SetRange(0, 100);
        slider.SetPosition(50);
        QCOMPARE(slider.size(), QSize(184, 18)); // logical pixels
        const QImage shown = Shown(slider);
        const QRect thumb = slider.ThumbRect();
        const QRect filled(4, 4, 2 * thumb.left() - 8, 28);
        const QRect plain(2 * thumb.right() + 6, 4, 2 * (184 - thumb.right()) - 12, 28);
        QCOMPARE(MaxDifference(shown, Reference(155, 2), filled), 0);
        QCOMPARE(MaxDifference(shown, Reference(142, 2), plain), 0);
        QVERIFY(MaxDifference(BlownUp(142), Reference(142, 2), plain) >= 20);

        CBitButton button(nullptr, 1);
        button.SetBitmaps(152, 152, 152, 152, 152, 152);
        QCOMPARE(button.size(), QSize(88, 25));
        const QRect edge(0, 8, 16, 34);
        QVERIFY(MaxDifference(Shown(button), Reference(152, 2), edge) <= 2);
        QVERIFY(MaxDifference(BlownUp(152), Reference(152, 2), edge) >= 20);
    }

    // The window background is drawn as a narrow strip tiled across: pixel for pixel the
    // whole skin at every ratio a screen gives.
    void theTiledBackgroundIsTheWholeSkin_data()
    {
        QTest::addColumn<qreal>("ratio");
        for (qreal r : {1.0, 1.25, 1.5, 2.0})
            QTest::newRow(qPrintable(QString::number(r))) << r;
    }

    void theTiledBackgroundIsTheWholeSkin()
    {
        QFETCH(qreal, ratio);
        constexpr int kBackground = 167;
        const QSize size = kelvo::skins::Size(kBackground);
        const QPixmap strip = kelvo::skins::LeftColumns(kBackground, 16, ratio);
        QCOMPARE(strip.size(), QSize(qCeil(16 * ratio), qCeil(size.height() * ratio)));
        const auto draw = [&](auto paint) {
            QImage image(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)), QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter p(&image);
            paint(p);
            return image;
        };
        const QImage whole = draw([&](QPainter& p) { p.drawPixmap(0, 0, kelvo::skins::Pixmap(kBackground, ratio)); });
        const QImage tiled = draw([&](QPainter& p) { p.drawTiledPixmap(QRect(QPoint(0, 0), size), strip); });
        // At a fractional ratio the skin's last device row and column are only partly covered.
        const QRect inside(0, 0, int(size.width() * ratio), int(size.height() * ratio));
        QCOMPARE(MaxDifference(tiled, whole, inside), 0);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    HiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "hidpi_test.moc"
