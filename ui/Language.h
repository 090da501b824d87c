#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QApplication;
class QTranslator;

namespace kobix::ui {

/// The languages the window speaks. Korean is the language its texts are written in; English is a
/// translation of them.
enum class TLanguage { lgKorean, lgEnglish };

/// The language a choice names: "ko" Korean, "en" English, "auto" Korean where ALocale is Korean
/// and English elsewhere. Nothing for any other text.
std::optional<TLanguage> LanguageOfChoice(const QString& AChoice, const QLocale& ALocale);

/// The language the window speaks for the stored setting ("ko", "en" or "auto"; anything else,
/// an empty text included, is Korean) and the choice given on the command line, which wins when
/// given.
TLanguage WindowLanguage(const std::string& ASetting, const std::optional<QString>& AOption,
                         const QLocale& ALocale = QLocale::system());

/// The value of --lang among the program's arguments (AArguments without the program's name):
/// "--lang CHOICE" or "--lang=CHOICE", the last one counting. Other arguments are left alone.
struct TLanguageOption {
  std::optional<QString> Choice;  // nothing when --lang was not given
  QString Error;                  // set when --lang has no value or one that names no language
};
TLanguageOption ParseLanguageOption(const QStringList& AArguments);

/// Installs the translations the window needs to speak ALanguage: for Korean Qt's own Korean
/// texts (the buttons of message boxes, the folder chooser), the window's own being Korean
/// already; for English the window's English translation, Qt's own texts being English already.
/// Returns the translator installed, owned by AApplication (freeing it uninstalls it), or null when
/// the translation could not be loaded (the texts then stay as they are written).
QTranslator* InstallTranslations(QApplication& AApplication, TLanguage ALanguage);

}  // namespace kobix::ui
