#pragma once
// The channels 'kelvoctl eq' writes, named as in the field registry, and their band and
// crossover records in an image (a linked pair written through its left side).
#include <QString>

#include <string>

#include "model/Records.h"

namespace kelvoctl {

struct Channel {
    std::string name;     // as asked
    int view = -1;        // 0..6 for the channel records
    int group = -1;       // outputs: 0..2, or -1 for the active scene (resolved later)
    int output = -1;      // outputs: 0..7
};

struct ChannelRecords {
    std::string name; // the channel written (the left side of a linked pair)
    std::string asked;
    kelvo::EqBand* bands = nullptr;
    int count = 0;
    kelvo::CrossoverFilter* hp = nullptr;
    kelvo::CrossoverFilter* lp = nullptr;
    // The right side of a linked pair, which a file carries as a copy.
    kelvo::EqBand* partnerBands = nullptr;
    kelvo::CrossoverFilter* partnerHp = nullptr;
    kelvo::CrossoverFilter* partnerLp = nullptr;
    int group = -1; // outputs: 0..2
    // The channel's levels a file's preamp can go to (null where it has none).
    kelvo::u8* micLevel = nullptr;        // 0.5 dB steps
    kelvo::u8* partnerMicLevel = nullptr;
    kelvo::MixPair* mix = nullptr;        // five percentages
    kelvo::MixPair* partnerMix = nullptr;
    bool music = false;                   // the music inputs' gains, in the system block
};

// Puts a preamp into the channel's level: false (nothing changed) where it has none.
// said: what was changed, for the report. sys: needed for the music inputs.
bool ApplyPreamp(const ChannelRecords& ch, kelvo::SystemBlock* sys, double preampDb, bool partnerToo, std::string& said);

// False when the text names no channel with bands.
bool ParseChannel(const QString& text, Channel& out);
// False with a reason when the image cannot say which group the active scene is.
bool Resolve(kelvo::ParamImage& img, const Channel& c, ChannelRecords& r, QString& error);

} // namespace kelvoctl
