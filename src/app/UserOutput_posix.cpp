#include "app/UserOutput.h"

#include <cstdio>

namespace kelvo {

void TellUser(const QString& text, bool error)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), error ? stderr : stdout);
    std::fflush(error ? stderr : stdout);
}

} // namespace kelvo
