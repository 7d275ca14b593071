#pragma once
// Qt's own texts (file dialogs, message-box buttons, the edit boxes' menu) in the
// console's language: its Chinese translation is installed while the console speaks
// Chinese and taken out again for English. Our own texts stay the literal pairs they are.
#include <QString>

#include <memory>

class QTranslator;

namespace kelvo {

class QtTranslation {
public:
    QtTranslation();
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // Installs or removes the translation. False only when Chinese was asked for and the
    // translation is not on this machine; Qt's texts then stay English.
    bool Follow(bool chinese);
    bool Installed() const { return installed_; }

    // Where Qt keeps its translations, and the file the console loads from there.
    static QString Folder();
    static QString FileName() { return QStringLiteral("qtbase_zh_CN"); }

private:
    std::unique_ptr<QTranslator> zh_;
    bool loaded_ = false;
    bool tried_ = false;
    bool installed_ = false;
};

} // namespace kelvo
