// The translators and the dialog face. Our translations are found beside the program: in
// share/fennimaw/translations when installed, in translations/ of the build tree; Qt's own
// where Qt keeps them.
#include "win/qt/qt_look.h"

#include "win/profile/language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#ifndef FENNIMAW_TRANSLATIONS_FROM_BIN
// Relative to the program's own directory, which LoadOurs joins it to; a build may define another
// path.
#define FENNIMAW_TRANSLATIONS_FROM_BIN "../share/fennimaw/translations"
#endif

namespace win::qt {

namespace {

constexpr const char* kContext = "Fennimaw";
constexpr const char* kFaceFamily = "IPAPGothic";
constexpr int kFacePixels = 16;

// The first directory that yields a file wins, the installed one before the build tree's.
// QTranslator::load adds .qm itself and, finding nothing, cuts the name back at '_' or '.', so
// "de_AT" can settle for "de".
bool LoadOurs(QTranslator& translator, const std::string& language) {
  QString name = QString("fennimaw_") + QString::fromStdString(language);
  QDir bin(QCoreApplication::applicationDirPath());
  for (const QString& dir : {bin.filePath(FENNIMAW_TRANSLATIONS_FROM_BIN), bin.filePath("translations")})
    if (translator.load(name, dir)) return true;
  return false;
}

void AddLine(QString& line, const QString& text) {
  if (text.isEmpty()) return;
  line += '\t';
  // Tabs separate the fields and a newline ends the report, so neither may survive inside a text:
  // "a\nb" goes out as "a b".
  line += QString(text).replace('\t', ' ').replace('\n', ' ');
}

void Report(const QWidget& window) {
  QString line = "fennimaw-texts: " + window.windowTitle();
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) AddLine(line, b->text());
    else if (auto* l = qobject_cast<const QLabel*>(w)) AddLine(line, l->text());
    else if (auto* e = qobject_cast<const QLineEdit*>(w)) AddLine(line, e->text());
    else if (auto* list = qobject_cast<const QListWidget*>(w))
      for (int i = 0; i < list->count(); ++i) AddLine(line, list->item(i)->text());
    else if (auto* combo = qobject_cast<const QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) AddLine(line, combo->itemText(i));
  }
  // And the face it shows them in, as the font system found it.
  line += "\nfennimaw-face: " + window.windowTitle() + '\t' + QFontInfo(window.font()).family();
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

class TextReport final : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    // Child widgets get a Show event too; their texts are already in their window's line, as
    // findChildren searches the whole tree.
    if (!widget || !widget->isWindow()) return false;
    Qt::WindowType type = widget->windowType();
    if (type != Qt::Popup && type != Qt::ToolTip) Report(*widget);
    // False lets the event go on to its widget; true would swallow it.
    return false;
  }
};

}  // namespace

void LoadTranslations() {
  static bool loaded = false;
  if (loaded) return;
  // Set before anything is tried, so a failed load is not repeated.
  loaded = true;
  std::string language = TranslationLanguage(ProgramTranslations());
  if (!language.empty()) {
    // Static because installTranslator keeps only the pointer: the translator must outlive this
    // call.
    static QTranslator ours;
    if (LoadOurs(ours, language)) {
      QCoreApplication::installTranslator(&ours);
      return;  // Qt's own texts are English already
    }
    std::fprintf(stderr, "fennimaw: no texts in '%s' installed (fennimaw_%s.qm); showing the Japanese ones\n",
                 language.c_str(), language.c_str());
  }
  // Our texts are Japanese: so are those of Qt's own dialogs, the colour chooser's.
  static QTranslator qt;
  if (qt.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt);
}

QString Translated(const std::string& text) {
  // Without a matching entry under this context, translate returns the source text, read as UTF-8.
  return QCoreApplication::translate(kContext, text.c_str());
}

QFont DialogFont() {
  QFont f(kFaceFamily);
  // Pixels, not points, so the size does not vary with the screen's resolution setting.
  f.setPixelSize(kFacePixels);
  // Guides Qt's choice of a substitute where the family is not installed.
  f.setStyleHint(QFont::SansSerif);
  return f;
}

void StartTextReport() {
  static bool started = false;
  if (started || !std::getenv("FENNIMAW_X11_TEXTS")) return;
  started = true;
  // On the application object the filter sees the events of every widget. It has no parent and is
  // never deleted, so it lasts until the process ends.
  qApp->installEventFilter(new TextReport);
}

}  // namespace win::qt
