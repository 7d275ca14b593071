// The window on the screen the process runs on, at the scale factor it runs with
// (QT_SCALE_FACTOR and the offscreen platform's screen, set per run by the build): its
// frame, margins included, lies inside the screen's free area, no scroll bar shows and
// the whole layout shows inside the window.
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "app/KelvoDlg.h"
#include "app/WindowZoom.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

using namespace kelvo;

class WindowScaleTest : public QObject {
    Q_OBJECT
private slots:
    void fitsTheScreenItRunsOn()
    {
        DeviceState st;
        ResetImage(st);
        WindowOptions o;
        o.isChinese = 0;
        o.autoConnect = false;
        o.messageBox = [](const QString&) {};
        o.link.comPorts = [] { return std::vector<QString>{}; };
        auto w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QRect free = w->screen()->availableGeometry();
        qInfo("screen %dx%d (scale %s), window %dx%d, zoom %.3f", free.width(), free.height(),
              qgetenv("QT_SCALE_FACTOR").constData(), w->frameGeometry().width(), w->frameGeometry().height(),
              w->Zoom());
        QTRY_VERIFY2(free.contains(w->frameGeometry()), "the frame reaches past the screen");
        QVERIFY(w->Zoom() <= 1.0);
        if (w->Zoom() < 1.0) {
            // Shrunk only as far as the screen needs.
            QVERIFY(w->frameGeometry().width() >= free.width() - 3 || w->frameGeometry().height() >= free.height() - 3);
        }
        for (QScrollBar* bar : w->findChildren<QScrollBar*>())
            QVERIFY2(!bar->isVisibleTo(w.get()), "a scroll bar shows");
        QWidget* client = w->findChild<QWidget*>(QStringLiteral("client"));
        QVERIFY(client);
        QCOMPARE(client->size(), w->ZoomFrame().SizeAt(w->Zoom()));
        QVERIFY(w->rect().contains(QRect(client->mapTo(w.get(), QPoint(0, 0)), client->size())));
    }
};

QTEST_MAIN(WindowScaleTest)
#include "window_scale_test.moc"
