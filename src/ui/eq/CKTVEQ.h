#pragma once
// The equaliser of one channel: its numbered bands, then its high-pass and low-pass
// crossovers when it has them, and the summed curve the view draws in red.
#include <QPointF>
#include <QRect>
#include <array>
#include <cstdint>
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
    // Brings SumPoints() up to date: nothing to do when no filter changed since the last
    // call; otherwise the sum is added up again from the first changed filter on, in the
    // same order as a whole sum, so it comes out the same to the last bit.
    void ComputeSum();
    const std::array<QPointF, kGridPoints>& SumPoints() const { return sum_; }
    // Moves on whenever ComputeSum took a changed filter (so SumPoints() may have moved).
    std::uint64_t SumRevision() const { return sumRevision_; }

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
    // The running sum after each of the first keptPartials_ filters, the total, and each
    // filter's revision they were made from.
    std::vector<DbArray> partial_;
    std::size_t keptPartials_ = 0;
    DbArray total_{};
    std::vector<std::uint64_t> summed_;
    bool sumValid_ = false;
    std::uint64_t sumRevision_ = 0;
};

} // namespace kelvo
