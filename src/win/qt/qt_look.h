// The look and the language of the program's Qt windows: the face of every dialog, message
// box and colour chooser; the program's texts in the translation the user's locale asks for
// (else its own Japanese, with Qt's own Japanese for the texts of Qt's dialogs).
// Invariant: the layer's models keep the program's own texts; only what Qt shows is translated.
#pragma once

#include <QFont>
#include <QString>

#include <string>

namespace win::qt {

// Once the application exists: installs the translators the locale calls for. Again: nothing.
void LoadTranslations();

// A text of the program as the user reads it: its translation, or the text itself.
QString Translated(const std::string& text);

// The proportional Japanese face, at the size of the old system font.
QFont DialogFont();

// With FENNIMAW_X11_TEXTS set, each window of ours writes what it says to stderr as it is
// shown: a line "fennimaw-texts:", its title and its widgets' texts, tab-separated, and a
// line "fennimaw-face:", its title and the family of its face. For the desktop tests, which
// read what a user reads.
void StartTextReport();

}  // namespace win::qt
