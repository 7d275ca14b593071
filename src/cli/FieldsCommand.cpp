// kelvoctl fields: the names get and set take, with the codes each accepts and what those
// codes show as. Also what the shell completion offers.
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

int RunFields(const QStringList& args);

const Command kFields = {"fields", "[FIELD...] [--json] [--names] [--captions [--lang zh|en]]",
                         "the field names get and set take, with their codes, shown range, unit and the console's captions", RunFields};

const char* KindText(FieldKind k)
{
    switch (k) {
    case FieldKind::Number:
        return "number";
    case FieldKind::Text:
        return "text";
    case FieldKind::Secret:
        return "secret";
    case FieldKind::Raw:
        return "raw";
    }
    return "raw";
}

// Frequencies and gains carry their unit in the shown text; the column names it too.
std::string UnitOf(const FieldDef& f)
{
    if (f.display.rule == ShowRule::Frequency)
        return "Hz";
    if (f.display.rule == ShowRule::Gain)
        return "dB";
    return std::string(f.display.unit);
}

int RunFields(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "List the processor's fields by name: image fields bare, system fields System.*.\n"
        "Each line: name, kind, codes accepted (number fields), the shown values of the\n"
        "lowest and highest code, and the unit. FIELD limits the list to a field or a\n"
        "record of fields (for example MusicL.Eq[3]).\n"
        "With --captions each line is for people: name, the page and caption the console\n"
        "shows the field under (in --lang), the shown range (or the text's size), and the\n"
        "unit; --json then adds \"page\" and \"caption\" to each object."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON array of objects."));
    const QCommandLineOption names(QStringLiteral("names"), QStringLiteral("Print the names only, one a line."));
    const QCommandLineOption captions(QStringLiteral("captions"),
                                      QStringLiteral("Add the page and caption each field is shown under."));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("zh or en for --captions (default: the system's language)."),
                                  QStringLiteral("LANG"));
    p.addOption(json);
    p.addOption(names);
    p.addOption(captions);
    p.addOption(lang);
    p.addPositionalArgument(QStringLiteral("FIELD"), QStringLiteral("fields to list (all when none)"),
                            QStringLiteral("[FIELD...]"));
    int status = ExitOk;
    if (!ParseCommandLine(p, kFields, args, status))
        return status;
    int chinese = 0;
    if (!ChosenLanguage(p, lang, chinese))
        return Fail(ExitUsage, QStringLiteral("fields: --lang takes zh or en, not '%1'").arg(p.value(lang)));
    const bool words = p.isSet(captions);

    std::vector<const FieldDef*> all;
    for (const FieldRegistry* r : {&FieldRegistry::ForSystem(), &FieldRegistry::ForImage()})
        for (const FieldDef& f : r->Fields())
            all.push_back(&f);

    std::vector<std::string> filters;
    for (const QString& q : p.positionalArguments()) {
        const std::string filter = q.toStdString();
        bool found = false;
        for (const FieldDef* f : all)
            if ((found = FieldMatches(f->name, filter)))
                break;
        if (!found)
            return Fail(ExitValue, QStringLiteral("unknown field '%1'").arg(q));
        filters.push_back(filter);
    }

    const bool asJson = p.isSet(json);
    std::string out = asJson ? "[\n" : "";
    bool first = true;
    for (const FieldDef* f : all) {
        bool wanted = filters.empty();
        for (const std::string& filter : filters)
            wanted = wanted || FieldMatches(f->name, filter);
        if (!wanted)
            continue;
        const bool number = f->kind == FieldKind::Number;
        const std::string unit = UnitOf(*f);
        const std::string page = PlaceOf(f->name).page.In(chinese != 0);
        const std::string caption = LongCaption(*f).In(chinese != 0);
        const std::string shown = number ? FormatCode(*f, f->minCode) + ".." + FormatCode(*f, f->maxCode) : "";
        if (p.isSet(names)) {
            out += f->name + "\n";
        } else if (asJson) {
            out += first ? "  " : ",\n  ";
            out += "{\"field\":" + JsonString(f->name) + ",\"kind\":\"" + KindText(f->kind) +
                   "\",\"size\":" + std::to_string(f->size);
            if (number)
                out += ",\"min\":" + std::to_string(f->minCode) + ",\"max\":" + std::to_string(f->maxCode) +
                       ",\"minText\":" + JsonString(FormatCode(*f, f->minCode)) +
                       ",\"maxText\":" + JsonString(FormatCode(*f, f->maxCode)) + ",\"unit\":" + JsonString(unit);
            if (words)
                out += ",\"page\":" + JsonString(page) + ",\"caption\":" + JsonString(caption);
            out += "}";
        } else if (words) {
            out += f->name + "\t" + page + " / " + caption + "\t" +
                   (number ? shown : std::string(KindText(f->kind)) + ", " + std::to_string(f->size) + " bytes") + "\t" +
                   (number ? unit : "") + "\n";
        } else if (number) {
            out += f->name + "\t" + KindText(f->kind) + "\t" + std::to_string(f->minCode) + ".." +
                   std::to_string(f->maxCode) + "\t" + shown + "\t" + unit + "\n";
        } else {
            out += f->name + "\t" + KindText(f->kind) + "\t" + std::to_string(f->size) + " bytes\t\t\n";
        }
        first = false;
    }
    if (asJson)
        out += first ? "]\n" : "\n]\n";
    return WriteOut(out);
}

} // namespace

std::vector<Command> FieldCommands() { return {kFields}; }

} // namespace kelvoctl
