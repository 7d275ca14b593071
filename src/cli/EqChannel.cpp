/*
 * Turns a channel name into pointers to that channel's records inside a parameter image, and puts
 * a preamp into the channel's own level. ParseChannel reads the name without an image; Resolve
 * then needs the image to find the active output group and to move the right side of a linked pair
 * to its left. The ChannelRecords it fills points straight into the image, so the image must
 * outlive it, and ApplyPreamp writes through those pointers although it takes the records as
 * const.
 */
#include "cli/EqChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dsp/ChannelCurve.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

// Reads one or two digits in brackets at pos, so "[7]" and "[07]" both give 7 and the value cannot
// overflow. pos and out change only on success.
bool ParseIndex(const std::string& s, std::size_t& pos, int max, int& out)
{
    if (pos >= s.size() || s[pos] != '[')
        return false;
    const std::size_t close = s.find(']', pos);
    if (close == std::string::npos || close == pos + 1 || close > pos + 3)
        return false;
    int v = 0;
    for (std::size_t i = pos + 1; i < close; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (v > max)
        return false;
    out = v;
    pos = close + 1;
    return true;
}

template <typename Ch>
void Bind(ChannelRecords& r, Ch& ch)
{
    r.bands = ch.Eq;
    r.count = static_cast<int>(std::size(ch.Eq));
    r.hp = &ch.Hpf;
    r.lp = &ch.Lpf;
}

template <typename Ch>
void BindPartner(ChannelRecords& r, Ch& ch)
{
    r.partnerBands = ch.Eq;
    r.partnerHp = &ch.Hpf;
    r.partnerLp = &ch.Lpf;
}

} // namespace

bool ParseChannel(const QString& text, Channel& out)
{
    const std::string s = text.toStdString();
    out = Channel{};
    out.name = s;
    static const char* kViews[] = {"MusicL", "MusicR", "Mic1", "Mic2", "EchoA", "EchoB", "Reverb"};
    for (int v = 0; v < 7; ++v)
        if (s == kViews[v]) {
            out.view = v;
            return true;
        }
    if (s == "ReverbA") {
        out.view = 6;
        return true;
    }
    if (!s.starts_with("Outputs"))
        return false;
    std::size_t pos = 7;
    int first = 0, second = 0;
    if (!ParseIndex(s, pos, 7, first))
        return false;
    // One index alone means the active scene: "Outputs[3]" leaves group at -1 for Resolve to fill,
    // while "Outputs[1][3]" sets both.
    if (pos == s.size()) {
        out.output = first;
        return true;
    }
    // first was read with a limit of 7 because it could have been a channel; now that a second
    // index must follow, it is held to the groups 0..2.
    if (first > 2 || !ParseIndex(s, pos, 7, second) || pos != s.size())
        return false;
    out.group = first;
    out.output = second;
    return true;
}



bool Resolve(ParamImage& img, const Channel& c, ChannelRecords& r, QString& error)
{
    r = ChannelRecords{};
    r.asked = c.name;
    static const char* kViews[] = {"MusicL", "MusicR", "Mic1", "Mic2", "EchoA", "EchoB", "Reverb"};
    if (c.view >= 0) {
        int view = c.view;
        // A linked right side is stepped down to its left: view 1 becomes 0, view 3 becomes 2. The
        // tests below use the stepped value, so asking for either side also binds the partner.
        if ((view == 1 && img.MusicSync) || (view == 3 && img.MicSync))
            --view;
        r.name = kViews[view];
        switch (view) {
        case 0: Bind(r, img.MusicL); break;
        case 1: Bind(r, img.MusicR); break;
        case 2: Bind(r, img.Mic1); break;
        case 3: Bind(r, img.Mic2); break;
        case 4: Bind(r, img.EchoA); break;
        case 5: Bind(r, img.EchoB); break;
        default: Bind(r, img.Reverb); break;
        }
        if (view == 0 && img.MusicSync)
            BindPartner(r, img.MusicR);
        if (view == 2 && img.MicSync) {
            BindPartner(r, img.Mic2);
            r.partnerMicLevel = &img.Mic2.Level;
        }
        if (view == 2 || view == 3)
            r.micLevel = view == 2 ? &img.Mic1.Level : &img.Mic2.Level;
        r.music = view <= 1;
        return true;
    }
    int group = c.group;
    if (group < 0) {
        // OutputGroupForViews counts from 1, so taking one off gives the array index; a result of
        // 0 turns negative and ends in the error.
        group = OutputGroupForViews(img) - 1;
        if (group < 0) {
            error = QStringLiteral("the output mode %1 names no scene; give the group as Outputs[g][c]").arg(img.OutputMode);
            return false;
        }
    }
    int output = c.output;
    const bool right = output == OutMainR || output == OutRearR || output == OutSurroundR;
    const int syncIndex = output <= OutMainR ? 0 : output <= OutRearR ? 2 : 3;
    // Outputs between OutMainR and OutRearL belong to no pair. They get sync index 2 above, but
    // pair is false, so OutputSync is not read for them.
    const bool pair = output == OutMainL || output == OutMainR || (output >= OutRearL);
    const bool linked = pair && img.OutputSync[syncIndex];
    if (right && linked)
        --output;
    r.group = group;
    r.name = "Outputs[" + std::to_string(group) + "][" + std::to_string(output) + "]";
    Bind(r, img.Outputs[group][output]);
    r.mix = img.Outputs[group][output].Mix;
    if (linked) {
        BindPartner(r, img.Outputs[group][output + 1]);
        r.partnerMix = img.Outputs[group][output + 1].Mix;
    }
    return true;
}

namespace {

// A level in 0.5 dB steps moved by db, within 0..40.
std::string StepLevel(u8& code, double db, const char* what)
{
    const int before = code;
    // Code 30 is 5.0 dB; a move of +8 dB asks for 46, is held at 40 and prints "5.0 -> 10.0 dB (at
    // its limit)".
    const int after = std::clamp(before + static_cast<int>(std::lround(db / 0.5)), 0, 40);
    code = static_cast<u8>(after);
    char buf[120];
    std::snprintf(buf, sizeof buf, "%s %.1f -> %.1f dB%s", what, before * 0.5 - 10.0, after * 0.5 - 10.0,
                  after != before + static_cast<int>(std::lround(db / 0.5)) ? " (at its limit)" : "");
    return buf;
}

} // namespace

bool ApplyPreamp(const ChannelRecords& ch, SystemBlock* sys, double preampDb, bool partnerToo, std::string& said)
{
    said.clear();
    if (ch.micLevel) {
        said = StepLevel(*ch.micLevel, preampDb, "microphone level");
        if (partnerToo && ch.partnerMicLevel)
            StepLevel(*ch.partnerMicLevel, preampDb, "microphone level");
        return true;
    }
    if (ch.mix) {
        // A preamp of -6 dB gives a factor of 0.501, so a level of 100 becomes 50; +6 dB on 150
        // gives 299 and is held at 200.
        const double factor = std::pow(10.0, preampDb / 20.0);
        auto scale = [&](MixPair* mix) {
            std::string s;
            for (int i = 0; i < 5; ++i) {
                const int before = mix[i].Level;
                const int after = std::clamp(static_cast<int>(std::lround(before * factor)), 0, 200);
                mix[i].Level = static_cast<u8>(after);
                s += (i ? ", " : "") + std::to_string(before) + " -> " + std::to_string(after) + "%";
            }
            return s;
        };
        said = "mix levels " + scale(ch.mix);
        if (partnerToo && ch.partnerMix)
            scale(ch.partnerMix);
        return true;
    }
    // Without a system block the music inputs cannot be reached, and the call ends in false with
    // nothing changed.
    if (ch.music && sys) {
        static const char* kInputs[] = {"VOD", "BGM", "COAX", "OPTI"};
        for (int i = 0; i < 4; ++i)
            said += (i ? "; " : "") + StepLevel(sys->InputGain[i], preampDb, (std::string(kInputs[i]) + " input gain").c_str());
        return true;
    }
    return false;
}

} // namespace kelvoctl
