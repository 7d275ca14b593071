#pragma once
// The console window off line, and a walk over every page it shows: each tab, and the
// reverb page of the effect tab.
#include <QtTest>

#include <memory>
#include <vector>

#include "app/KelvoDlg.h"
#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/pages/Effect_Dlg.h"

namespace kelvo::test {

struct Window {
    DeviceState st;
    std::unique_ptr<CKelvoDlg> w;

    explicit Window(int chinese)
    {
        ResetImage(st);
        WindowOptions o;
        o.isChinese = chinese;
        o.autoConnect = false;
        o.screen = QSize(1920, 1080); // the whole window on screen, no scrolling
        o.link.comPorts = [] { return std::vector<QString>{}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        o.messageBox = [](const QString&) {};
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }

    void ShowTab(int tab)
    {
        w->Tabs().SetCurSel(tab);
        w->ShowPage(tab);
    }

    // Calls shown(name) with every tab on screen, and the reverb page of the effect tab.
    template <typename F>
    void EachPage(F shown)
    {
        for (int tab = 0; tab < kTabCount; ++tab) {
            ShowTab(tab);
            shown(QStringLiteral("tab %1").arg(tab));
            if (tab == 3) {
                auto& effect = static_cast<CEffectDlg&>(w->Page(3));
                const int engine = effect.EffectSelect();
                effect.SelectEngine(6);
                shown(QStringLiteral("reverb"));
                effect.SelectEngine(engine);
            }
        }
    }
};

} // namespace kelvo::test
