#pragma once
// The 34 band sets of the console, built once over one DeviceState's image and kept in
// step with it: the model layer tells them when records change underneath.
#include <QObject>
#include <QPointer>
#include <array>

#include "model/DeviceState.h"
#include "ui/eq/CKTVEQ.h"

namespace kelvo {

// Set numbers: the eight channel sets in curve-view order, the 24 output channels by
// group, then the two dynamic EQs.
constexpr int kFirstOutputSet = 8;
constexpr int kDynEqLSet = kFirstOutputSet + kOutputGroups * kOutputChannels; // 32
constexpr int kBandSetCount = kDynEqLSet + 2;                                 // 34

class EqBandSets final : public BandSetObserver {
public:
    // Builds and binds every set and registers itself as the state's observer.
    explicit EqBandSets(DeviceState& st);
    ~EqBandSets() override;
    EqBandSets(const EqBandSets&) = delete;
    EqBandSets& operator=(const EqBandSets&) = delete;

    DeviceState& State() const { return st_; }
    CKTVEQ& Set(int index) { return sets_[static_cast<std::size_t>(index)]; }

    // Set number of a curve view; views 8..15 need the output group 1..3. -1 when none.
    static int SetIndexForView(int view, int group);
    // The set a view shows now (output views by OutputMode, 0 meaning group 1); null for
    // an unknown view or an OutputMode above 3.
    CKTVEQ* ForView(int view);

    // Re-reads the sets of one view (all three output groups for 8..15) or, for kAll,
    // every set. Calls from another thread are carried over to the GUI thread.
    void ReloadBandSet(int view) override;

private:
    void ReloadNow(int view);

    DeviceState& st_;
    std::array<CKTVEQ, kBandSetCount> sets_;
    QObject context_; // lives on the GUI thread; queued reloads die with it
};

} // namespace kelvo
