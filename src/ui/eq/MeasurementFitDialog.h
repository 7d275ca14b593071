#pragma once
// "Fit to measurement…": a measured response, the target, the correction the fitted bands
// make and the predicted result, drawn together; the error before and after; the range,
// largest boost, band count and smoothing to fit with. "Apply" writes the bands.
#include <QDialog>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "dsp/MeasurementFit.h"
#include "model/MeasurementText.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kelvo {

struct DeviceState;
class MeasurementPlot;

class MeasurementFitDialog : public QDialog {
    Q_OBJECT
public:
    // view: the curve view the fit is for; a linked pair's right side is written through its left.
    MeasurementFitDialog(DeviceState& st, int view, Measurement measured, const QString& channelName, bool chinese,
                         QWidget* parent = nullptr);

    const MeasurementFitResult& Result() const { return fit_; }
    QString ErrorText() const;
    QSpinBox* BandsBox() const { return bands_; }
    // "Target…" asks this for a house curve file (same formats as the measurement).
    void SetTargetChooser(std::function<QString()> choose) { chooseTarget_ = std::move(choose); }
    // A house curve to fit to; empty points for flat. false with the reason shown on a bad file.
    bool SetTargetFile(const QString& path);
    // Writes the fitted bands into the state (one undo step); 1 done.
    int Apply();

private:
    void Refit();
    QString T(const char* zh, const char* en) const { return QString::fromUtf8(chinese_ ? zh : en); }

    DeviceState& st_;
    int view_;
    int edited_;
    Measurement measured_;
    bool chinese_;
    std::vector<EqBand> current_;
    std::vector<std::pair<double, double>> target_; // empty: flat
    std::function<QString()> chooseTarget_;
    QPushButton* targetButton_ = nullptr;
    QLabel* targetName_ = nullptr;
    MeasurementFitResult fit_;

    MeasurementPlot* plot_ = nullptr;
    QDoubleSpinBox* low_ = nullptr;
    QDoubleSpinBox* high_ = nullptr;
    QDoubleSpinBox* boost_ = nullptr;
    QSpinBox* bands_ = nullptr;
    QComboBox* smoothing_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace kelvo
