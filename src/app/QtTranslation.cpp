#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvo {

QtTranslation::QtTranslation() : zh_(std::make_unique<QTranslator>()) {}

QtTranslation::~QtTranslation()
{
    if (installed_)
        QCoreApplication::removeTranslator(zh_.get());
}

QString QtTranslation::Folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool QtTranslation::Follow(bool chinese)
{
    if (!chinese) {
        if (installed_)
            QCoreApplication::removeTranslator(zh_.get());
        installed_ = false;
        return true;
    }
    if (installed_)
        return true;
    // Loaded once, on the first switch to Chinese; a machine without it is told once.
    if (!tried_) {
        tried_ = true;
        loaded_ = zh_->load(FileName(), Folder());
        if (!loaded_)
            qWarning("Qt's Chinese texts (%s in %s) are not installed; dialogs stay English",
                     qPrintable(FileName()), qPrintable(Folder()));
    }
    if (loaded_)
        installed_ = QCoreApplication::installTranslator(zh_.get());
    return installed_;
}

} // namespace kelvo
