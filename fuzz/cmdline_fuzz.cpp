// The console's command line: whatever the arguments, the parse ends with a reason or with
// at most one link named and a language of zh or en.
//
// Input: the arguments, separated by zero bytes, after the program's name.
#include <QString>
#include <QStringList>

#include <cstdint>

#include "FuzzCheck.h"
#include "app/KelvoApp.h"

using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 2048)
        return 0;
    QStringList args{QStringLiteral("kelvo")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& a : bytes.split('\0'))
        args << QString::fromUtf8(a);
    kelvo::CommandLine cl;
    QString error;
    if (!kelvo::ParseCommandLine(args, cl, error)) {
        Check(!error.isEmpty(), "a refused command line says why");
        return 0;
    }
    const int links = (cl.demo ? 1 : 0) + (cl.port.isEmpty() ? 0 : 1) + (cl.usb.isEmpty() ? 0 : 1);
    Check(links <= 1, "at most one link");
    Check(!cl.isChinese || *cl.isChinese == 0 || *cl.isChinese == 1, "a language of zh or en");
    return 0;
}
