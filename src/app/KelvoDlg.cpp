#include "app/KelvoDlg.h"

#include <QCloseEvent>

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
#include <QShortcut>
#include <QStatusBar>
#include <QUndoStack>
#include <QMenuBar>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

#include "app/EditCommands.h"
#include "app/WholeRestore.h"
#include "app/ConnectionTexts.h"
#include "app/Settings.h"
#include "app/LinkBanner.h"
#include "app/ShowDlg.h"
#include "app/WindowZoom.h"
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
#include "ui/controls/FocusRing.h"
#include "ui/controls/Skins.h"
#include "ui/controls/Zoom.h"
#include "ui/pages/AccessibleNames.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX // libstdc++ on mingw defines it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

// The icon lives in a static library; nothing else would pull it in.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace kelvo {

namespace {

// Skin numbers of the header.
constexpr int kSkinThumb = 133, kSkinChannel = 134, kSkinChannelActive = 169;
constexpr int kSkinBackground = 167, kSkinButton = 168, kSkinSpeaker = 172, kSkinSpeakerOff = 173;

constexpr int kTemplateWidth = 723, kTemplateHeight = 373;
constexpr int kBackgroundStrip = 16; // logical pixels

QString ModeStatus(const DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    const int mode = st.System.CurrentMode;
    QString text = mode <= 16 ? QStringLiteral("%1:").arg(mode) : QStringLiteral("F%1:").arg(mode - 16);
    std::size_t n = 0;
    while (n < kModeNameSize && st.Image.ModeName[n] != 0)
        ++n;
    text += QString::fromLatin1(reinterpret_cast<const char*>(st.Image.ModeName), static_cast<qsizetype>(n));
    return text;
}

} // namespace

// The client area: the background skin, or a plain panel when there is none.
class CKelvoDlg::Client : public QWidget {
public:
    using QWidget::QWidget;
    // Light readouts behind the volume values, whose digits are drawn black on the dark
    // header.
    QList<QRect> readouts;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect whole = zoom::Begin(p, this);
        // The background skin is the same in every column: a narrow strip of it, tiled,
        // draws the same pixels as the whole, which at 2x would hold 13 MB.
        const QPixmap strip = skins::LeftColumns(kSkinBackground, kBackgroundStrip, devicePixelRatioF() * zoom::Of(this));
        if (strip.isNull())
            p.fillRect(whole, QColor(0x1d, 0x21, 0x26));
        else
            p.drawTiledPixmap(QRect(QPoint(0, 0), skins::Size(kSkinBackground)), strip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x0b, 0x0d, 0x10));
        p.setBrush(QColor(0xe4, 0xe9, 0xef));
        for (const QRect& r : readouts)
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
};

CKelvoDlg::CKelvoDlg(DeviceState& st, WindowOptions options, QWidget* parent)
    : QWidget(parent), st_(st), options_(std::move(options))
{
    InitAppResources();
    setObjectName(QStringLiteral("CKelvoDlg"));
    // The console's look is its skin: no colour comes from the desktop theme.
    setPalette(ConsolePalette());
    setWindowIcon(QIcon(QStringLiteral(":/app/kelvo.svg")));
    AddAboutToSystemMenu();

    ui_.IsChinese = options_.isChinese.value_or(IsChineseLocale(QLocale::system()));

    auto* client = new Client;
    client->setObjectName(QStringLiteral("client"));
    zoom_ = new WindowZoom(client, QSize(du::X(kTemplateWidth), du::Y(kTemplateHeight)), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banner_ = new LinkBanner(ui_, this);
    layout->addWidget(banner_);
    layout->addWidget(zoom_, 1);
    BuildMenuBar(layout);
    connect(banner_, &LinkBanner::shownChanged, this, &CKelvoDlg::FitWindow);

    if (!options_.messageBox)
        options_.messageBox = [this](const QString& text) { ShowMessageBox(this, text); };
    if (!options_.fileDialog)
        options_.fileDialog = [this](const PresetCommands::FileRequest& r) { return PresetCommands::SystemDialog(this, r); };
    if (options_.settings) {
        options_.fileDialog = options_.settings->RememberFolders(options_.fileDialog);
        if (options_.link.preferred.name.isEmpty() && !options_.link.comPorts && !options_.link.bridges)
            options_.link.preferred = options_.settings->LastLink();
    }
    presets_ = std::make_unique<PresetCommands>(st_, ui_, *this, options_.messageBox, options_.fileDialog,
                                                options_.workingDir);

    BuildHeader(static_cast<Client*>(client));
    BuildTabs(client);
    // The notice line sits at the right of the tab row, clear of the tabs.
    // After an undo or a redo the header's mode name follows the images as the page does.
    edits_ = std::make_unique<EditCommands>(
        *this, st_, ui_, [this] { RefreshCurrentPage(); UpdateLinkStatus(1); }, client, du::Rect(300, 17, 412, 11));
    connect(edits_.get(), &EditCommands::changed, this, &CKelvoDlg::UpdateStatusBar);
    connect(&edits_->History().Stack(), &QUndoStack::indexChanged, this, &CKelvoDlg::UpdateStatusBar);

    // Opens on the System tab: from 8 so that showing 9 takes effect.
    st_.CurrentPage = 8;
    tabs_->SetCurSel(8);
    ShowPage(kSystemPage);
    tabs_->SetCurSel(kSystemPage);
    ApplyLanguage();

    show_ = new CShowDlg(this, ui_, st_, [this] { return link_ && link_->DeviceFound(); });
    sink_ = std::make_unique<QueuedSink>(
        this, QueuedSink::Handlers{
                  [this](const kelvo::Message& m) { HandleMessage(m); },
                  [this](const std::string& text) { Message(QString::fromStdString(text)); },
                  [this](int sequence) { show_->ReportProgress(sequence); }});
    st_.Sink = sink_.get();
    link_ = std::make_unique<LinkController>(st_, linkUi_, sink_.get(), options_.link);
    restore_ = std::make_unique<WholeRestore>(
        st_, *link_, [this] { return ui_.IsChinese != 0; }, [this](const QString& t) { edits_->ShowNotice(t); },
        [this] { close(); });
    edits_->History().SetWholeImageSender([this](int recallFirst) { restore_->Send(recallFirst); });

    if (options_.autoConnect)
        QMetaObject::invokeMethod(this, [this] { HandleMessage(msg::WM_START_CONNECT{}); }, Qt::QueuedConnection);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &CKelvoDlg::ShowAbout);
    // Ctrl+Tab and Ctrl+Shift+Tab go through the pages, as in any tabbed window.
    for (const auto& [key, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        auto* s = new QShortcut(key, this);
        connect(s, &QShortcut::activated, this, [this, step = step] { StepPage(step); });
    }
    new FocusRing(*this);

    menuBar_->adjustSize();
    SizeForScreen(options_.screen.isEmpty() && QGuiApplication::primaryScreen()
                      ? QGuiApplication::primaryScreen()->availableGeometry().size()
                      : options_.screen);
    ColourPopups();
}

CKelvoDlg::~CKelvoDlg()
{
    // The workers stop (bounded joins) while everything they post to still exists.
    link_.reset();
    if (st_.Sink == sink_.get())
        st_.Sink = nullptr;
    // The undo stack says its index changed while it is taken apart, after the A/B slots
    // beside it are gone: the status bar must not ask them then.
    if (edits_) {
        disconnect(edits_.get(), nullptr, this, nullptr);
        disconnect(&edits_->History().Stack(), nullptr, this, nullptr);
    }
}

void CKelvoDlg::BuildHeader(Client* client)
{
    static constexpr int kCaptionX[3] = {4, 144, 282}, kSliderX[3] = {38, 174, 324}, kValueX[3] = {109, 246, 396},
                         kMuteX[3] = {123, 262, 412}, kMuteId[3] = {dlg::MuteMusic, dlg::MuteMic, dlg::MuteEffect};
    for (int k = 0; k < 3; ++k) {
        auto* caption = new CFontStatic(client, dlg::CaptionBase + k);
        caption->setGeometry(du::Rect(kCaptionX[k], 3, kSliderX[k] - kCaptionX[k] - 1, 9));
        // White: the header skin is dark.
        caption->SetTextColour(QColor(0xe8, 0xec, 0xf2));
        captions_[k] = caption;

        auto* slider = new CBitmapSlider(client, dlg::SliderBase + k);
        slider->setGeometry(du::Rect(kSliderX[k], 2, 67, 11));
        slider->LoadChannelBitmaps(kSkinChannel, kSkinChannelActive, false);
        slider->LoadThumbBitmaps(kSkinThumb, 0, false);
        slider->SetMargins(0, 0, 0, 0);
        // A skin smaller than the template slot sits in the slot's middle.
        slider->move(slider->x(), du::Y(2) + (du::Y(11) - slider->height()) / 2);
        connect(slider, &CBitmapSlider::sliderMoving, this, [this](int id, int) { OnHeaderSlider(id); });
        connect(slider, &CBitmapSlider::sliderMoved, this, [this](int id, int) { OnHeaderSlider(id); });
        sliders_[k] = slider;

        auto* value = new CEditStatic(client, dlg::ValueBase + k);
        value->setGeometry(du::Rect(kValueX[k], 3, kMuteX[k] - kValueX[k] - 1, 9));
        value->setAlignment(Qt::AlignCenter);
        client->readouts.append(value->geometry().adjusted(1, 0, -1, 0));
        values_[k] = value;

        auto* mute = new CBitButton(client, kMuteId[k]);
        mute->setGeometry(du::Rect(kMuteX[k], 2, 10, 10));
        mute->SetBitmaps(kSkinSpeaker, kSkinSpeaker, kSkinSpeaker, kSkinSpeakerOff, kSkinSpeakerOff, kSkinSpeakerOff);
        connect(mute, &QAbstractButton::clicked, this, [this, id = kMuteId[k]] { ToggleMute(id); });
        mutes_[k] = mute;
    }

    modeList_ = new QComboBox(client);
    modeList_->setObjectName(QStringLiteral("modeList"));
    modeList_->setGeometry(du::Rect(428, 2, 58, 11));
    connect(modeList_, &QComboBox::activated, this, &CKelvoDlg::SelectMode);

    status_ = new CFontStatic(client, dlg::Status);
    status_->setGeometry(du::Rect(490, 3, 113, 9));
    status_->SetTextColour(Qt::white);
    status_->SetAlignment(CFontStatic::Align::Centre);
    status_->SetText(QString::fromUtf8("当前程序名称"));

    const QColor white(Qt::white), black(Qt::black);
    connect_ = new CBitButton(client, dlg::ConnectButton);
    connect_->setGeometry(du::Rect(608, 1, 50, 14));
    language_ = new CBitButton(client, dlg::LanguageButton);
    language_->setGeometry(du::Rect(666, 1, 50, 14));
    for (CBitButton* b : {connect_, language_}) {
        b->SetBitmaps(kSkinButton, kSkinButton, kSkinButton, kSkinButton, kSkinButton, kSkinButton);
        b->SetTextColours(white, white, white, black, black, black);
    }
    connect(connect_, &QAbstractButton::clicked, this, &CKelvoDlg::Connect);
    connect(language_, &QAbstractButton::clicked, this, &CKelvoDlg::ToggleLanguage);
    BindHeader();
}

void CKelvoDlg::StepPage(int step)
{
    const int tab = (tabs_->GetCurSel() + step + kTabCount) % kTabCount;
    tabs_->SetCurSel(tab);
    ShowPage(tab);
    tabs_->setFocus(Qt::TabFocusReason);
}

void CKelvoDlg::RefreshCurrentPage()
{
    CPage& page = Page(st_.CurrentPage);
    page.show();
    page.LoadFromImage();
    LoadHeader();
    modeList_->setCurrentIndex(ui_.FullMode);
    ApplyModeToPages();
    update();
}

void CKelvoDlg::UpdateLinkStatus(int full)
{
    const bool open = link_ && link_->LinkOpen();
    // A lost link watched for: the button stops the watching.
    const bool watching = !open && link_ && link_->Watching();
    const QString offline = watching ? ReconnectingStatus(ui_) : ui_.Text("脱机", "Off Line");
    // Off line the last readings are no longer live: the meters stay dark until the next.
    // A system page not built yet has no readings to clear.
    if (!open && PageBuilt(kSystemPage)) {
        for (int i = 0; i < sys::kMeters; ++i)
            SystemPage().Meter(i).Clear();
    }
    UpdateStatusBar();
    if (full) {
        status_->SetText(open ? ModeStatus(st_) : offline);
        connect_->setText(open || watching ? ui_.Text("断开", "Disconnect") : ui_.Text("联机", "Connect"));
        return;
    }
    connect_->SetChecked(open);
    if (watching) {
        connect_->setText(ui_.Text("断开", "Disconnect"));
        status_->SetText(offline);
    } else if (open) {
        connect_->setText(ui_.Text("断开", "Disconnect"));
    } else {
        connect_->setText(ui_.Text("联机", "Connect"));
        status_->SetText(offline);
    }
}

void CKelvoDlg::ApplyLanguage()
{
    for (int i = 0; i < kTabCount; ++i)
        tabs_->SetItemText(i, TabName(ui_, i));
    ApplyHeaderLanguage();
    modeList_->setAccessibleName(ui_.Text("简易/全功能模式", "Easy/Full Mode"));
    tabs_->setAccessibleName(ui_.Text("页面", "Pages"));
    language_->setText(ui_.IsChinese ? QStringLiteral("English") : QString::fromUtf8("中文"));
    qtTexts_.Follow(ui_.IsChinese != 0);
    setWindowTitle(QString::fromUtf8(text::WindowTitle));
    modeList_->clear();
    modeList_->addItem(ui_.Text("简易模式", "Easy Mode"));
    modeList_->addItem(ui_.Text("全功能模式", "Full Mode"));
    modeList_->setCurrentIndex(ui_.FullMode);
    UpdateLinkStatus(0);
    for (CPage* page : BuiltPages()) {
        page->ApplyLanguage();
        NameControls(*page, ui_);
    }
    RetextMenus();
    banner_->ApplyLanguage();
    update();
}

void CKelvoDlg::ToggleLanguage()
{
    ui_.IsChinese = ui_.IsChinese ? 0 : 1;
    if (options_.settings)
        options_.settings->SetLanguage(ui_.IsChinese);
    ApplyLanguage();
}

void CKelvoDlg::SelectMode(int fullMode)
{
    if (fullMode < 0 || fullMode > 1)
        return;
    ui_.FullMode = fullMode;
    modeList_->setCurrentIndex(fullMode);
    ApplyModeToPages();
    update();
}

void CKelvoDlg::Connect()
{
    // The user acts: a search or a disconnect replaces what the strip said.
    banner_->Clear();
    link_->Connect();
    UpdateStatusBar();
}

void CKelvoDlg::Disconnect()
{
    banner_->Clear();
    if (link_->LinkOpen() || link_->Watching() || link_->Opening())
        link_->Disconnect();
}

void CKelvoDlg::RequestBulk(int code, std::uint8_t argument)
{
    // Off line a recall copies a stored mode over the image at once; on line the recalled
    // image arrives as a read-back.
    const bool recalled = code == code::Recall && !link_->LinkOpen() && st_.Bank.StoredModesValid && argument >= 1 &&
                          argument <= kStoredModeCount;
    // A recall is one step: off line it has happened now, on line when the image arrives.
    const Settings before = TakeSettings(st_);
    const bool asked = code == code::Recall && link_->LinkOpen() && argument >= 1 && argument <= kStoredModeCount;
    link_->RequestBulk(code, argument);
    if (recalled)
        edits_->History().PushLoad(before, "调用程序", "Recall mode");
    else if (asked)
        recallBefore_ = std::make_unique<Settings>(before);
}

int CKelvoDlg::ImportAll()
{
    const int done = presets_->ImportAll();
    if (done)
        edits_->History().Clear("导入全部", "bank imported");
    return done;
}

int CKelvoDlg::ImportAllFrom(const QString& path)
{
    const int done = presets_->ImportAllFrom(path);
    if (done)
        edits_->History().Clear("导入全部", "bank imported");
    return done;
}

void CKelvoDlg::StartProgress() { link_->StartProgress(); }

void CKelvoDlg::closeEvent(QCloseEvent* event)
{
    if (restore_ && restore_->HoldClose(event))
        return;
    RememberSize();
    QWidget::closeEvent(event);
}

void CKelvoDlg::HandleMessage(const kelvo::Message& m)
{
    // Every message has its handler: a new one does not build until it has one here.
    std::visit(Overloaded{
                   [this](const msg::WM_START_CONNECT&) { Connect(); },
                   [this, &m](const msg::WM_LINK_FAILED&) { link_->HandleMessage(m); },
                   [this, &m](const msg::WM_PERMISSION_READ&) { link_->HandleMessage(m); },
                   [this](const msg::WM_SYSTEM_READ&) {
                       if (st_.CurrentPage == kSystemPage)
                           SystemPage().LoadFromImage();
                   },
                   [this](const msg::WM_IMAGE_READ&) {
                       // The mode a restore recalled is no step: its image is the restored one again.
                       if (!restore_->TakeRecallReply()) {
                           if (recallBefore_)
                               edits_->History().PushLoad(*std::exchange(recallBefore_, nullptr), "调用程序", "Recall mode");
                           else
                               edits_->History().Clear("从处理器读回", "read back from the processor");
                       }
                       RefreshCurrentPage();
                       UpdateLinkStatus(1);
                       emit imageRead();
                   },
                   [this](const msg::WM_STORED_MODES_READ&) {
                       {
                           std::lock_guard lock(st_.ImageLock);
                           st_.Bank.StoredSystemBlock = st_.System;
                           st_.Bank.StoredModesValid = 1;
                       }
                       ExportAll();
                   },
                   [this](const msg::WM_METERS_READ& meters) {
                       SystemPage().ShowMeters(meters.which);
                       st_.MeterPostArmed = true;
                   },
               },
               m);
}

void CKelvoDlg::ShowUnableToOpen() { Message(ui_.Text(text::UnableToOpenZh, text::UnableToOpenEn)); }

void CKelvoDlg::Message(const QString& text) { options_.messageBox(text); }

} // namespace kelvo
