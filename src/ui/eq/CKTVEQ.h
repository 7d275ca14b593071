#pragma once
// The equaliser of one channel: its numbered bands, then its high-pass and low-pass
// crossovers when it has them, and the summed curve the view draws in red.
#include <QPointF>
#include <QRect>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/eq/CFilter.h"

namespace kelvo {

class CKTVEQ {
public:
    CKTVEQ() = default;
    CKTVEQ(const CKTVEQ&) = delete;
    CKTVEQ& operator=(const CKTVEQ&) = delete;

    // Band i is bound to firstBand[i]; either crossover may be null.
    void BuildBands(int count, EqBand* firstBand, CrossoverFilter* highPass, CrossoverFilter* lowPass,
                    std::recursive_mutex* lock = nullptr);
    // Three bands over the filter part of each DynEqBand; drags stop at -12 dB.
    void BuildDynamicBands(DynEqBand* firstRecord, std::recursive_mutex* lock = nullptr);

    CFilter* GetHighPass() const;
    CFilter* GetLowPass() const;
    CFilter* GetAt(int i) const;
    int GetSize() const { return static_cast<int>(filters_.size()); }
    int BandCount() const { return bandCount_; }

    void SetPlotRect(const QRect& rect);
    QSize PlotSize() const { return {w_, h_}; }
    void ComputeSum();
    const std::array<QPointF, kGridPoints>& SumPoints() const { return sum_; }

    // Re-reads every filter from its record (after the image was refilled underneath).
    void Reload();

private:
    std::vector<std::unique_ptr<CFilter>> filters_;
    int bandCount_ = 0;
    int highIndex_ = 0;
    int lowIndex_ = 0;
    int w_ = 0;
    int h_ = 0;
    std::array<QPointF, kGridPoints> sum_{};
};

} // namespace kelvo
