/*
 * Loads Qt's Japanese catalogue and installs it in the application, remembering only success, so a
 * call after a failure tries again.
 */
#include "platform/ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool LoadQtTranslation() {
    static bool loaded = false;
    if (loaded) return true;
    // The application is the parent because installTranslator does not take ownership.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Japanese), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    loaded = QCoreApplication::installTranslator(translator);
    return loaded;
}

}  // namespace platform
