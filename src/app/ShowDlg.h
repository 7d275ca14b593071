#pragma once
// The transfer window: a progress bar over a numbered run of frames, a notice while one
// long request is pending, or a notice after a link opened. While it shows, its owner is
// disabled; every way of closing it enables the owner again. The user cannot close it.
#include <QDialog>

#include <functional>

#include "ui/pages/UiState.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace kelvo {

struct DeviceState;

class CShowDlg : public QDialog {
    Q_OBJECT
public:
    enum class Form { Hidden, Progress, Waiting, Lookup };

    // deviceFound tells whether the last device search opened a link.
    CShowDlg(QWidget* owner, const UiState& ui, const DeviceState& st, std::function<bool()> deviceFound);

    void ShowProgress(int n);
    // The sequence number of the frame just acknowledged.
    void ReportProgress(int position);
    void ShowWaiting();
    void ShowLookup();
    void CloseWaiting();
    void CloseLookup();

    Form CurrentForm() const { return form_; }
    int FrameCount() const { return frameCount_; }
    QProgressBar* Bar() const { return bar_; }
    QLabel* Notice() const { return text_; }

    // How long a notice stays after the processor answered (waiting) or after the search
    // came up empty (lookup).
    static constexpr int kWaitLingerMs = 500;
    static constexpr int kLookupLingerMs = 1000;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc: ignored like the close box

private:
    void Centre();
    void DisableOwner();
    void EnableOwner();
    void Hide();

    QWidget* owner_;
    const UiState& ui_;
    const DeviceState& st_;
    std::function<bool()> deviceFound_;
    QProgressBar* bar_;
    QLabel* text_;
    QTimer* waitPoll_;    // every 200 ms while waiting
    QTimer* lookupPoll_;  // every 10 ms after a link opened
    QTimer* waitLinger_;  // single shot before the waiting form closes
    QTimer* lookupLinger_;
    Form form_ = Form::Hidden;
    int frameCount_ = 0;
    const QString waitTextChinese_;
    const QString waitTextEnglish_;
};

} // namespace kelvo
