#include "app/ShowDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cstdint>

#include "model/DeviceState.h"
#include "ui/controls/ConsolePalette.h"

namespace kelvo {

namespace {
// The window is laid out in dialog units of its 10-point system font (8 x 16 pixels).
constexpr int X(int dlu) { return dlu * 8 / 4; }
constexpr int Y(int dlu) { return dlu * 16 / 8; }
} // namespace

CShowDlg::CShowDlg(QWidget* owner, const UiState& ui, const DeviceState& st, std::function<bool()> deviceFound)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner), ui_(ui), st_(st), deviceFound_(std::move(deviceFound)), bar_(new QProgressBar(this)),
      text_(new QLabel(this)), waitPoll_(new QTimer(this)), lookupPoll_(new QTimer(this)),
      waitLinger_(new QTimer(this)), lookupLinger_(new QTimer(this)),
      waitTextChinese_(QString::fromUtf8("数据正在传输中")), waitTextEnglish_(QStringLiteral("Data transmission"))
{
    setObjectName(QStringLiteral("CShowDlg"));
    setPalette(ConsolePalette());
    setWindowTitle(QStringLiteral("Dialog"));
    setModal(false);
    setFixedSize(X(187), Y(55));
    bar_->setGeometry(X(15), Y(32), X(159), Y(14));
    bar_->setTextVisible(false);
    text_->setGeometry(X(15), Y(10), X(159), Y(14));
    text_->setAlignment(Qt::AlignCenter);

    waitPoll_->setInterval(200);
    lookupPoll_->setInterval(10);
    // Precise: a coarse timer may fire a little early, and the notice must stay its time.
    waitLinger_->setTimerType(Qt::PreciseTimer);
    lookupLinger_->setTimerType(Qt::PreciseTimer);
    waitLinger_->setSingleShot(true);
    waitLinger_->setInterval(kWaitLingerMs);
    lookupLinger_->setSingleShot(true);
    lookupLinger_->setInterval(kLookupLingerMs);

    // The processor answered: the notice stays a little longer, so a short request still
    // registers with the user, then goes.
    connect(waitPoll_, &QTimer::timeout, this, [this] {
        if (st_.TransferBusy == 0) {
            waitPoll_->stop();
            waitLinger_->start();
        }
    });
    connect(waitLinger_, &QTimer::timeout, this, &CShowDlg::CloseWaiting);
    connect(lookupPoll_, &QTimer::timeout, this, [this] {
        if (!deviceFound_ || !deviceFound_()) {
            lookupPoll_->stop();
            lookupLinger_->start();
        }
    });
    connect(lookupLinger_, &QTimer::timeout, this, &CShowDlg::CloseLookup);
    QDialog::hide();
}

void CShowDlg::ShowProgress(int n)
{
    frameCount_ = n;
    if (n <= 0) {
        // No frame will report: a run of nothing must not leave the owner disabled.
        EnableOwner();
        Hide();
        return;
    }
    bar_->show();
    text_->hide();
    bar_->setRange(0, static_cast<std::uint16_t>(n));
    bar_->setValue(0);
    Centre();
    DisableOwner();
    setWindowTitle(ui_.Text("数据传输", "Data transmission"));
    form_ = Form::Progress;
    show();
}

void CShowDlg::ReportProgress(int position)
{
    bar_->setValue(position);
    if (position == frameCount_) {
        EnableOwner();
        Hide();
    }
}

void CShowDlg::ShowWaiting()
{
    text_->setText(ui_.IsChinese ? waitTextChinese_ : waitTextEnglish_);
    setWindowTitle(ui_.Text("数据传输", "Data transmission"));
    bar_->hide();
    text_->show();
    DisableOwner();
    waitLinger_->stop();
    waitPoll_->start();
    form_ = Form::Waiting;
    show();
}

void CShowDlg::ShowLookup()
{
    text_->setText(ui_.Text("设备查找中", "Device lookup"));
    setWindowTitle(ui_.Text("设备查找中", "Device lookup "));
    bar_->hide();
    text_->show();
    Centre();
    DisableOwner();
    lookupLinger_->stop();
    lookupPoll_->start();
    form_ = Form::Lookup;
    show();
}

void CShowDlg::CloseWaiting()
{
    EnableOwner();
    waitPoll_->stop();
    waitLinger_->stop();
    Hide();
}

void CShowDlg::CloseLookup()
{
    EnableOwner();
    lookupPoll_->stop();
    lookupLinger_->stop();
    Hide();
}

void CShowDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CShowDlg::reject() {}

void CShowDlg::Centre()
{
    if (!owner_)
        return;
    const QPoint corner((owner_->width() - width()) / 2, (owner_->height() - height()) / 2);
    move(owner_->mapToGlobal(corner));
}

void CShowDlg::DisableOwner()
{
    if (owner_)
        owner_->setEnabled(false);
    // Disabling the owner reaches its child windows too; this one must stay usable.
    setEnabled(true);
}

void CShowDlg::EnableOwner()
{
    if (owner_)
        owner_->setEnabled(true);
}

void CShowDlg::Hide()
{
    form_ = Form::Hidden;
    QDialog::hide();
}

} // namespace kelvo
