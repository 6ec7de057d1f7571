#pragma once

class QCoreApplication;

namespace lilan {

// Qt's own texts (the buttons of message boxes, the file dialogs) in Chinese,
// like the rest of the program. False when Qt's translation files are not
// installed; the program then runs with Qt's English texts.
bool InstallQtTranslations(QCoreApplication& app);

} // namespace lilan
