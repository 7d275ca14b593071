#include "app/Texts.h"

#include <QMessageBox>

namespace kelvo {

namespace {
constexpr const char* kTabChinese[kTabCount] = {"音乐", "动态均衡", "话筒", "效果", "主输出",
                                                "中置", "超低音",   "后置", "环绕", "系统"};
constexpr const char* kTabEnglish[kTabCount] = {"Music",  "DEQ", "Mic",  "Effect",   "Main",
                                                "Center", "SUB", "Rear", "Surround", "System"};
} // namespace

int IsChineseLocale(const QLocale& locale)
{
    return locale.language() == QLocale::Chinese && locale.territory() == QLocale::China ? 1 : 0;
}

std::optional<int> ParseLanguage(const QString& value)
{
    if (value == QLatin1String("zh"))
        return 1;
    if (value == QLatin1String("en"))
        return 0;
    return std::nullopt;
}

QString TabName(const UiState& ui, int index)
{
    if (index < 0 || index >= kTabCount)
        return {};
    return ui.Text(kTabChinese[index], kTabEnglish[index]);
}

void ShowMessageBox(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(text::BoxCaption), message, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace kelvo
