#include "ui/eq/FilterSetDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <mutex>

#include "dsp/ChannelCurve.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/EqBandSets.h"
#include "ui/eq/EqGeometry.h"

namespace kelvo {

namespace {

const QColor kCurrentGrey(170, 170, 170);
const QColor kExactYellow(255, 204, 0);
const QColor kResultRed(255, 49, 68); // the view's own summed curve

// The page group CFStatic::LayoutSets takes for a view.
int PageGroupOfView(int view)
{
    if (view <= 1)
        return 0;
    if (view <= 3)
        return 2;
    if (view <= 7)
        return 3;
    return 4;
}

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

QString Hz(double hz) { return QString::number(hz, 'g', 6) + QStringLiteral(" Hz"); }

} // namespace

// The curve view drawing the fitted bands as it always does, with the channel's present
// curve and the file's exact curve over them.
class FilterSetPreview : public CFStatic {
public:
    using CFStatic::CFStatic;
    void SetOverlay(const DbArray& current, const DbArray& exact)
    {
        current_ = current;
        exact_ = exact;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        CFStatic::paintEvent(e);
        const QRect plot = PlotRect();
        if (plot.width() <= 0 || plot.height() <= 0)
            return;
        QPainter p(this);
        p.setClipRect(plot);
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, current_, QPen(kCurrentGrey, 1.5, Qt::DashLine));
        Draw(p, exact_, QPen(kExactYellow, 1.5));
    }

private:
    void Draw(QPainter& p, const DbArray& db, QPen pen)
    {
        const QRect plot = PlotRect();
        QPolygonF line;
        line.reserve(kGridPoints);
        for (int i = 0; i < kGridPoints; ++i)
            line << QPointF(plot.left() + XOfFreq(FrequencyGrid[static_cast<std::size_t>(i)], plot.width()),
                            plot.top() + PinCoordinate(YOfDb(db[static_cast<std::size_t>(i)], plot.height())));
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
    }

    DbArray current_{};
    DbArray exact_{};
};

FilterSetDialog::FilterSetDialog(DeviceState& st, int view, FilterSetText file, const QString& channelName,
                                 bool chinese, QWidget* parent)
    : QDialog(parent), st_(st), view_(view), file_(std::move(file)), chinese_(chinese),
      previewState_(std::make_unique<DeviceState>())
{
    setWindowTitle(T("导入滤波器 - ", "Import filters - ") + channelName);
    {
        std::lock_guard lock(st_.ImageLock);
        edited_ = EditedView(st_.Image, view_);
        previewState_->Image = st_.Image;
        ViewFilters v;
        if (ViewFilterSet(st_.Image, edited_, v) && v.bands)
            current_.assign(v.bands, v.bands + v.count);
    }
    previewSets_ = std::make_unique<EqBandSets>(*previewState_);

    auto* layout = new QVBoxLayout(this);
    if (edited_ != view_)
        layout->addWidget(new QLabel(T("此声道已联动：滤波器写入左声道，右声道随之相同。",
                                       "This pair is linked: the filters go to its left side, and the right side follows."),
                                     this));
    if (file_.channels.size() > 1) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(T("文件中的声道：", "Channel in the file:"), this));
        section_ = new QComboBox(this);
        for (const std::string& c : file_.channels)
            section_->addItem(QString::fromStdString(c));
        row->addWidget(section_, 1);
        layout->addLayout(row);
        connect(section_, &QComboBox::currentIndexChanged, this, [this] { Refit(); });
    }

    preview_ = new FilterSetPreview(*previewSets_, this);
    preview_->setFixedSize(640, 250);
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    preview_->InitPlot();
    preview_->LayoutSets(PageGroupOfView(edited_));
    layout->addWidget(preview_, 0, Qt::AlignHCenter);

    const auto swatch = [](const QColor& c, const QString& text) {
        return QStringLiteral("<span style='color:%1'>&#9632;</span> %2").arg(c.name(), text.toHtmlEscaped());
    };
    auto* legend = new QLabel(swatch(kCurrentGrey, T("当前曲线", "current curve")) + QStringLiteral("&nbsp;&nbsp;&nbsp;") +
                                  swatch(kExactYellow, T("文件（精确值）", "file (exact values)")) +
                                  QStringLiteral("&nbsp;&nbsp;&nbsp;") +
                                  swatch(kResultRed, T("导入结果", "result on the bands")),
                              this);
    legend->setTextFormat(Qt::RichText);
    layout->addWidget(legend);

    table_ = new QTableWidget(0, 4, this);
    table_->setHorizontalHeaderLabels({T("行", "Line"), T("文件中的滤波器", "Requested"), T("应用为", "Applied"),
                                       T("偏差", "Deviation")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumHeight(180);
    layout->addWidget(table_, 1);

    leftOut_ = new QLabel(this);
    leftOut_->setWordWrap(true);
    layout->addWidget(leftOut_);
    crossovers_ = new QCheckBox(T("同时设置分频器（文件中的高通/低通）", "Also set the crossovers (the file's HP/LP)"), this);
    layout->addWidget(crossovers_);
    connect(crossovers_, &QCheckBox::toggled, this, [this] {
        FillTable();
        UpdatePreview();
    });
    largest_ = new QLabel(this);
    QFont bold = largest_->font();
    bold.setBold(true);
    largest_->setFont(bold);
    layout->addWidget(largest_);
    headroom_ = new QLabel(this);
    headroom_->setWordWrap(true);
    layout->addWidget(headroom_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(T("应用", "Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(T("取消", "Cancel"), QDialogButtonBox::RejectRole);
    apply->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply()) {
            accept();
            return;
        }
        // The channel is gone from under the preview (the output mode names no scene now).
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvo"),
                        T("此声道现在不能接收这些频段，未做任何更改。", "This channel cannot take the bands now; nothing was changed."),
                        QMessageBox::Ok, this);
        box.exec();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    Refit();
    resize(760, 640);
}

FilterSetDialog::~FilterSetDialog()
{
    delete preview_; // before the sets it draws
    preview_ = nullptr;
}

bool FilterSetDialog::UseCrossovers() const { return crossovers_ && crossovers_->isChecked() && crossovers_->isEnabled(); }

void FilterSetDialog::Refit()
{
    const std::string section = section_ ? section_->currentText().toStdString() : std::string();
    fit_ = FitFilterSet(FiltersOfChannel(file_, section), current_.data(), static_cast<int>(current_.size()), true);
    fit_.hasPreamp = file_.hasPreamp;
    fit_.preampDb = file_.preampDb;
    const bool offers = fit_.highPass.offered || fit_.lowPass.offered;
    crossovers_->setEnabled(offers);
    crossovers_->setVisible(offers);
    FillTable();
    UpdatePreview();
}

QString FilterSetDialog::LargestDeviationText() const
{
    const double d = UseCrossovers() ? fit_.maxDeviationWithCrossoversDb : fit_.maxDeviationDb;
    QString text = T("最大偏差（20 Hz 至 20 kHz）：", "Largest deviation (20 Hz to 20 kHz): ") + Num(d, 2) + QStringLiteral(" dB");
    if (fit_.bandErrorBeforeDb > fit_.bandErrorAfterDb + 0.005)
        text += T("（联合优化前 %1 dB，后 %2 dB）", " (bands refined together: %1 dB before, %2 dB after)")
                    .arg(Num(fit_.bandErrorBeforeDb, 2), Num(fit_.bandErrorAfterDb, 2));
    return text;
}

QString FilterSetDialog::HeadroomText() const
{
    QString text = T("拟合曲线最大提升 %1 dB", "Largest boost of the fitted curve: %1 dB").arg(Num(fit_.largestBoostDb, 1));
    if (fit_.hasPreamp)
        text += T("；文件的前级增益 %1 dB", "; the file's preamp: %1 dB").arg(Num(fit_.preampDb, 1));
    if (fit_.largestBoostDb > kHeadroomWarnDb)
        text += T("。警告：提升超过 6 dB，请在前级留出余量，以免削波。",
                  ". Warning: the curve boosts by more than 6 dB; leave that much headroom before it, or it clips.");
    return text;
}

QString FilterSetDialog::LeftOutText() const
{
    QStringList parts;
    for (const FitEntry& e : fit_.entries) {
        const QString line = T("第 %1 行", "line %1").arg(e.filter.line);
        if (e.status == FitStatus::LeftOut)
            parts << T("%1 未采用（滤波器多于频段，去掉它误差最小）", "%1 left out (more filters than bands; costs least)").arg(line);
        else if (e.status == FitStatus::NotABand && e.filter.kind == FilterKind::Unknown)
            parts << T("%1 未采用（未知类型 %2）", "%1 not taken (unknown type %2)").arg(line, QString::fromStdString(e.filter.word));
        else if (e.status == FitStatus::NotABand)
            parts << T("%1 未应用（频段不支持 %2）", "%1 not applied (the bands cannot do %2)")
                         .arg(line, QString::fromLatin1(FilterKindWord(e.filter.kind)));
        else if (e.status == FitStatus::Crossover && !UseCrossovers())
            parts << T("%1 未应用（可设为分频器）", "%1 not applied (offered to the crossover)").arg(line);
    }
    if (fit_.hasPreamp)
        parts << T("前级增益 %1 dB：没有频段可承载", "Preamp %1 dB: no band carries it").arg(Num(fit_.preampDb, 1));
    if (parts.isEmpty())
        return T("文件中的滤波器全部已应用。", "Every filter of the file is applied.");
    return parts.join(QStringLiteral("; "));
}

void FilterSetDialog::FillTable()
{
    table_->setRowCount(static_cast<int>(fit_.entries.size()));
    int row = 0;
    for (const FitEntry& e : fit_.entries) {
        const TextFilter& f = e.filter;
        QString requested = QString::fromStdString(f.on ? f.word : "OFF " + f.word);
        if (f.kind == FilterKind::Graphic) {
            requested += QStringLiteral(" (%1)").arg(f.points.size());
        } else if (f.kind != FilterKind::None && f.kind != FilterKind::Unknown) {
            requested += QStringLiteral(" ") + Hz(f.fc);
            if (f.hasGain)
                requested += QStringLiteral(" ") + QString::number(f.gainDb, 'g', 4) + QStringLiteral(" dB");
            requested += QStringLiteral(" Q ") + QString::number(f.q, 'g', 3);
        }
        QString applied;
        switch (e.status) {
        case FitStatus::Applied: {
            const EqBand& b = e.codes;
            applied = T("频段 %1：", "Band %1: ").arg(e.band + 1) + QString::fromLatin1(BandTypeNames[b.Type & 3].data()) +
                      QStringLiteral(" ") + Hz(HzFromFreqCode(b.Freq)) + QStringLiteral(" ") +
                      Num(GainDbFromCode(b.Gain), 1) + QStringLiteral(" dB Q ") + Num(QFromCode(b.Q), 2);
            if (e.gainClamped || e.freqClamped || e.qClamped)
                applied += T("（超出范围，已限制）", " (out of range, clamped)");
            break;
        }
        case FitStatus::LeftOut: applied = T("未采用：滤波器多于频段", "left out: more filters than bands"); break;
        case FitStatus::NotABand:
            applied = f.kind == FilterKind::Unknown ? T("未采用：未知类型", "not taken: unknown type")
                                                    : T("未应用：频段不支持此类型", "not applied: no band does this type");
            break;
        case FitStatus::Target: applied = T("由空闲频段拟合", "fitted with the free bands"); break;
        case FitStatus::Off: applied = T("跳过（OFF）", "skipped (OFF)"); break;
        case FitStatus::Crossover: {
            const CrossoverOffer& x = f.kind == FilterKind::HighPass ? fit_.highPass : fit_.lowPass;
            applied = (UseCrossovers() ? T("分频器：", "crossover: ") : T("可设为分频器：", "offered to the crossover: ")) +
                      QString::fromLatin1(x.record.Kind == 0 ? "H " : "L ") +
                      QString::fromLatin1(CrossoverTypeNames[x.record.Type].data()) + QStringLiteral(" ") +
                      Hz(HzFromFreqCode(x.record.Freq));
            break;
        }
        }
        const QString deviation =
            e.status == FitStatus::Off || f.kind == FilterKind::Unknown ? QStringLiteral("-") : Num(e.deviationDb, 2) + QStringLiteral(" dB");
        const QString cells[] = {QString::number(f.line), requested, applied, deviation};
        for (int c = 0; c < 4; ++c)
            table_->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
    leftOut_->setText(LeftOutText());
    largest_->setText(LargestDeviationText());
    headroom_->setText(HeadroomText());
}

void FilterSetDialog::UpdatePreview()
{
    DbArray current{}, exact = fit_.exact;
    {
        std::lock_guard lock(st_.ImageLock);
        ViewResponse(st_.Image, edited_, current);
        ViewFilters real;
        if (ViewFilterSet(st_.Image, edited_, real)) {
            // The crossovers the import leaves in place shape the file's curve too.
            DbArray x;
            const bool take = UseCrossovers();
            if (real.highPass && !(take && fit_.highPass.offered)) {
                CrossoverResponse(*real.highPass, x);
                for (int i = 0; i < kGridPoints; ++i)
                    exact[static_cast<std::size_t>(i)] += x[static_cast<std::size_t>(i)];
            }
            if (real.lowPass && !(take && fit_.lowPass.offered)) {
                CrossoverResponse(*real.lowPass, x);
                for (int i = 0; i < kGridPoints; ++i)
                    exact[static_cast<std::size_t>(i)] += x[static_cast<std::size_t>(i)];
            }
        }
        previewState_->Image = st_.Image;
    }
    if (!current_.empty())
        ApplyFilterSet(*previewState_, edited_, fit_, UseCrossovers());
    previewSets_->ReloadBandSet(BandSetObserver::kAll);
    preview_->SelectView(edited_);
    preview_->SetOverlay(current, exact);
}

int FilterSetDialog::Apply()
{
    return ApplyFilterSet(st_, view_, fit_, UseCrossovers());
}

} // namespace kelvo
