#include "ui/eq/MeasurementFitDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <mutex>

#include "dsp/ChannelCurve.h"
#include "dsp/FilterSetFit.h"
#include "model/DeviceState.h"

namespace kelvo {

namespace {

const QColor kMeasured(120, 170, 255);
const QColor kTarget(170, 170, 170);
const QColor kCorrection(255, 204, 0);
const QColor kPredicted(255, 49, 68);
constexpr double kPlotDb = 18.0; // the plot spans +-18 dB around the target's level

} // namespace

// Four curves over 20 Hz .. 20 kHz on a log axis.
class MeasurementPlot : public QWidget {
public:
    explicit MeasurementPlot(QWidget* parent) : QWidget(parent) { setMinimumSize(640, 260); }
    void Set(const MeasurementFitResult& fit)
    {
        fit_ = fit;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 24, 32));
        const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
        auto x = [&](double f) { return r.left() + r.width() * std::log(f / 20.0) / std::log(1000.0); };
        auto y = [&](double db) { return r.center().y() - r.height() / 2 * std::clamp(db, -kPlotDb, kPlotDb) / kPlotDb; };
        p.setPen(QPen(QColor(60, 66, 80), 1));
        for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
            p.drawLine(QPointF(x(f), r.top()), QPointF(x(f), r.bottom()));
        for (double db = -18; db <= 18; db += 6)
            p.drawLine(QPointF(r.left(), y(db)), QPointF(r.right(), y(db)));
        p.setPen(QColor(150, 156, 170));
        for (const auto& [f, text] : {std::pair{100.0, "100"}, std::pair{1000.0, "1k"}, std::pair{10000.0, "10k"}})
            p.drawText(QPointF(x(f) + 3, r.bottom() - 3), QString::fromLatin1(text));
        for (double db : {-12.0, 0.0, 12.0})
            p.drawText(QPointF(r.left() + 3, y(db) - 3), QStringLiteral("%1 dB").arg(db, 0, 'f', 0));
        if (!fit_.ok)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        auto draw = [&](const DbArray& db, const QColor& c, bool span) {
            QPolygonF line;
            for (int i = 0; i < kGridPoints; ++i) {
                if (span && (i < fit_.span.first || i > fit_.span.last))
                    continue;
                const double f = FrequencyGrid[static_cast<std::size_t>(i)];
                if (f < 20.0 || f > 20000.0)
                    continue;
                line << QPointF(x(f), y(db[static_cast<std::size_t>(i)]));
            }
            p.setPen(QPen(c, 1.5));
            p.drawPolyline(line);
        };
        draw(fit_.target, kTarget, true);
        draw(fit_.measured, kMeasured, true);
        draw(fit_.correction, kCorrection, false);
        draw(fit_.predicted, kPredicted, true);
    }

private:
    MeasurementFitResult fit_;
};

MeasurementFitDialog::MeasurementFitDialog(DeviceState& st, int view, Measurement measured, const QString& channelName,
                                           bool chinese, QWidget* parent)
    : QDialog(parent), st_(st), view_(view), measured_(std::move(measured)), chinese_(chinese)
{
    setWindowTitle(T("按测量拟合 - ", "Fit to measurement - ") + channelName);
    {
        std::lock_guard lock(st_.ImageLock);
        edited_ = EditedView(st_.Image, view_);
        ViewFilters v;
        if (ViewFilterSet(st_.Image, edited_, v) && v.bands)
            current_.assign(v.bands, v.bands + v.count);
    }
    auto* layout = new QVBoxLayout(this);
    plot_ = new MeasurementPlot(this);
    layout->addWidget(plot_);
    const auto swatch = [](const QColor& c, const QString& text) {
        return QStringLiteral("<span style='color:%1'>&#9632;</span> %2&nbsp;&nbsp;&nbsp;").arg(c.name(), text.toHtmlEscaped());
    };
    auto* legend = new QLabel(swatch(kMeasured, T("测量", "measurement")) + swatch(kTarget, T("目标", "target")) +
                                  swatch(kCorrection, T("校正", "correction")) + swatch(kPredicted, T("预计结果", "predicted result")),
                              this);
    legend->setTextFormat(Qt::RichText);
    layout->addWidget(legend);

    auto* form = new QFormLayout;
    low_ = new QDoubleSpinBox(this);
    high_ = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* b : {low_, high_}) {
        b->setRange(20.0, 20000.0);
        b->setDecimals(0);
        b->setSuffix(QStringLiteral(" Hz"));
    }
    low_->setValue(40.0);
    high_->setValue(16000.0);
    auto* range = new QHBoxLayout;
    range->addWidget(low_);
    range->addWidget(new QLabel(QStringLiteral("–"), this));
    range->addWidget(high_);
    form->addRow(T("范围：", "Range:"), range);
    boost_ = new QDoubleSpinBox(this);
    boost_->setRange(0.0, 12.0);
    boost_->setSingleStep(0.5);
    boost_->setValue(6.0);
    boost_->setSuffix(QStringLiteral(" dB"));
    form->addRow(T("最大提升：", "Largest boost:"), boost_);
    bands_ = new QSpinBox(this);
    bands_->setRange(1, std::max(1, static_cast<int>(current_.size())));
    bands_->setValue(static_cast<int>(current_.size()));
    form->addRow(T("使用频段数：", "Bands to use:"), bands_);
    smoothing_ = new QComboBox(this);
    for (int n : {0, 3, 6, 12, 24})
        smoothing_->addItem(n == 0 ? T("不平滑", "none") : QStringLiteral("1/%1 oct").arg(n), n);
    smoothing_->setCurrentIndex(2);
    form->addRow(T("平滑：", "Smoothing:"), smoothing_);
    auto* targetRow = new QHBoxLayout;
    targetName_ = new QLabel(T("平直", "flat"), this);
    targetButton_ = new QPushButton(T("目标曲线…", "Target curve…"), this);
    auto* flat = new QPushButton(T("平直", "Flat"), this);
    targetRow->addWidget(targetName_, 1);
    targetRow->addWidget(targetButton_);
    targetRow->addWidget(flat);
    form->addRow(T("目标：", "Target:"), targetRow);
    connect(targetButton_, &QPushButton::clicked, this, [this] {
        const QString path = chooseTarget_ ? chooseTarget_() : QString();
        if (!path.isEmpty())
            SetTargetFile(path);
    });
    connect(flat, &QPushButton::clicked, this, [this] {
        target_.clear();
        targetName_->setText(T("平直", "flat"));
        Refit();
    });
    layout->addLayout(form);
    error_ = new QLabel(this);
    QFont bold = error_->font();
    bold.setBold(true);
    error_->setFont(bold);
    error_->setWordWrap(true);
    layout->addWidget(error_);

    for (QDoubleSpinBox* b : {low_, high_, boost_})
        connect(b, &QDoubleSpinBox::editingFinished, this, [this] { Refit(); });
    connect(bands_, &QSpinBox::editingFinished, this, [this] { Refit(); });
    connect(smoothing_, &QComboBox::currentIndexChanged, this, [this] { Refit(); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(T("应用", "Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(T("取消", "Cancel"), QDialogButtonBox::RejectRole);
    apply->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply()) {
            accept();
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvo"),
                        T("此声道现在不能接收这些频段，未做任何更改。", "This channel cannot take the bands now; nothing was changed."),
                        QMessageBox::Ok, this);
        box.exec();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Refit();
}

bool MeasurementFitDialog::SetTargetFile(const QString& path)
{
    QFile f(path);
    Measurement m;
    MeasurementError err;
    QString why;
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
    } else {
        const QByteArray bytes = f.read(static_cast<qint64>(kMeasurementMaxBytes) + 1);
        if (!ParseMeasurement(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), {}, m, err))
            why = (err.line > 0 ? T("第 %1 行：", "line %1: ").arg(err.line) : QString()) + QString::fromStdString(err.message);
    }
    if (!why.isEmpty()) {
        error_->setText(T("无法读取目标曲线，仍用原目标：", "Cannot read the target curve; the target stays as it was: ") + why);
        return false;
    }
    target_ = std::move(m.points);
    targetName_->setText(QFileInfo(path).fileName());
    Refit();
    return true;
}

void MeasurementFitDialog::Refit()
{
    MeasurementFitRequest req;
    req.measured = SmoothOctave(measured_.points, smoothing_->currentData().toInt());
    req.minHz = low_->value();
    req.maxHz = high_->value();
    req.maxBoostDb = boost_->value();
    req.bands = bands_->value();
    req.current = current_;
    req.target = target_;
    fit_ = current_.empty() ? MeasurementFitResult{} : FitMeasurement(req);
    plot_->Set(fit_);
    error_->setText(ErrorText());
}

QString MeasurementFitDialog::ErrorText() const
{
    if (!fit_.ok)
        return T("无法拟合：", "Cannot fit: ") + QString::fromStdString(fit_.error);
    const auto num = [](double v) { return QString::number(v, 'f', 2); };
    return T("范围内误差：之前 RMS %1 dB、最大 %2 dB；之后 RMS %3 dB、最大 %4 dB",
             "Error within the range: before RMS %1 dB, largest %2 dB; after RMS %3 dB, largest %4 dB")
        .arg(num(fit_.before.rmsDb), num(fit_.before.maxDb), num(fit_.after.rmsDb), num(fit_.after.maxDb));
}

int MeasurementFitDialog::Apply()
{
    if (!fit_.ok)
        return 0;
    FittedSet set;
    set.bandCount = static_cast<int>(fit_.bands.size());
    set.bands = fit_.bands;
    return ApplyFilterSet(st_, view_, set, false);
}

} // namespace kelvo
