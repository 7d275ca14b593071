#include "ui/pages/StripWindow.h"

#include <QSignalBlocker>

#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"
#include "ui/pages/PageBinding.h"

namespace kelvo {

namespace {
// Strips sit at 60 + 58 i, 5 pixels beside the row captions.
constexpr int kFirstX = 60;
constexpr int kPitch = 58;
constexpr int kTop = 5;
} // namespace

StripWindow::StripWindow(QWidget& page, PageBinder& binder, EqBandSets& sets, CFStatic* view, int viewId, int bands,
                         int strips, int trackbarId, QRect trackbarDu)
    : QObject(&page), bands_(bands)
{
    for (int i = 0; i < strips; ++i) {
        auto* strip = new CEQDlg(sets, &page);
        strip->SetCurveView(view);
        strip->move(kFirstX + kPitch * i, kTop);
        strip->NumberLabel()->SetTextColour(PageBinder::StripNumberColour());
        strip->show();
        strip->SetView(viewId, false);
        strip->SetBand(i);
        connect(strip, &CEQDlg::eqBandChanged, this, &StripWindow::HighlightBand);
        strips_.push_back(strip);
    }
    trackbar_ = new QSlider(Qt::Horizontal, &page);
    trackbar_->setGeometry(du::Rect(trackbarDu.x(), trackbarDu.y(), trackbarDu.width(), trackbarDu.height()));
    trackbar_->setRange(0, std::max(bands - strips, 0));
    trackbar_->setPageStep(1);
    trackbar_->setTickPosition(QSlider::NoTicks);
    binder.Register(trackbarId, trackbar_);
    binder.WatchKeys(trackbar_);
    // Only a position that differs arrives here, and only from the user.
    connect(trackbar_, &QSlider::valueChanged, this, &StripWindow::OnTrackbar);
}

void StripWindow::SetView(int viewId)
{
    ClearSelection();
    for (CEQDlg* strip : strips_)
        strip->SetView(viewId, true);
}

void StripWindow::RefreshAll()
{
    for (CEQDlg* strip : strips_)
        strip->RefreshFromBand();
}

void StripWindow::OnTrackbar(int position)
{
    first_ = position;
    ShowBandWindow();
}

void StripWindow::ShowBandWindow()
{
    ClearSelection();
    for (int i = 0; i < StripCount(); ++i) {
        strips_[static_cast<std::size_t>(i)]->SetBand(first_ + i);
        strips_[static_cast<std::size_t>(i)]->RefreshFromBand();
    }
}

void StripWindow::ClearSelection()
{
    if (selected_)
        selected_->NumberLabel()->SetTextColour(PageBinder::StripNumberColour());
    selected_ = nullptr;
}

void StripWindow::HighlightBand(int band)
{
    const int slot = band - trackbar_->value();
    if (slot < 0 || slot >= StripCount())
        return;
    CEQDlg* strip = strips_[static_cast<std::size_t>(slot)];
    if (selected_ == strip)
        return;
    ClearSelection();
    selected_ = strip;
    strip->NumberLabel()->SetTextColour(PageBinder::StripHighlightColour());
}

void StripWindow::RevealBand(int index)
{
    if (index < 0 || index >= bands_)
        return;
    const int last = StripCount() - 1;
    if (index < first_ || index > LastVisible()) {
        const int p = index <= last ? 0 : index - last;
        if (p != trackbar_->value()) {
            first_ = p;
            const QSignalBlocker quiet(trackbar_);
            trackbar_->setValue(p);
            ShowBandWindow();
        }
    }
    const int slot = index - trackbar_->value();
    if (slot < 0 || slot >= StripCount())
        return;
    CEQDlg* strip = strips_[static_cast<std::size_t>(slot)];
    // A drag reports every step of the same band: the strip already shown, selected and
    // holding the focus only takes the new values. The focus is asked of the window, not the
    // application: a window that is not active keeps its focus widget, and giving it again
    // at every step would only re-send it.
    QWidget* gain = strip->GainEdit();
    if (strip == selected_ && (gain->hasFocus() || gain->window()->focusWidget() == gain)) {
        strip->RefreshFromBand();
        return;
    }
    strip->RefreshAndFocusGain();
    HighlightBand(index);
}

void StripWindow::SetEnabled(bool on)
{
    for (CEQDlg* strip : strips_)
        strip->SetEnabled(on);
    trackbar_->setEnabled(on);
}

} // namespace kelvo
