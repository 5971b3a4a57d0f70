#pragma once
// Qt's own texts (standard buttons, file and folder choosers, edit menus) in Japanese, for
// both programs: the user interface is Japanese whatever the desktop's language.

namespace platform {

// Installs Qt's Japanese translation into the running application once; later calls do
// nothing. false when the translation is not installed on this system (the texts then stay
// Qt's English ones). UI thread, after the application object exists.
bool LoadQtTranslation();

}  // namespace platform
