#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/Skins.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using kelvo::CBitmapSlider;

namespace {

// A slider as the pages set it up: horizontal, 184 x 18 channel with its filled copy,
// an 11-pixel thumb, range 0..100.
struct PageSlider {
    QWidget window;
    CBitmapSlider* slider = new CBitmapSlider(&window, 3720);
    PageSlider()
    {
        QVERIFY2(slider->LoadChannelBitmaps(142, 155, false), "channel skins");
        QVERIFY2(slider->LoadThumbBitmaps(141, 141, false), "thumb skin");
        slider->SetRange(0, 100);
        slider->SetPosition(50);
        window.resize(300, 60);
        window.show();
    }
    QPoint OnThumb() const { return slider->ThumbRect().center(); }
};

// The band strip's fader: vertical, transparent thumb, margins 18/1/0/2, range 0..180.
void SetUpFader(CBitmapSlider& s)
{
    QVERIFY(s.LoadChannelBitmaps(138, 138, false));
    QVERIFY(s.LoadThumbBitmaps(137, 137, true, CBitmapSlider::kColourFromPixel, 0, 0));
    s.SetOrientationVertical(true);
    s.SetRange(0, 180);
    s.SetMargins(18, 1, 0, 2);
}

void Wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class SliderTest : public QObject {
    Q_OBJECT
private slots:
    void positionClampsAndReverses()
    {
        CBitmapSlider s;
        s.SetRange(10, 90);
        QCOMPARE(s.GetPosition(), 10);
        s.SetPosition(120);
        QCOMPARE(s.GetPosition(), 90);
        s.SetPosition(-5);
        QCOMPARE(s.GetPosition(), 10);
        s.SetReversedPosition(30);
        QCOMPARE(s.GetPosition(), 70);
        QCOMPARE(s.GetReversedPosition(), 30);
        s.SetReversedPosition(200); // not clamped: callers pass valid codes
        QCOMPARE(s.GetPosition(), -100);
    }

    void faderGeometry()
    {
        CBitmapSlider s;
        SetUpFader(s);
        QCOMPARE(s.size(), QSize(39, 116));
        // Thumb centre from top margin + half thumb to the far end of the travel.
        QCOMPARE(s.PixelFromPosition(0), 8);
        QCOMPARE(s.PixelFromPosition(180), 107);
        QCOMPARE(s.PixelFromPosition(90), 8 + 49);
        // 99 pixels of travel for 180 codes: a pixel back gives the code within one pixel's worth.
        for (int p : {0, 1, 45, 179, 180})
            QVERIFY(std::abs(s.PositionFromPixel(s.PixelFromPosition(p)) - p) <= 2);
        s.SetPosition(0);
        QCOMPARE(s.ThumbRect(), QRect(18, 1, 21, 14));
        s.SetRange(5, 5); // empty range: thumb pinned to the start
        QCOMPARE(s.PixelFromPosition(5), 8);
    }

    void loadFailures()
    {
        CBitmapSlider s;
        QVERIFY(!s.LoadChannelBitmaps(9999, 0, false));
        QVERIFY(!s.LoadChannelBitmaps(142, 169, false)); // filled copy of another size
        QVERIFY(s.LoadChannelBitmaps(0, 0, false));      // unload
        s.resize(5, 5);
        QVERIFY(!s.LoadThumbBitmaps(141, 0, false)); // thumb larger than the control
    }

    void pressOnThumbDragsWithoutMoving()
    {
        PageSlider f;
        QSignalSpy moving(f.slider, &CBitmapSlider::sliderMoving);
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        const QPoint grip = f.OnThumb() + QPoint(3, 0); // off-centre grip
        QTest::mousePress(f.slider, Qt::LeftButton, {}, grip);
        QCOMPARE(f.slider->GetPosition(), 50);
        QVERIFY(f.slider->IsDragging());
        QVERIFY(f.slider->hasFocus() || !f.window.isActiveWindow());

        QTest::mouseMove(f.slider, grip + QPoint(30, 0));
        const int dragged = f.slider->GetPosition();
        QVERIFY(dragged > 50);
        // The grip offset is kept: the thumb centre sits 30 px further on.
        QCOMPARE(f.slider->PixelFromPosition(dragged) / 2, (f.slider->PixelFromPosition(50) + 30) / 2);
        QTRY_COMPARE(moving.count(), 1);
        QCOMPARE(moving.first(), (QVariantList{3720, dragged}));

        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, grip + QPoint(30, 0));
        QCOMPARE(moved.count(), 0); // posted, not sent
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(moved.first(), (QVariantList{3720, dragged}));
        QVERIFY(!f.slider->IsDragging());
    }

    void dragReportsAtMostOncePerTick()
    {
        PageSlider f;
        QSignalSpy moving(f.slider, &CBitmapSlider::sliderMoving);
        QPoint p = f.OnThumb();
        QTest::mousePress(f.slider, Qt::LeftButton, {}, p);
        for (int i = 0; i < 5; ++i)
            QTest::mouseMove(f.slider, p += QPoint(4, 0));
        QCOMPARE(moving.count(), 0);
        QTRY_COMPARE(moving.count(), 1);
        QCOMPARE(moving.first().at(1).toInt(), f.slider->GetPosition());
        QTest::qWait(120); // no movement since: nothing more to report
        QCOMPARE(moving.count(), 1);
        // Dragged past the start the position is the minimum.
        QTest::mouseMove(f.slider, QPoint(-40, 9));
        QCOMPARE(f.slider->GetPosition(), 0);
        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(-40, 9));
    }

    void pressOnChannelStepsOneUnit_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("expected");
        QTest::newRow("right of the thumb") << 170 << 51;
        QTest::newRow("left of the thumb") << 10 << 49;
    }
    void pressOnChannelStepsOneUnit()
    {
        QFETCH(int, x);
        QFETCH(int, expected);
        PageSlider f;
        QSignalSpy moving(f.slider, &CBitmapSlider::sliderMoving);
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        QTest::mousePress(f.slider, Qt::LeftButton, {}, QPoint(x, 9));
        QCOMPARE(f.slider->GetPosition(), expected);
        QVERIFY(!f.slider->IsDragging());
        QTest::mouseMove(f.slider, QPoint(x + 20, 9)); // no drag follows
        QCOMPARE(f.slider->GetPosition(), expected);
        // Released before the first tick: the parent hears nothing.
        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(x, 9));
        QTest::qWait(80);
        QCOMPARE(moving.count(), 0);
        QCOMPARE(moved.count(), 0);
    }

    void channelPressHeldIsReportedByTheTick()
    {
        PageSlider f;
        QSignalSpy moving(f.slider, &CBitmapSlider::sliderMoving);
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        QTest::mousePress(f.slider, Qt::LeftButton, {}, QPoint(170, 9));
        QTRY_COMPARE(moving.count(), 1);
        QCOMPARE(moving.first().at(1).toInt(), 51);
        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(170, 9));
        QTest::qWait(20);
        QCOMPARE(moved.count(), 0);
    }

    void keys_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("page up") << false << int(Qt::Key_PageUp) << 30;
        QTest::newRow("page down") << false << int(Qt::Key_PageDown) << 70;
        QTest::newRow("end") << false << int(Qt::Key_End) << 100;
        QTest::newRow("home") << false << int(Qt::Key_Home) << 0;
        QTest::newRow("up, horizontal") << false << int(Qt::Key_Up) << 51;
        QTest::newRow("down, horizontal") << false << int(Qt::Key_Down) << 49;
        QTest::newRow("up, vertical") << true << int(Qt::Key_Up) << 49;
        QTest::newRow("down, vertical") << true << int(Qt::Key_Down) << 51;
        QTest::newRow("left") << false << int(Qt::Key_Left) << 50;
        QTest::newRow("right") << false << int(Qt::Key_Right) << 50;
    }
    void keys()
    {
        QFETCH(bool, vertical);
        QFETCH(int, key);
        QFETCH(int, expected);
        PageSlider f;
        f.slider->SetOrientationVertical(vertical);
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        QTest::keyClick(f.slider, Qt::Key(key));
        QCOMPARE(f.slider->GetPosition(), expected);
        QCOMPARE(moved.count(), 0);
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(moved.first(), (QVariantList{3720, expected}));
    }

    void pageKeysClampAtTheEnds()
    {
        PageSlider f;
        f.slider->SetPosition(95);
        QTest::keyClick(f.slider, Qt::Key_PageDown);
        QCOMPARE(f.slider->GetPosition(), 100);
        f.slider->SetPosition(5);
        QTest::keyClick(f.slider, Qt::Key_PageUp);
        QCOMPARE(f.slider->GetPosition(), 0);
    }

    void disabledIgnoresInputAndHidesThumb()
    {
        PageSlider f;
        f.slider->SetEnabled(false);
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        QTest::mousePress(f.slider, Qt::LeftButton, {}, QPoint(170, 9));
        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(170, 9));
        QTest::keyClick(f.slider, Qt::Key_End);
        Wheel(f.slider, 120);
        QTest::qWait(20);
        QCOMPARE(f.slider->GetPosition(), 50);
        QCOMPARE(moved.count(), 0);
        // The whole channel from the plain bitmap, no thumb.
        const QImage shown = f.slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage plain = kelvo::skins::Pixmap(142).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, plain);
    }

    void disablingEndsTheDrag()
    {
        PageSlider f;
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        QTest::mousePress(f.slider, Qt::LeftButton, {}, f.OnThumb());
        f.slider->SetEnabled(false);
        QVERIFY(!f.slider->IsDragging());
        QTest::mouseRelease(f.slider, Qt::LeftButton, {}, f.OnThumb());
        QTest::qWait(20);
        QCOMPARE(moved.count(), 0);
    }

    void filledChannelUpToTheThumb()
    {
        PageSlider f;
        f.slider->SetPosition(50);
        const QImage shown = f.slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage plain = kelvo::skins::Pixmap(142).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage filled = kelvo::skins::Pixmap(155).toImage().convertToFormat(QImage::Format_RGB32);
        const int y = 9; // groove row
        const QRect thumb = f.slider->ThumbRect();
        QCOMPARE(shown.pixel(thumb.left() - 5, y), filled.pixel(thumb.left() - 5, y));
        QCOMPARE(shown.pixel(thumb.right() + 5, y), plain.pixel(thumb.right() + 5, y));
        QVERIFY(filled.pixel(20, y) != plain.pixel(20, y));
    }

    void wheel_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("posts");
        QTest::newRow("vertical: up steps toward the top") << true << QList<int>{120} << 49 << 1;
        QTest::newRow("vertical: half notches, every message posts") << true << QList<int>{60, 60} << 49 << 2;
        QTest::newRow("vertical: down") << true << QList<int>{-120} << 51 << 1;
        QTest::newRow("horizontal: up") << false << QList<int>{120} << 51 << 1;
        QTest::newRow("horizontal: half notches post once") << false << QList<int>{60, 60} << 51 << 1;
        QTest::newRow("horizontal: no step, no post") << false << QList<int>{60, -30} << 50 << 0;
        QTest::newRow("accumulator clamps at one notch") << false << QList<int>{480} << 51 << 1;
    }
    void wheel()
    {
        QFETCH(bool, vertical);
        QFETCH(QList<int>, deltas);
        QFETCH(int, expected);
        QFETCH(int, posts);
        PageSlider f;
        f.slider->SetOrientationVertical(vertical);
        QSignalSpy moved(f.slider, &CBitmapSlider::sliderMoved);
        for (int d : deltas)
            Wheel(f.slider, d);
        QCOMPARE(f.slider->GetPosition(), expected);
        QTest::qWait(10);
        QCOMPARE(moved.count(), posts);
    }

    void focusLook()
    {
        PageSlider f;
        f.slider->SetFocusLook(true);
        QVERIFY(f.slider->FocusLook());
        f.slider->SetFocusLook(false);
        QVERIFY(!f.slider->FocusLook());
    }
};

QTEST_MAIN(SliderTest)
#include "slider_test.moc"
