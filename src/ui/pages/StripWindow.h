#pragma once
// The row of band strips of an EQ page with the trackbar that scrolls it: ten strips show
// a window of the channel's bands; a strip that reports a change is highlighted, and a
// band picked on the curve view is scrolled into the window.
#include <QObject>
#include <QSlider>

#include <vector>

namespace kelvo {

class CEQDlg;
class CFStatic;
class EqBandSets;
class PageBinder;

class StripWindow : public QObject {
    Q_OBJECT
public:
    // Strips at x = firstX + pitch * i, y (pixels), showing view viewId; the trackbar (at
    // its template rectangle in dialog units) scrolls over bands - strips positions.
    StripWindow(QWidget& page, PageBinder& binder, EqBandSets& sets, CFStatic* view, int viewId, int bands,
                int strips, int trackbarId, QRect trackbarDu);

    // Another channel: every strip takes its band objects and the selection is cleared.
    void SetView(int viewId);
    void RefreshAll();
    void ShowBandWindow();
    void HighlightBand(int band);
    // A band index from the curve view (below the band count).
    void RevealBand(int index);
    void ClearSelection();
    void SetEnabled(bool on);

    int Bands() const { return bands_; }
    int FirstVisible() const { return first_; }
    int LastVisible() const { return first_ + static_cast<int>(strips_.size()) - 1; }
    CEQDlg* Strip(int slot) const { return strips_[static_cast<std::size_t>(slot)]; }
    int StripCount() const { return static_cast<int>(strips_.size()); }
    CEQDlg* Selected() const { return selected_; }
    QSlider* Trackbar() const { return trackbar_; }

private:
    void OnTrackbar(int position);

    std::vector<CEQDlg*> strips_;
    QSlider* trackbar_ = nullptr;
    CEQDlg* selected_ = nullptr;
    int bands_ = 0;
    int first_ = 0;
};

} // namespace kelvo
