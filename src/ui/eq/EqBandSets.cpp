#include "ui/eq/EqBandSets.h"

#include <QCoreApplication>
#include <QThread>

#include "dsp/ChannelCurve.h"

namespace kelvo {

EqBandSets::EqBandSets(DeviceState& st) : st_(st)
{
    std::lock_guard guard(st.ImageLock);
    ParamImage& img = st.Image;
    std::recursive_mutex* lock = &st.ImageLock;
    sets_[0].BuildBands(15, img.MusicL.Eq, &img.MusicL.Hpf, &img.MusicL.Lpf, lock);
    sets_[1].BuildBands(15, img.MusicR.Eq, &img.MusicR.Hpf, &img.MusicR.Lpf, lock);
    sets_[2].BuildBands(20, img.Mic1.Eq, &img.Mic1.Hpf, &img.Mic1.Lpf, lock);
    sets_[3].BuildBands(20, img.Mic2.Eq, &img.Mic2.Hpf, &img.Mic2.Lpf, lock);
    sets_[4].BuildBands(7, img.EchoA.Eq, &img.EchoA.Hpf, &img.EchoA.Lpf, lock);
    sets_[5].BuildBands(7, img.EchoB.Eq, &img.EchoB.Hpf, &img.EchoB.Lpf, lock);
    sets_[6].BuildBands(7, img.Reverb.Eq, &img.Reverb.Hpf, &img.Reverb.Lpf, lock);
    sets_[7].BuildBands(7, img.ReverbB.Eq, &img.ReverbB.Hpf, &img.ReverbB.Lpf, lock);
    for (int g = 0; g < kOutputGroups; ++g) {
        for (int k = 0; k < kOutputChannels; ++k) {
            OutputChannel& ch = img.Outputs[g][k];
            sets_[static_cast<std::size_t>(kFirstOutputSet + g * kOutputChannels + k)].BuildBands(
                10, ch.Eq, &ch.Hpf, &ch.Lpf, lock);
        }
    }
    sets_[kDynEqLSet].BuildDynamicBands(img.MusicL.DynEq, lock);
    sets_[kDynEqLSet + 1].BuildDynamicBands(img.MusicR.DynEq, lock);
    st.BandSets = this;
}

EqBandSets::~EqBandSets()
{
    std::lock_guard guard(st_.ImageLock);
    if (st_.BandSets == this)
        st_.BandSets = nullptr;
}

int EqBandSets::SetIndexForView(int view, int group)
{
    if (view >= 0 && view < kFirstOutputView)
        return view;
    if (view == kMusicLDynEqView || view == kMusicLDynEqView + 1)
        return kDynEqLSet + (view - kMusicLDynEqView);
    if (view >= kFirstOutputView && view < kFirstOutputView + kOutputChannels && group >= 1 && group <= kOutputGroups)
        return kFirstOutputSet + (group - 1) * kOutputChannels + (view - kFirstOutputView);
    return -1;
}

CKTVEQ* EqBandSets::ForView(int view)
{
    int group;
    {
        std::lock_guard guard(st_.ImageLock);
        group = OutputGroupForViews(st_.Image);
    }
    const int index = SetIndexForView(view, group);
    return index < 0 ? nullptr : &Set(index);
}

void EqBandSets::ReloadBandSet(int view)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != context_.thread()) {
        QMetaObject::invokeMethod(&context_, [this, view] { ReloadNow(view); }, Qt::QueuedConnection);
        return;
    }
    ReloadNow(view);
}

void EqBandSets::ReloadNow(int view)
{
    std::lock_guard guard(st_.ImageLock);
    if (view == kAll) {
        for (CKTVEQ& s : sets_)
            s.Reload();
        return;
    }
    if (view >= kFirstOutputView && view < kFirstOutputView + kOutputChannels) {
        for (int g = 1; g <= kOutputGroups; ++g)
            Set(SetIndexForView(view, g)).Reload();
        return;
    }
    const int index = SetIndexForView(view, 1);
    if (index >= 0)
        Set(index).Reload();
}

} // namespace kelvo
