#include "ui/eq/CFilter.h"

#include <algorithm>
#include <cmath>

#include "model/Codecs.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/eq/EqGeometry.h"

namespace kelvo {

namespace {

// A damaged record may hold a code past the table; it is drawn at the table's end.
double HzOfCode(int code) { return HzFromFreqCode(std::clamp(code, 0, kFreqCodeMax)); }

int Trunc(double v) { return static_cast<int>(PinCoordinate(v)); }

bool IsBandType(int type) { return type >= BandBypass && type <= BandHighShelf; }

QRect FromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

} // namespace

template <typename Fn>
void CFilter::Write(Fn&& fn)
{
    if (lock_) {
        std::lock_guard guard(*lock_);
        fn();
    } else {
        fn();
    }
}

EqBand CFilter::ReadBand() const
{
    EqBand b{};
    b.Gain = kGainCodeZeroDb;
    if (!band_)
        return b;
    if (lock_) {
        std::lock_guard guard(*lock_);
        b = *band_;
    } else {
        b = *band_;
    }
    return b;
}

CrossoverFilter CFilter::ReadCrossover() const
{
    CrossoverFilter x{};
    if (!crossover_)
        return x;
    if (lock_) {
        std::lock_guard guard(*lock_);
        x = *crossover_;
    } else {
        x = *crossover_;
    }
    return x;
}

void CFilter::AttachBand(EqBand* band)
{
    band_ = band;
    crossover_ = nullptr;
    if (!band_)
        return;
    const EqBand b = ReadBand();
    freq_ = HzOfCode(b.Freq);
    // A Q past the table is drawn and described at the table's end; the record keeps its
    // code until the user edits the band, so showing it sends nothing.
    q_ = QFromCode(std::clamp<int>(b.Q, 0, kQCodeMax));
    gain_ = GainDbFromCode(b.Gain);
    // An unknown type byte is shown flat, as the response math draws it; the record
    // keeps its byte until the user picks a type.
    type_ = IsBandType(b.Type) ? static_cast<int>(b.Type) : static_cast<int>(BandBypass);
    Recompute();
}

void CFilter::AttachCrossover(CrossoverFilter* record)
{
    crossover_ = record;
    band_ = nullptr;
    if (!crossover_)
        return;
    const CrossoverFilter x = ReadCrossover();
    freq_ = HzOfCode(x.Freq);
    crossoverType_ = x.Type;
    Recompute();
}

void CFilter::SetType(int type)
{
    type_ = type;
    if (type == FilterHighPass)
        label_ = QStringLiteral("H");
    else if (type == FilterLowPass)
        label_ = QStringLiteral("L");
    if (band_ && IsBandType(type)) {
        Write([&] { band_->Type = static_cast<u8>(type); });
        Recompute();
    }
}

void CFilter::SetFreqCode(int code)
{
    code = std::clamp(code, 0, kFreqCodeMax);
    freq_ = HzFromFreqCode(code);
    if (band_)
        Write([&] { band_->Freq = static_cast<std::uint16_t>(code); });
    Recompute();
}

void CFilter::SetCrossoverFreqCode(int code)
{
    code = std::clamp(code, 0, kFreqCodeMax);
    freq_ = HzFromFreqCode(code);
    if (crossover_)
        Write([&] { crossover_->Freq = static_cast<std::uint16_t>(code); });
    Recompute();
}

void CFilter::SetQCode(int code)
{
    code = std::clamp(code, 0, kQCodeMax);
    q_ = QFromCode(code);
    if (band_ && IsBandType(type_))
        Write([&] { band_->Q = static_cast<u8>(code); });
    Recompute();
}

void CFilter::SetGainCode(int code)
{
    code = std::clamp(code, 0, 255);
    if (band_)
        Write([&] { band_->Gain = static_cast<u8>(code); });
    gain_ = GainDbFromCode(code);
    Recompute();
}

void CFilter::SetCrossoverType(int type)
{
    crossoverType_ = type;
    if (crossover_)
        Write([&] { crossover_->Type = static_cast<u8>(type); });
    Recompute();
}

void CFilter::SetNumber(int n)
{
    number_ = n;
    label_ = QString::number(n);
}

void CFilter::SetPlotRect(const QRect& rect)
{
    w_ = rect.width();
    h_ = rect.height();
    const int y0 = Trunc(YOfDb(0.0, h_)) + kPlotTop;
    polygon_[0] = QPoint(kPlotLeft, y0);
    for (int i = 0; i < kGridPoints; ++i) {
        const int x = std::min(Trunc(XOfFreq(FrequencyGrid[i], w_)) + kPlotLeft, w_ + kPlotLeft);
        polygon_[i + 1].setX(x);
    }
    polygon_[kPolygonPoints - 1] = QPoint(w_ + kPlotLeft, y0);
    Recompute();
}

int CFilter::GetFreqCode() const
{
    if (IsCrossover())
        return ReadCrossover().Freq;
    return ReadBand().Freq;
}

int CFilter::GetGainCode() const { return IsCrossover() ? kGainCodeZeroDb : ReadBand().Gain; }

int CFilter::GetQCode() const { return IsCrossover() ? 0 : ReadBand().Q; }

void CFilter::Recompute()
{
    if (IsCrossover()) {
        const CrossoverFilter x = ReadCrossover();
        if (crossover_ && x.Type != 0)
            CrossoverResponse(x, db_);
        else
            db_.fill(0.0);
        PlaceCrossoverMarker();
    } else {
        if (band_ && type_ != BandBypass) {
            EqBand b = ReadBand();
            b.Type = static_cast<u8>(type_);
            BandResponse(b, db_, &complex_);
        } else {
            db_.fill(0.0);
            complex_.fill({1.0, 0.0});
        }
        PlaceBandMarker();
    }
    UpdatePolygonY();
}

void CFilter::PlaceBandMarker()
{
    const int gainCode = GetGainCode();
    int left = Trunc(XOfFreq(freq_, w_)) - kMarkerSize / 2;
    left = std::max(left, -kMarkerSize / 2);
    int top = Trunc(YOfDb(GainDbFromCode(gainCode), h_)) - kMarkerSize / 2;
    top = std::max(top, 0);
    if (left + kMarkerSize > w_)
        left = w_ - kMarkerSize;
    if (top + kMarkerSize >= h_)
        top = h_ - kMarkerSize;
    marker_ = QRect(left + kPlotLeft, top + kPlotTop, kMarkerSize, kMarkerSize);

    const int mLeft = marker_.left();
    const int mTop = marker_.top();
    const int mRight = mLeft + kMarkerSize;
    const int mBottom = mTop + kMarkerSize;
    int dLeft = mLeft - 100;
    int dRight = mRight + 100;
    if (dRight > w_ + kPlotLeft) {
        dLeft = w_ - 165;
        dRight = w_ + kPlotLeft;
    } else if (dLeft < kPlotLeft) {
        dLeft = kPlotLeft;
        dRight = 235;
    }
    // A cut shows its text above the marker, a boost or a flat band below it.
    if (type_ != BandBypass && gainCode < kGainCodeZeroDb)
        description_ = FromEdges(dLeft, mTop - 50, dRight, mTop + 50);
    else
        description_ = FromEdges(dLeft, mTop + 35, dRight, mBottom + 85);
}

void CFilter::PlaceCrossoverMarker()
{
    int left = Trunc(XOfFreq(freq_, w_)) - kMarkerSize / 2;
    left = std::max(left, -kMarkerSize / 2);
    // "H" hangs from the +2 dB line and "L" from 0 dB, so equal frequencies never cover.
    const int top = Trunc(YOfDb(type_ == FilterHighPass ? 2.0 : 0.0, h_));
    if (left + kMarkerSize > w_ + kMarkerSize / 2)
        left = w_ + kMarkerSize / 2 - kMarkerSize;
    marker_ = QRect(left + kPlotLeft, top + kPlotTop, kMarkerSize, kMarkerSize);

    const int mLeft = marker_.left();
    const int mTop = marker_.top();
    const int mRight = mLeft + kMarkerSize;
    const int mBottom = mTop + kMarkerSize;
    int dLeft = mLeft;
    int dRight = mRight + 50;
    if (dRight > w_ + kPlotLeft) {
        dLeft = w_ - 31;
        dRight = w_ + kPlotLeft;
    }
    if (type_ == FilterHighPass)
        description_ = FromEdges(dLeft, mTop + 15, dRight, mBottom + 25);
    else
        description_ = FromEdges(dLeft, mTop - 15, dRight, mBottom + 20);
}

void CFilter::UpdatePolygonY()
{
    // Every change of the response ends here.
    ++revision_;
    for (int i = 0; i < kGridPoints; ++i)
        polygon_[i + 1].setY(Trunc(YOfDb(db_[i], h_)) + kPlotTop);
}

QString CFilter::GetDescription() const
{
    // The text follows from these alone; the code is read from the record each time.
    const DescriptionKey key{type_, freq_, IsCrossover() ? 0.0 : q_, IsCrossover() ? GetFreqCode() : GetGainCode()};
    if (key == descriptionFor_)
        return descriptionText_;
    // QString::number(v, 'f', n) formats as "%.nf" does, without parsing a format.
    QString text;
    if (IsCrossover()) {
        text = QString::number(freq_, 'f', key.code >= 82 ? 0 : 1) + QStringLiteral("Hz ");
    } else {
        const char* name = "BY";
        switch (type_) {
        case BandPeaking: name = "PEQ"; break;
        case BandLowShelf: name = "LS"; break;
        case BandHighShelf: name = "HS"; break;
        default: break;
        }
        const bool shelf = type_ == BandLowShelf || type_ == BandHighShelf;
        text.reserve(32);
        text += QLatin1StringView(name);
        text += QLatin1StringView("  ");
        text += QString::number(freq_, 'f', freq_ >= 101.0 ? 0 : 1);
        text += QLatin1StringView("Hz ");
        text += QString::number(q_, 'f', shelf ? 3 : 2);
        text += QLatin1StringView("Q ");
        text += QString::number(GainDbFromCode(key.code), 'f', 1);
        text += QLatin1StringView("dB");
    }
    descriptionFor_ = key;
    descriptionText_ = text;
    return text;
}

void CFilter::BeginDrag(QPoint point)
{
    grab_ = point - MarkerCentre();
    grabPoint_ = point;
    grabFreq_ = freq_;
    if (band_) {
        const EqBand b = ReadBand();
        grabFreqCode_ = b.Freq;
        grabGainCode_ = b.Gain;
    }
}

bool CFilter::DragTo(QPoint point)
{
    if (IsCrossover() || !band_ || w_ <= 0 || h_ <= 0)
        return false;
    const QPoint travel = point - grabPoint_;

    // The marker is placed on whole pixels and pinned inside the plot, so converting its
    // position back would move a band the pointer never moved. Travel is applied to the
    // values the band had at the grab instead; no travel along an axis keeps that code.
    int code = grabFreqCode_;
    double f = grabFreq_;
    if (travel.x() != 0) {
        const double x = std::clamp(XOfFreq(grabFreq_, w_) + travel.x(), 0.0, double(w_));
        f = std::clamp(FreqOfX(x, w_), HzFromFreqCode(0), HzFromFreqCode(kFreqCodeMax));
        code = FreqCodeFromHz(f);
    }
    u8 gainCode = static_cast<u8>(std::clamp(grabGainCode_, 0, 255));
    if (travel.y() != 0) {
        // From where the marker is drawn: a damaged code past +12 dB starts at the top.
        const double lowest = dynamicLimit_ ? -12.0 : kPlotBottomDb;
        const double start = std::clamp(GainDbFromCode(grabGainCode_), lowest, kPlotTopDb);
        const double g = std::clamp(start - kPlotDbSpan * travel.y() / h_, lowest, kPlotTopDb);
        gainCode = static_cast<u8>(std::trunc(((g + 24.0) * 100.0) / (0.2 * 100.0) + 0.5));
    }

    // A bypassed band keeps the frequency it was dragged to for its marker and text.
    freq_ = type_ == BandBypass || travel.x() == 0 ? f : HzFromFreqCode(code);
    gain_ = GainDbFromCode(gainCode);
    Write([&] {
        band_->Freq = static_cast<std::uint16_t>(code);
        band_->Gain = gainCode;
    });
    if (slider_)
        slider_->SetReversedPosition(gainCode);
    Recompute();
    return true;
}

bool CFilter::DragQ(int x)
{
    if (IsCrossover() || !band_)
        return false;
    const int steps = (x - MarkerCentre().x()) / 10;
    if (steps == 0) {
        // Back where it started: the band's own code, even one past the table.
        q_ = QFromCode(std::clamp(qDragStart_, 0, kQCodeMax));
        if (IsBandType(type_))
            Write([&] { band_->Q = static_cast<u8>(qDragStart_); });
        Recompute();
        return true;
    }
    // Steps count from where the band is drawn, the table's end for a damaged code.
    SetQCode(std::clamp(qDragStart_, 0, kQCodeMax) + steps);
    return true;
}

bool CFilter::DragCrossoverTo(QPoint point)
{
    if (!IsCrossover() || !crossover_ || w_ <= 0)
        return false;
    int x = point.x() - grab_.x() - kPlotLeft;
    if (x <= 0) {
        if (type_ == FilterHighPass) {
            // Pulled off the left edge: the high-pass sits at its lowest code and is
            // drawn flat until it is moved back.
            Write([&] { crossover_->Freq = 0; });
            freq_ = HzFromFreqCode(0);
            db_.fill(0.0);
            PlaceCrossoverMarker();
            UpdatePolygonY();
            return true;
        }
        x = 0;
    }
    x = std::min(x, w_);
    const double f = std::clamp(FreqOfX(x, w_), HzFromFreqCode(0), HzFromFreqCode(kFreqCodeMax));
    const int code = FreqCodeFromHz(f);
    Write([&] { crossover_->Freq = static_cast<std::uint16_t>(code); });
    freq_ = HzFromFreqCode(code);
    Recompute();
    return true;
}

} // namespace kelvo
