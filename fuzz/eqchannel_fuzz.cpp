// Channel names of 'kelvoctl eq': whatever the text, a name that parses resolves in an
// image to band and crossover records that lie inside that image.
#include <QString>

#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "cli/EqChannel.h"
#include "model/Records.h"

using namespace kelvo;
using kelvo::fuzz::Check;

namespace {

template <typename T>
bool Inside(const ParamImage& img, const T* p, int count)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&img);
    const auto* q = reinterpret_cast<const std::uint8_t*>(p);
    return p == nullptr || (q >= begin && q + sizeof(T) * static_cast<std::size_t>(count) <= begin + sizeof img);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 256)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    kelvoctl::Channel c;
    if (!kelvoctl::ParseChannel(text, c))
        return 0;
    auto img = std::make_unique<ParamImage>();
    // The first byte stands for whatever the image says about its scenes and links.
    reinterpret_cast<std::uint8_t*>(img.get())[data[0] % sizeof(ParamImage)] = data[0];
    kelvoctl::ChannelRecords r;
    QString error;
    if (!kelvoctl::Resolve(*img, c, r, error))
        return 0;
    Check(r.bands != nullptr && r.count > 0, "a channel with bands");
    Check(Inside(*img, r.bands, r.count) && Inside(*img, r.hp, 1) && Inside(*img, r.lp, 1), "its records are in the image");
    Check(Inside(*img, r.partnerBands, r.count) && Inside(*img, r.partnerHp, 1) && Inside(*img, r.partnerLp, 1),
          "and so are its partner's");
    return 0;
}
