// The window's shell around its pages: keys and the context menu, the About box and the
// system menu, and the screenshots of every page.
#include "app/KelvoDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <mutex>

#include "app/EditCommands.h"
#include "app/ConnectionTexts.h"
#include "app/Settings.h"
#include "app/FilterSetCommands.h"
#include "app/ShowDlg.h"
#include "app/Texts.h"
#include "model/ControlLimits.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "model/Frames.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CSLamp.h"
#include "ui/controls/ConsolePalette.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"
#include "ui/pages/AccessibleNames.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX // libstdc++ on mingw defines it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace kelvo {

namespace {

// The About entry of the window's system menu.
constexpr int kAboutCommand = 0x0010;

} // namespace

void CKelvoDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc never close the console.
    if (!TakeEnterAndEscape(*this, event))
        QWidget::keyPressEvent(event);
}

void CKelvoDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    edits_->AddMenuEntries(menu);
    menu.addAction(ui_.Text("关于(&A)...", "&About..."), this, &CKelvoDlg::ShowAbout);
    AddRoomEntries(menu, RoomTools());
    menu.exec(event->globalPos());
}

RoomContext CKelvoDlg::RoomTools()
{
    return {st_, ui_, *presets_, this, options_.fileDialog, [this](const QString& text) { Message(text); },
            options_.workingDir.absoluteFilePath(QStringLiteral("MusicFile"))};
}

void CKelvoDlg::ShowAbout()
{
    QDialog about(this);
    about.setWindowTitle(ui_.Text("关于 Kelvo", "About Kelvo"));
    auto* layout = new QVBoxLayout(&about);
    auto* icon = new QLabel(&about);
    icon->setPixmap(QIcon(QStringLiteral(":/app/kelvo.svg")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QStringList lines = {QString::fromUtf8(text::WindowTitle), QStringLiteral("2.0 Edition"),
                         ui_.Text("卡拉OK音频处理器调音台", "Tuning console for the karaoke audio processor")};
    lines += EditCommands::KeyLines(ui_);
    for (const QString& line : lines) {
        auto* label = new QLabel(line, &about);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(&about);
    QPushButton* yes = buttons->addButton(QStringLiteral("YES"), QDialogButtonBox::AcceptRole);
    yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    about.exec();
}

void CKelvoDlg::AddAboutToSystemMenu()
{
#ifdef Q_OS_WIN
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (menu) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, L"\x5173\x4E8E(&A)...");
    }
#endif
}

bool CKelvoDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SYSCOMMAND && static_cast<int>(msg->wParam & 0xFFF0) == kAboutCommand) {
            ShowAbout();
            *result = 0;
            return true;
        }
    }
#endif
    return QWidget::nativeEvent(eventType, message, result);
}

namespace {

// Shots are made again and again: the fastest zlib level (PNG quality 80 picks level 1)
// costs a little size, not most of the run.
bool SaveShot(const QPixmap& shot, const QString& path)
{
    QImageWriter writer(path, "png");
    writer.setQuality(80);
    return writer.write(shot.toImage().convertToFormat(QImage::Format_RGB32));
}

} // namespace

bool CKelvoDlg::RenderScreenshots(const QDir& dir)
{
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        return false;
    const UiState saved = ui_;
    const int savedPage = st_.CurrentPage;
    // The pictures show the pages, not a focus ring on whatever had the keys.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    static const char* const kTabFiles[kTabCount] = {"music", "deq",  "mic",  "effect",   "main",
                                                     "center", "sub", "rear", "surround", "system"};
    bool ok = true;
    for (int chinese : {0, 1}) {
        ui_.IsChinese = chinese;
        ApplyLanguage();
        for (int mode : {0, 1}) {
            SelectMode(mode);
            for (int tab = 0; tab < kTabCount; ++tab) {
                tabs_->SetCurSel(tab);
                ShowPage(tab);
                const QString name = QStringLiteral("%1-%2-%3-%4.png")
                                         .arg(tab)
                                         .arg(QLatin1String(kTabFiles[tab]))
                                         .arg(chinese ? QLatin1String("zh") : QLatin1String("en"))
                                         .arg(mode ? QLatin1String("full") : QLatin1String("easy"));
                ok = SaveShot(grab(), dir.filePath(name)) && ok;
                if (tab == 3) {
                    // The reverb has a sub-page of its own; the echo page serves both echoes.
                    CEffectDlg& effect = EffectPage();
                    const int engine = effect.EffectSelect();
                    effect.SelectEngine(6);
                    QString reverb = name;
                    reverb.replace(QStringLiteral("effect"), QStringLiteral("effect-reverb"));
                    ok = SaveShot(grab(), dir.filePath(reverb)) && ok;
                    effect.SelectEngine(engine);
                }
            }
        }
    }
    for (int chinese : {0, 1}) { // the settings sheet, in each language
        ui_.IsChinese = chinese;
        ok = SaveSheetPdf(RoomTools(), dir.filePath(chinese ? QStringLiteral("sheet-zh.pdf") : QStringLiteral("sheet-en.pdf"))) && ok;
    }
    ui_ = saved;
    ApplyLanguage();
    SelectMode(saved.FullMode);
    tabs_->SetCurSel(savedPage);
    ShowPage(savedPage);
    return ok;
}

} // namespace kelvo
