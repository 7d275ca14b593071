#pragma once
// The real window, the real COM worker and the in-process simulated processor behind the
// demo line: what the end-to-end tests drive.
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/DemoLine.h"
#include "app/KelvoDlg.h"
#include "app/ShowDlg.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "sim/SimChannel.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/pages/Page.h"

namespace kelvo::test {

using Frame = std::vector<std::uint8_t>;

struct SimConsole {
    QTemporaryDir dir;
    DeviceState st;
    std::shared_ptr<sim::SimProcessor> proc = std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), sim::SimFaults{});
    std::shared_ptr<sim::SimChannel> channel = std::make_shared<sim::SimChannel>(proc);
    std::mutex mutex;
    std::vector<Frame> frames; // every good change frame the processor received (meter polls left out)
    std::unique_ptr<CKelvoDlg> w;

    // adjust may change the window's options before it is made.
    explicit SimConsole(const std::function<void(WindowOptions&)>& adjust = {})
    {
        ResetImage(st);
        proc->SetFrameObserver([this](const std::uint8_t* f, std::size_t n, bool good, sim::Micros) {
            if (good && n > 5 && f[4] != code::MeterA && f[4] != code::MeterB) {
                std::lock_guard lock(mutex);
                frames.emplace_back(f, f + n);
            }
        });
        WindowOptions o;
        o.isChinese = 0;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        o.messageBox = [](const QString&) {};
        o.link.comPorts = [] { return std::vector<QString>{QStringLiteral("SIM")}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        o.link.serialLine = DemoLineFactory([this](const QString& name) -> std::shared_ptr<sim::SimChannel> {
            return name == QLatin1String("SIM") ? channel : nullptr;
        });
        if (adjust)
            adjust(o);
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }

    bool WaitReadBack()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            QTest::qWait(20);
            if (w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() &&
                w->Status().Text().contains(QLatin1String("Sim Mode")))
                return true;
        }
        return false;
    }
    // Nothing left to send and the processor's image is the console's.
    bool WaitSynced()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QTest::qWait(20);
            const sim::SimMemory held = proc->Snapshot();
            std::lock_guard lock(st.ImageLock);
            if (std::memcmp(&st.Image, &st.SentImage, sizeof(ParamImage)) == 0 &&
                std::memcmp(&held.Image, &st.Image, sizeof(ParamImage)) == 0)
                return true;
        }
        return false;
    }
    // The change frames received since the last call.
    std::vector<Frame> TakeChanges()
    {
        std::lock_guard lock(mutex);
        return std::exchange(frames, {});
    }
    void Open(int tab)
    {
        w->Tabs().SetCurSel(tab);
        w->ShowPage(tab);
        QTest::qWait(50);
    }
};

// Drags a slider's thumb by delta in steps slow enough for its 50 ms reports.
inline void Drag(CBitmapSlider* s, QPoint delta)
{
    const QPoint start = s->ThumbRect().center();
    QTest::mousePress(s, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 6; ++i) {
        const QPoint at = start + delta * i / 6;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), s->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s, &move);
        QTest::qWait(70);
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, start + delta);
}

} // namespace kelvo::test
