#include "ui/eq/CKTVEQ.h"

#include <algorithm>
#include <cassert>

#include "ui/eq/EqGeometry.h"

namespace kelvo {

void CKTVEQ::BuildBands(int count, EqBand* firstBand, CrossoverFilter* highPass, CrossoverFilter* lowPass,
                        std::recursive_mutex* lock)
{
    filters_.clear();
    sumValid_ = false;
    bandCount_ = count;
    highIndex_ = lowIndex_ = 0;
    for (int i = 0; i < count; ++i) {
        auto f = std::make_unique<CFilter>();
        f->SetImageLock(lock);
        f->SetNumber(i + 1);
        f->AttachBand(firstBand + i);
        filters_.push_back(std::move(f));
    }
    const auto addCrossover = [&](CrossoverFilter* record, int type, int& index) {
        auto f = std::make_unique<CFilter>();
        f->SetImageLock(lock);
        f->SetType(type);
        f->AttachCrossover(record);
        index = static_cast<int>(filters_.size());
        filters_.push_back(std::move(f));
    };
    if (highPass)
        addCrossover(highPass, FilterHighPass, highIndex_);
    if (lowPass)
        addCrossover(lowPass, FilterLowPass, lowIndex_);
}

void CKTVEQ::BuildDynamicBands(DynEqBand* firstRecord, std::recursive_mutex* lock)
{
    filters_.clear();
    sumValid_ = false;
    bandCount_ = 3;
    highIndex_ = lowIndex_ = 0;
    for (int i = 0; i < 3; ++i) {
        auto f = std::make_unique<CFilter>();
        f->SetImageLock(lock);
        f->SetNumber(i + 1);
        f->SetDynamicLimit(true);
        // The first five bytes of a DynEqBand are laid out as an EqBand.
        f->AttachBand(reinterpret_cast<EqBand*>(firstRecord + i));
        filters_.push_back(std::move(f));
    }
}

CFilter* CKTVEQ::GetHighPass() const
{
    CFilter* f = GetAt(highIndex_);
    assert(f && f->GetType() == FilterHighPass);
    return f && f->GetType() == FilterHighPass ? f : nullptr;
}

CFilter* CKTVEQ::GetLowPass() const
{
    CFilter* f = GetAt(lowIndex_);
    assert(f && f->GetType() == FilterLowPass);
    return f && f->GetType() == FilterLowPass ? f : nullptr;
}

CFilter* CKTVEQ::GetAt(int i) const
{
    if (i < 0 || i >= GetSize())
        return nullptr;
    return filters_[static_cast<std::size_t>(i)].get();
}

void CKTVEQ::SetPlotRect(const QRect& rect)
{
    w_ = rect.width();
    h_ = rect.height();
    for (int i = 0; i < kGridPoints; ++i)
        sum_[static_cast<std::size_t>(i)].setX(XOfFreq(FrequencyGrid[i], w_) + kPlotLeft);
    for (auto& f : filters_)
        f->SetPlotRect(rect);
    sumValid_ = false;
}

void CKTVEQ::ComputeSum()
{
    const std::size_t n = filters_.size();
    if (!sumValid_ || summed_.size() != n) {
        sumValid_ = false;
        summed_.assign(n, 0);
        keptPartials_ = 0;
    }
    std::size_t first = 0;
    if (sumValid_) {
        while (first < n && summed_[first] == filters_[first]->Revision())
            ++first;
        if (first == n)
            return;
    }
    // The running sums before the first changed filter still hold; the ones a drag passes
    // at every step are not kept, only the total.
    keptPartials_ = std::min(keptPartials_, first);
    if (partial_.size() < first)
        partial_.resize(first); // only as many as a band this far along needs
    for (std::size_t k = keptPartials_; k < first; ++k) {
        const DbArray& db = filters_[k]->Decibels();
        DbArray& out = partial_[k];
        if (k == 0) {
            for (int i = 0; i < kGridPoints; ++i)
                out[i] = 0.0 + db[i];
        } else {
            const DbArray& below = partial_[k - 1];
            for (int i = 0; i < kGridPoints; ++i)
                out[i] = below[i] + db[i];
        }
    }
    keptPartials_ = first;
    DbArray& sum = total_;
    if (first == 0)
        sum.fill(0.0);
    else
        sum = partial_[first - 1];
    for (std::size_t k = first; k < n; ++k) {
        const DbArray& db = filters_[k]->Decibels();
        for (int i = 0; i < kGridPoints; ++i)
            sum[i] += db[i];
        summed_[k] = filters_[k]->Revision();
    }
    for (int i = 0; i < kGridPoints; ++i)
        sum_[static_cast<std::size_t>(i)].setY(PinCoordinate(YOfDb(sum[i], h_)) + kPlotTop);
    sumValid_ = true;
    ++sumRevision_;
}

void CKTVEQ::Reload()
{
    for (auto& f : filters_) {
        if (f->IsCrossover())
            f->AttachCrossover(f->Crossover());
        else
            f->AttachBand(f->Band());
    }
}

} // namespace kelvo
