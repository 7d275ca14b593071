// The window's menu bar and status bar: every command of the console in one place with
// its key, the link's state, the A/B slot shown and the last step that can be undone.
// Keys the window already answers elsewhere (undo, A/B, F1) are only shown here.
#include "app/KelvoDlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/AbSlots.h"
#include "app/EditCommands.h"
#include "app/LinkBanner.h"
#include "app/RoomCommands.h"
#include "app/Texts.h"
#include "app/UndoHistory.h"
#include "link/HidTransport.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/ConsolePalette.h"
#include "ui/pages/SysDlg.h"

namespace kelvo {

namespace {

// A key shown beside an entry whose key is answered by a shortcut of the window's own.
void ShowKey(QAction* action, const QKeySequence& key)
{
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

void CKelvoDlg::BuildMenuBar(QVBoxLayout* layout)
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    // The bar is the window's own, on every desktop: the console looks the same everywhere.
    menuBar_->setNativeMenuBar(false);
    layout->setMenuBar(menuBar_);

    // File commands with keys of their own, live whether or not the menu was ever opened.
    auto fileAction = [this](const QKeySequence& key, auto slot) {
        auto* a = new QAction(this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    importAction_ = fileAction(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { ImportMode(); });
    exportAction_ = fileAction(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { ExportMode(); });
    importAllAction_ = fileAction(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { ImportAll(); });
    exportAllAction_ = fileAction(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { ExportAll(); });
    quitAction_ = fileAction(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    for (QMenu*& menu : menus_) {
        menu = menuBar_->addMenu(QString());
        // Filled as it opens: undo step names, the connect entry and the slots change.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillMenu(menu); });
    }

    FixMenuBarHeight();

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    statusLink_ = new QLabel(statusBar_);
    statusSlot_ = new QLabel(statusBar_);
    statusUndo_ = new QLabel(statusBar_);
    statusBar_->addWidget(statusLink_, 1);
    statusBar_->addPermanentWidget(statusUndo_);
    statusBar_->addPermanentWidget(statusSlot_);
    layout->addWidget(statusBar_);
}

void CKelvoDlg::ColourPopups()
{
    // Popups are windows of their own and take the console's colours only when given them;
    // the bar makes its overflow menu only once it is laid out.
    for (QMenu* m : menuBar_->findChildren<QMenu*>())
        if (!m->testAttribute(Qt::WA_SetPalette))
            m->setPalette(ConsolePalette());
}

namespace {
const char* const kTitles[5][2] = {
    {"文件(&F)", "&File"}, {"编辑(&E)", "&Edit"}, {"设备(&D)", "&Device"}, {"视图(&V)", "&View"}, {"帮助(&H)", "&Help"}};
} // namespace

void CKelvoDlg::FixMenuBarHeight()
{
    // As tall as the taller language needs, so that a title never drops into the overflow
    // menu and the window keeps its size when the language changes.
    int height = 0;
    for (int zh : {0, 1}) {
        for (int i = 0; i < kMenuCount; ++i)
            menus_[i]->setTitle(QString::fromUtf8(kTitles[i][zh ? 0 : 1]));
        height = std::max(height, menuBar_->sizeHint().height());
        for (QAction* a : menuBar_->actions())
            height = std::max(height, menuBar_->actionGeometry(a).height());
    }
    menuBar_->setFixedHeight(height + 1);
}

void CKelvoDlg::RetextMenus()
{
    for (int i = 0; i < kMenuCount; ++i) {
        menus_[i]->setTitle(ui_.Text(kTitles[i][0], kTitles[i][1]));
        // Filled now too, so the entries are there for keys and screen readers before the
        // menu is first opened.
        FillMenu(menus_[i]);
    }
    importAction_->setText(ui_.Text("导入(&I)...", "&Import..."));
    exportAction_->setText(ui_.Text("导出(&E)...", "&Export..."));
    importAllAction_->setText(ui_.Text("全部导入...", "Import all..."));
    exportAllAction_->setText(ui_.Text("全部导出...", "Export all..."));
    quitAction_->setText(ui_.Text("退出(&Q)", "&Quit"));
    UpdateStatusBar();
}

void CKelvoDlg::FillMenu(QMenu* menu)
{
    menu->clear();
    const bool open = link_ && link_->LinkOpen();
    if (menu == menus_[kFileMenu]) {
        menu->addAction(importAction_);
        menu->addAction(exportAction_);
        menu->addSeparator();
        menu->addAction(importAllAction_);
        menu->addAction(exportAllAction_);
        AddRoomEntries(*menu, RoomTools());
        menu->addSeparator();
        menu->addAction(quitAction_);
    } else if (menu == menus_[kEditMenu]) {
        edits_->AddMenuEntries(*menu);
        // The menu's keys are the window's own shortcuts; here they are only shown.
        for (QAction* a : menu->actions())
            if (!a->shortcut().isEmpty())
                ShowKey(a, a->shortcut());
    } else if (menu == menus_[kDeviceMenu]) {
        const bool busy = open || (link_ && (link_->Watching() || link_->Opening()));
        menu->addAction(busy ? ui_.Text("断开(&D)", "&Disconnect") : ui_.Text("联机(&C)", "&Connect"), this,
                        &CKelvoDlg::Connect);
        menu->addSeparator();
        auto* recall = menu->addAction(ui_.Text("调用程序...", "Recall mode..."), this, [this] { PressSystemButton(sys::Recall); });
        auto* store = menu->addAction(ui_.Text("存储程序...", "Store mode..."), this, [this] { PressSystemButton(sys::Store); });
        const auto enabled = [this](int id) {
            const QWidget* b = SystemPage().Control(id);
            return b && b->isEnabled();
        };
        recall->setEnabled(enabled(sys::Recall));
        store->setEnabled(enabled(sys::Store));
        menu->addSeparator();
        menu->addAction(ui_.Text("检查端口...", "Check ports..."), this, &CKelvoDlg::CheckPorts);
    } else if (menu == menus_[kViewMenu]) {
        auto* zh = menu->addAction(QString::fromUtf8("中文"), this, [this] { if (!ui_.IsChinese) ToggleLanguage(); });
        auto* en = menu->addAction(QStringLiteral("English"), this, [this] { if (ui_.IsChinese) ToggleLanguage(); });
        zh->setCheckable(true);
        en->setCheckable(true);
        zh->setChecked(ui_.IsChinese);
        en->setChecked(!ui_.IsChinese);
        menu->addSeparator();
        auto* easy = menu->addAction(ui_.Text("简易模式", "Easy Mode"), this, [this] { SelectMode(0); });
        auto* full = menu->addAction(ui_.Text("全功能模式", "Full Mode"), this, [this] { SelectMode(1); });
        easy->setCheckable(true);
        full->setCheckable(true);
        easy->setChecked(!ui_.FullMode);
        full->setChecked(ui_.FullMode);
    } else if (menu == menus_[kHelpMenu]) {
        ShowKey(menu->addAction(ui_.Text("关于(&A)...", "&About..."), this, &CKelvoDlg::ShowAbout),
                QKeySequence::HelpContents);
        menu->addAction(ui_.Text("快捷键...", "&Keys..."), this, &CKelvoDlg::ShowKeys);
    }
}

void CKelvoDlg::PressSystemButton(int id)
{
    tabs_->SetCurSel(kSystemPage);
    ShowPage(kSystemPage);
    if (auto* b = SystemPage().ControlAs<QPushButton>(id); b && b->isEnabled())
        b->click();
}

void CKelvoDlg::ShowKeys()
{
    QStringList lines = EditCommands::KeyLines(ui_);
    lines << ui_.Text("Ctrl+O / Ctrl+S 导入 / 导出,Ctrl+Shift+O / Ctrl+Shift+S 全部导入 / 全部导出",
                      "Ctrl+O / Ctrl+S import / export, Ctrl+Shift+O / Ctrl+Shift+S import all / export all")
          << ui_.Text("Ctrl+Tab / Ctrl+Shift+Tab 下一页 / 上一页,Tab 下一个控件", "Ctrl+Tab / Ctrl+Shift+Tab next / previous page, Tab next control")
          << ui_.Text("方向键、Page Up / Page Down 调整数值", "Arrow keys and Page Up / Page Down change values")
          << ui_.Text("曲线上:[ / ] 上一个 / 下一个频段,←/→ 频率,↑/↓ 增益,Shift+方向键或 Page Up / Page Down 大步",
                      "On the curve: [ / ] previous / next band, Left/Right frequency, Up/Down gain, "
                      "Shift+arrow or Page Up / Page Down in larger steps")
          << ui_.Text("F1 关于,Ctrl+Q 退出", "F1 About, Ctrl+Q quit");
    Message(lines.join(QLatin1Char('\n')));
}

void CKelvoDlg::CheckPorts()
{
    if (!link_)
        return;
    // Listed off the window's thread; the answer comes when the lists are in.
    link_->ListDevices([this](DeviceLists lists) {
        QStringList lines{ui_.Text("串口:", "Serial ports:")};
        for (const QString& p : lists.comPorts)
            lines << QStringLiteral("  ") + p;
        if (lists.comPorts.empty())
            lines << ui_.Text("  (无)", "  (none)");
        lines << ui_.Text("USB 桥接器:", "USB bridges:");
        for (const QString& b : lists.bridges)
            lines << QStringLiteral("  ") + b;
        if (lists.bridges.empty())
            lines << ui_.Text("  (无)", "  (none)");
        Message(lines.join(QLatin1Char('\n')));
    });
}

void CKelvoDlg::UpdateStatusBar()
{
    if (!statusBar_)
        return;
    const bool open = link_ && link_->LinkOpen();
    QString link;
    if (open)
        link = ui_.Text("已连接:%1", "Connected: %1").arg(link_->Current().name);
    else if (link_ && link_->Listing())
        link = ui_.Text("正在查找设备...", "Looking for the device...");
    else if (link_ && link_->Opening())
        link = ui_.Text("正在连接 %1...", "Connecting to %1...").arg(opening_);
    else if (link_ && link_->Watching())
        link = ui_.Text("脱机,等待 %1 回来", "Off line, waiting for %1 to come back").arg(link_->Watched().name);
    else
        link = ui_.Text("脱机", "Off line");
    statusLink_->setText(link);
    const int active = edits_ ? edits_->Slots().Active() : -1;
    statusSlot_->setText(active < 0 ? ui_.Text("A/B:-", "A/B: -")
                                                 : ui_.Text("A/B:%1", "A/B: %1").arg(AbSlots::SlotName(active)));
    const QString undo = edits_ ? edits_->History().UndoText() : QString();
    statusUndo_->setText(undo.isEmpty() ? ui_.Text("无可撤销的操作", "Nothing to undo") : undo);
}

QString CKelvoDlg::StatusLinkText() const { return statusLink_->text(); }
QString CKelvoDlg::StatusUndoText() const { return statusUndo_->text(); }
QString CKelvoDlg::StatusSlotText() const { return statusSlot_->text(); }

} // namespace kelvo
