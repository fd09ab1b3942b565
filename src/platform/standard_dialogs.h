#pragma once
// Qt's standard dialogs (the folder chooser, message boxes) as a Japanese
// desktop user expects them: the desktop's own file chooser through the
// portal where one runs, else Qt's dialogs with Qt's own Japanese texts.
class QCoreApplication;
class QTranslator;

namespace platform {

// Before the application object exists: where the user chose no platform
// theme, a desktop portal with a file chooser runs and Qt's portal theme
// is installed, Qt is told to use it. True when it was.
bool preferPortalDialogs();

// Installs Qt's Japanese translation of its own dialogs, whatever the
// system's language (every other text of ours is Japanese too). The
// translator belongs to `app`; none where the translation is not installed.
QTranslator* installStandardTranslations(QCoreApplication& app);

}  // namespace platform
