#pragma once
// The codes the console's controls offer, in one place: the pages and the header set their
// sliders, lists and edits from these, and the field registry gives them to the tools, so
// `kelvoctl set` accepts exactly what a control can produce.
#include "model/Codecs.h"

namespace kelvo {

struct CodeRange {
    int min = 0;
    int max = 0;
    int step = 1; // a slider whose position is stored times a factor offers multiples of it
    // Slider positions, for a control that stores position x step.
    constexpr int Positions() const { return max / step; }
};

namespace limit {

// Header volumes (the code in bits 0..6; bit 7 is the mute flag) and the maximum-volume
// sliders of the system page that bound them.
inline constexpr CodeRange MusicVolume{0, 84};
inline constexpr CodeRange MicVolume{0, 84};
inline constexpr CodeRange EffectVolume{0, 70};
inline constexpr int kMuteBit = 0x80;

inline constexpr CodeRange InputGain{0, 40};
inline constexpr CodeRange MusicKey{0, 14};
inline constexpr CodeRange MicLevel{0, 40};

inline constexpr CodeRange Frequency{0, kFreqCodeMax};
inline constexpr CodeRange Q{0, kQCodeMax};
inline constexpr CodeRange Gain{0, 180};      // -24 .. +12 dB
inline constexpr CodeRange DynEqGain{60, 180}; // the dynamic bands go no lower than -12 dB

inline constexpr CodeRange GateThreshold{0, 60};
inline constexpr CodeRange CompThreshold{0, 34};
inline constexpr CodeRange DynEqThreshold{0, 60};
inline constexpr CodeRange Attack{0, 19};
inline constexpr CodeRange Release{0, 7};
inline constexpr CodeRange Ratio{0, 40};
inline constexpr CodeRange ExciterDigit{0, 9};

inline constexpr CodeRange EffectLevel{0, 100}; // wet and dry, percent
inline constexpr CodeRange EchoPreDelay{0, 1500, 10};
inline constexpr CodeRange EchoDelay{0, 5000, 20};
inline constexpr CodeRange EchoRepeat{0, 90};
inline constexpr CodeRange EchoRightPreDelay{0, 50};
inline constexpr CodeRange EchoRightDelay{0, 100};
inline constexpr CodeRange ReverbPreDelay{0, 2000, 20};
inline constexpr CodeRange ReverbTime{0, 50000, 500};

inline constexpr CodeRange MixLevel{0, 200}; // percent
inline constexpr CodeRange OutputDelay{0, 1500}; // tenths of a millisecond

} // namespace limit

} // namespace kelvo
