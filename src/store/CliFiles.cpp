#include "store/CliFiles.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "model/FileDestination.h"

namespace kelvoctl {

namespace fs = std::filesystem;
using kelvo::Destination;
using kelvo::DestinationKind;

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + byte, for bytes 0x80..0xFF

bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

#ifdef Q_OS_UNIX
// Length of a well-formed UTF-8 sequence at p (at most n bytes), 0 when there is none.
int Utf8Length(const unsigned char* p, std::size_t n, char32_t& cp)
{
    const unsigned char b = p[0];
    int len = 0;
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(len) > n)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
#endif

} // namespace

QString ArgFromNative(const char* arg)
{
#ifdef Q_OS_UNIX
    const auto* p = reinterpret_cast<const unsigned char*>(arg);
    const std::size_t n = std::strlen(arg);
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n;) {
        char32_t cp = 0;
        const int len = Utf8Length(p + i, n - i, cp);
        if (len == 0) {
            out += QChar(static_cast<char16_t>(kEscapeBase + p[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
#else
    return QString::fromLocal8Bit(arg);
#endif
}

QByteArray NativeName(const QString& name)
{
#ifdef Q_OS_UNIX
    QByteArray out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, name.at(i + 1).unicode()));
            ++i;
        } else if (IsEscape(c)) {
            out += static_cast<char>(c - kEscapeBase);
        } else if (QChar::isSurrogate(c)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
#else
    return QFile::encodeName(name);
#endif
}

fs::path NativePath(const QString& name)
{
#ifdef Q_OS_UNIX
    return fs::path(NativeName(name).toStdString());
#else
    return fs::path(name.toStdWString());
#endif
}

QString Shown(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool paired = QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode());
        if (IsEscape(c) && !paired)
            out += QStringLiteral("\\x") + QString::number(c - kEscapeBase, 16).toUpper();
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) // keeps a message on its one line, the terminal as it was
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += text.at(i);
    }
    return out;
}

bool OpenRead(QFile& file, const QString& name, QString& error)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(NativeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool OpenWrite(QFile& file, const QString& name, QString& error)
{
    if (!CheckDestination(name, error))
        return false;
#ifdef Q_OS_UNIX
    std::string why;
    const int fd = kelvo::OpenStreamed(NativePath(name), kelvo::FileUse::Private, why);
    if (fd < 0) {
        error = QString::fromLocal8Bit(why);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool CheckDestination(const QString& name, QString& error)
{
    std::string why;
    if (kelvo::CheckDestination(NativePath(name), why))
        return true;
    error = QString::fromLocal8Bit(why);
    return false;
}

bool CanSave(const QString& name, QString& error)
{
    std::string why;
    if (kelvo::CanSave(NativePath(name), why))
        return true;
    error = QString::fromLocal8Bit(why);
    return false;
}

bool SaveWhole(const QString& name, const std::vector<std::uint8_t>& bytes, QString& error, kelvo::FileUse use)
{
    std::string why;
    if (kelvo::SaveWhole(NativePath(name), bytes.data(), bytes.size(), use, why))
        return true;
    error = QString::fromLocal8Bit(why);
    return false;
}

} // namespace kelvoctl
