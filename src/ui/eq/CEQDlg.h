#pragma once
// The narrow strip under a curve view that edits one band: number, type, gain (typed
// and on a fader), frequency and Q. Edits go through the band object into the image;
// the page hears of each change through eqBandChanged.
#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/eq/EqBandSets.h"

namespace kelvo {

class CFStatic;

class CEQDlg : public QWidget {
    Q_OBJECT
public:
    enum : int {
        IdNumber = 1027,
        IdType = 1025,
        IdGain = 1022,
        IdFader = 1291,
        IdFreq = 1023,
        IdQ = 1024,
    };
    static constexpr int kTemplateWidth = 26;   // dialog units
    static constexpr int kTemplateHeight = 139;

    explicit CEQDlg(EqBandSets& sets, QWidget* parent = nullptr);

    void SetCurveView(CFStatic* view) { m_view = view; }
    void SetView(int viewId, bool load);
    void SetBand(int index);
    void RefreshFromBand();
    void RefreshAndFocusGain();
    void SetEnabled(bool enabled);
    // Names for assistive tools: band ("Band %1", given the band's number) and the row
    // captions the page puts beside type, gain (edit and fader), frequency and Q.
    void SetAccessibleNames(const QString& band, const QString& type, const QString& gain, const QString& freq,
                            const QString& q);

    int ViewId() const { return m_viewId; }
    int BandIndex() const { return m_index; }
    CFilter* Band() const { return m_band; }

    CFontStatic* NumberLabel() const { return m_number; }
    QComboBox* TypeList() const { return m_type; }
    CNumEdit* GainEdit() const { return m_gain; }
    CBitmapSlider* Fader() const { return m_fader; }
    CNumEdit* FreqEdit() const { return m_freq; }
    CNumEdit* QEdit() const { return m_q; }

signals:
    // Direct after a type or typed change, posted after a fader change.
    void eqBandChanged(int bandIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TakeBand();
    void OnTypeChosen(int index);
    void OnNumEdit(int controlId);
    void OnFader();
    void HighlightInView();
    void ApplyAccessibleNames();

    EqBandSets& m_sets;
    QPointer<CFStatic> m_view;
    int m_viewId = 0;
    int m_index = -1;
    CFilter* m_band = nullptr;
    int m_lastGain = 0;
    int m_lastFreq = 0;
    int m_lastQ = 0;
    int m_lastType = 0;

    CFontStatic* m_number;
    QComboBox* m_type;
    CNumEdit* m_gain;
    CBitmapSlider* m_fader;
    CNumEdit* m_freq;
    CNumEdit* m_q;
    QString m_bandName;
    QString m_rowNames[4]; // type, gain, frequency, Q
};

} // namespace kelvo
