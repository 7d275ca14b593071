#pragma once
// The main window end to end, with simulated processors on named ports (and bridges when a
// test adds some): what the window tests drive.
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/DemoLine.h"
#include "app/KelvoDlg.h"
#include "app/ShowDlg.h"
#include "link/fake_hid.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "sim/SimChannel.h"

namespace kelvo::wintest {

// A simulated processor on a named port, with the codes of the frames it received.
struct SimPort {
    std::shared_ptr<sim::SimProcessor> proc;
    std::shared_ptr<sim::SimChannel> channel;
    std::mutex mutex;
    std::vector<int> codes;

    explicit SimPort(sim::SimFaults faults)
        : proc(std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), faults)),
          channel(std::make_shared<sim::SimChannel>(proc))
    {
        proc->SetFrameObserver([this](const std::uint8_t* f, std::size_t n, bool good, sim::Micros) {
            if (good && n > 4) {
                std::lock_guard lock(mutex);
                codes.push_back(f[4]);
            }
        });
    }
    int Count(int code)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    std::size_t Frames()
    {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

struct Console {
    QTemporaryDir dir;
    DeviceState st;
    QStringList messages;
    QString chosen;
    std::vector<QString> order;
    std::map<QString, std::shared_ptr<SimPort>> ports;
    // The bridges the search finds; none unless a test adds some.
    std::shared_ptr<test::FakeHid> hid = std::make_shared<test::FakeHid>();
    std::unique_ptr<CKelvoDlg> w;

    Console() { ResetImage(st); }

    SimPort& AddPort(const QString& name, sim::SimFaults faults = {})
    {
        order.push_back(name);
        return *(ports[name] = std::make_shared<SimPort>(faults));
    }

    void Start(int chinese = 0, bool autoConnect = true, QSize screen = QSize(1920, 1080))
    {
        WindowOptions o;
        o.isChinese = chinese;
        o.autoConnect = autoConnect;
        o.screen = screen;
        o.workingDir = QDir(dir.path());
        o.messageBox = [this](const QString& m) { messages << m; };
        o.fileDialog = [this](const PresetCommands::FileRequest&) { return chosen; };
        o.link.comPorts = [this] { return order; };
        o.link.hid = hid;
        o.link.serialLine = DemoLineFactory([this](const QString& name) -> std::shared_ptr<sim::SimChannel> {
            const auto it = ports.find(name);
            return it == ports.end() ? nullptr : it->second->channel;
        });
        // Silent candidates are given up sooner; the pacing of answered frames is unchanged.
        o.link.serialTiming.replyWait = 150;
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }

    // Connected, read back and usable again.
    bool WaitReadBack(int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(20);
            if (w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() &&
                w->Status().Text().contains(QLatin1String("Sim Mode")))
                return true;
        }
        return false;
    }
};

inline QString Padded(const char* name) { return QString::fromLatin1(name).leftJustified(int(kModeNameSize), ' '); }

} // namespace kelvo::wintest
