/*
 * Loads the Korean qtbase catalogue and installs it; when either step fails the translator is
 * deleted, so no half-installed object stays with the application.
 */
#include "app/ui/korean_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace keld {

QTranslator* install_korean_texts(QCoreApplication& app) {
  auto* t = new QTranslator(&app);
  if (!t->load(QLocale(QLocale::Korean, QLocale::SouthKorea), "qtbase", "_",
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(t)) {
    delete t;
    return nullptr;
  }
  return t;
}

}  // namespace keld
