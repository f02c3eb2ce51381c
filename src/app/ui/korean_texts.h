#pragma once
// The toolkit's own texts (Yes/No/OK, the colour dialog, the edit menu, the print preview) in
// Korean, from the Qt translation Debian installs (qt6-translations-l10n).
class QCoreApplication;
class QTranslator;

namespace keld {

// Installs Qt's Korean translation into `app` and returns it (owned by `app`). nullptr when it is
// not installed: the station then runs with the toolkit's English texts.
QTranslator* install_korean_texts(QCoreApplication& app);

}  // namespace keld
