#pragma once
// The preview of a filter-set import onto one channel: the channel's curve now, the
// file's filters at their exact values and the fitted bands, drawn in the curve view's own
// style; the table of filters requested and applied with their deviations; what was left
// out; the largest deviation. "Apply" writes the bands.
#include <QDialog>
#include <QString>

#include <memory>

#include "dsp/FilterSetFit.h"
#include "model/FilterSetText.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace kelvo {

struct DeviceState;
class EqBandSets;
class FilterSetPreview;

class FilterSetDialog : public QDialog {
    Q_OBJECT
public:
    // view: the curve view the import is for (0..6, or an output view of the active scene);
    // a linked pair's right side is written through its left side.
    FilterSetDialog(DeviceState& st, int view, FilterSetText file, const QString& channelName, bool chinese,
                    QWidget* parent = nullptr);
    ~FilterSetDialog() override;

    const FittedSet& Fit() const { return fit_; }
    bool UseCrossovers() const;
    QTableWidget* Table() const { return table_; }
    QString LargestDeviationText() const;
    QString LeftOutText() const;
    QString HeadroomText() const;

    // Writes the fitted bands (and the crossovers when chosen) into the state; 1 done.
    int Apply();

private:
    void Refit();
    void FillTable();
    void UpdatePreview();
    QString T(const char* zh, const char* en) const { return QString::fromUtf8(chinese_ ? zh : en); }

    DeviceState& st_;
    int view_;
    int edited_; // the view whose records are written
    FilterSetText file_;
    bool chinese_;
    FittedSet fit_;
    std::vector<EqBand> current_;

    std::unique_ptr<DeviceState> previewState_;
    std::unique_ptr<EqBandSets> previewSets_;
    FilterSetPreview* preview_ = nullptr;
    QComboBox* section_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* leftOut_ = nullptr;
    QLabel* largest_ = nullptr;
    QLabel* headroom_ = nullptr;
    QCheckBox* crossovers_ = nullptr;
};

} // namespace kelvo
