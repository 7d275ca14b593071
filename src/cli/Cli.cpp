#include "cli/Cli.h"

#include <QLocale>

#include <cstdio>

#include "store/CliFiles.h"

namespace kelvoctl {

int Fail(int status, const QString& message)
{
    const QByteArray line = ("kelvoctl: " + Shown(message) + '\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    return status;
}

bool ChosenLanguage(const QCommandLineParser& parser, const QCommandLineOption& lang, int& isChinese)
{
    if (!parser.isSet(lang)) {
        const QLocale locale = QLocale::system();
        isChinese = locale.language() == QLocale::Chinese && locale.territory() == QLocale::China ? 1 : 0;
        return true;
    }
    const QString value = parser.value(lang);
    if (value != QLatin1String("zh") && value != QLatin1String("en"))
        return false;
    isChinese = value == QLatin1String("zh") ? 1 : 0;
    return true;
}

bool ParseCommandLine(QCommandLineParser& parser, const Command& command, const QStringList& args, int& status)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    QStringList argv{QStringLiteral("kelvoctl")};
    argv += args.mid(1);
    if (!parser.parse(argv)) {
        status = Fail(ExitUsage, QStringLiteral("%1: %2 (see 'kelvoctl %1 --help')").arg(command.name, parser.errorText()));
        return false;
    }
    if (parser.isSet(help)) {
        // Qt's usage line names the executable's path; ours names the command.
        QString text = parser.helpText();
        const qsizetype firstLineEnd = text.indexOf('\n');
        text = QStringLiteral("Usage: kelvoctl %1 %2").arg(command.name, command.synopsis) + text.mid(firstLineEnd);
        status = WriteOut(text.toStdString());
        return false;
    }
    return true;
}

bool ParseCode(const QString& text, int min, int max, int& code)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text)
        if (c < '0' || c > '9')
            return false;
    const int v = text.toInt();
    if (v < min || v > max)
        return false;
    code = v;
    return true;
}

int WriteOut(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Fail(ExitFile, QStringLiteral("cannot write to standard output"));
    return ExitOk;
}

std::string JsonString(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

bool FieldMatches(const std::string& name, const std::string& filter)
{
    if (!name.starts_with(filter))
        return false;
    return name.size() == filter.size() || name[filter.size()] == '.' || name[filter.size()] == '[';
}

} // namespace kelvoctl
