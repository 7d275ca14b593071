#pragma once
// Language choice, the tab names and the console's message texts.
#include <QLocale>
#include <QString>

#include <optional>

#include "ui/pages/UiState.h"

class QWidget;

namespace kelvo {

constexpr int kTabCount = 10;

// 1 for Chinese as used in the People's Republic of China, 0 for any other locale.
int IsChineseLocale(const QLocale& locale);
// The value of --lang: "zh" 1, "en" 0, anything else nothing.
std::optional<int> ParseLanguage(const QString& value);

// Tab texts in tab order, by language.
QString TabName(const UiState& ui, int index);

namespace text {
inline constexpr const char* UnableToOpenZh = "不能打开设备!";
inline constexpr const char* UnableToOpenEn = "Unable to Open Device!";
// Shown as they are, whatever the language.
inline constexpr const char* FileReadError = "File read Error";
inline constexpr const char* FileWriteError = "MusicFile Write Error";
inline constexpr const char* ShortFileZh = "音乐文件读错误";
inline constexpr const char* ShortFileEn = "MusicFile read Error";
// A save onto a folder, FIFO or device node: refused before anything is written.
inline constexpr const char* NotRegularFileZh = "目标不是普通文件, 未写入任何内容";
inline constexpr const char* NotRegularFileEn = "The destination is not a regular file; nothing was written";
inline constexpr const char* WindowTitle = "Kelvo SV-1.04";
// The caption of every message box.
inline constexpr const char* BoxCaption = "Kelvo";
} // namespace text

// A modal box with an OK button and the console's caption; returns when it is closed.
void ShowMessageBox(QWidget* parent, const QString& message);

} // namespace kelvo
