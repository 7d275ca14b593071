#pragma once
// One filter of a channel as the curve view sees it: a parametric band bound to its
// EqBand record, or one of the channel's two crossovers bound to its CrossoverFilter.
// Keeps the physical values next to the codes, caches the response and its screen
// points, and turns drags into codes written straight into the record.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <mutex>

#include "dsp/FilterMath.h"
#include "model/Records.h"
#include "ui/controls/CBitmapSlider.h"

namespace kelvo {

// Filter kinds beyond the band types 0..3 of EqBand.Type.
enum : int { FilterHighPass = 4, FilterLowPass = 5 };

constexpr int kMarkerSize = 16;
constexpr int kPolygonPoints = kGridPoints + 2;

class CFilter {
public:
    CFilter() = default;
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    // Writes into the image take this lock when set (the image's ImageLock).
    void SetImageLock(std::recursive_mutex* lock) { lock_ = lock; }

    void AttachBand(EqBand* band);
    void AttachCrossover(CrossoverFilter* record);

    void SetType(int type);
    void SetFreqCode(int code);
    void SetCrossoverFreqCode(int code);
    void SetQCode(int code);
    void SetGainCode(int code);
    void SetCrossoverType(int type);
    void SetNumber(int n);
    void SetDynamicLimit(bool on) { dynamicLimit_ = on; }
    bool DynamicLimit() const { return dynamicLimit_; }
    void SetLinkedSlider(CBitmapSlider* slider) { slider_ = slider; }
    // The plot rectangle in client coordinates; only its size matters, the origin is
    // always (kPlotLeft, kPlotTop).
    void SetPlotRect(const QRect& rect);

    int GetType() const { return type_; }
    bool IsCrossover() const { return type_ == FilterHighPass || type_ == FilterLowPass; }
    int GetFreqCode() const;
    int GetGainCode() const;
    int GetQCode() const;
    int GetCrossoverType() const { return crossoverType_; }
    int GetNumber() const { return number_; }
    const QString& GetLabel() const { return label_; }
    QString GetDescription() const;
    double Frequency() const { return freq_; }
    double Q() const { return q_; }
    CBitmapSlider* LinkedSlider() const { return slider_.data(); }
    EqBand* Band() const { return band_; }
    CrossoverFilter* Crossover() const { return crossover_; }

    const DbArray& Decibels() const { return db_; }
    // Moves on whenever Decibels() (or the plot it is drawn for) may have changed, so a
    // sum over several filters knows which of them to add again.
    std::uint64_t Revision() const { return revision_; }
    const std::array<QPoint, kPolygonPoints>& Polygon() const { return polygon_; }
    const QRect& MarkerRect() const { return marker_; }
    QPoint MarkerCentre() const { return {marker_.left() + kMarkerSize / 2, marker_.top() + kMarkerSize / 2}; }
    const QRect& DescriptionRect() const { return description_; }

    // Drag state, kept for the view.
    bool hovered = false;
    bool leftDrag = false;
    bool rightDrag = false;

    void BeginDrag(QPoint point);
    void BeginQDrag() { qDragStart_ = GetQCode(); }
    bool DragTo(QPoint point);
    bool DragQ(int x);
    bool DragCrossoverTo(QPoint point);

private:
    void Recompute();
    void PlaceBandMarker();
    void PlaceCrossoverMarker();
    void UpdatePolygonY();
    EqBand ReadBand() const;
    CrossoverFilter ReadCrossover() const;
    template <typename Fn>
    void Write(Fn&& fn);

    int type_ = 0;
    EqBand* band_ = nullptr;
    CrossoverFilter* crossover_ = nullptr;
    std::recursive_mutex* lock_ = nullptr;

    double freq_ = 1000.0;
    double q_ = 0.71;
    double gain_ = 0.0; // only the intermediate value of a drag
    int crossoverType_ = 0;
    int qDragStart_ = 0;
    bool dynamicLimit_ = false;
    int number_ = -1;
    QString label_;
    // The description as last formatted, and what it was formatted from: a drag asks for
    // it several times a step.
    struct DescriptionKey {
        int type = -1;
        double freq = 0;
        double q = 0;
        int code = -1;
        bool operator==(const DescriptionKey&) const = default;
    };
    mutable DescriptionKey descriptionFor_;
    mutable QString descriptionText_;

    int w_ = 0;
    int h_ = 0;
    std::uint64_t revision_ = 0;
    DbArray db_{};
    ComplexArray complex_{};
    std::array<QPoint, kPolygonPoints> polygon_{};
    QRect marker_;
    QRect description_;
    QPoint grab_;
    // Where a drag started: the pointer, the codes and the frequency shown then. A drag
    // moves the band by the pointer's travel from here, so an axis the pointer did not
    // move along keeps its code.
    QPoint grabPoint_;
    int grabFreqCode_ = 0;
    int grabGainCode_ = 0;
    double grabFreq_ = 1000.0;
    QPointer<CBitmapSlider> slider_;
};

} // namespace kelvo
