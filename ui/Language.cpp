/*
 * Maps a choice text to a language, resolves the window's language from the command-line choice
 * and the stored setting, parses --lang from the arguments and installs the matching translator. A
 * command-line choice that names no language falls back to the setting, and an unknown setting
 * falls back to Korean.
 */
#include "ui/Language.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kobix::ui {

namespace {

// The window's English translation, built from translations/kobix_en.ts into the program.
const QString EnglishTranslation = QStringLiteral(":/i18n/kobix_en.qm");
const QString LanguageOptionName = QStringLiteral("--lang");

// Parented to the application, so the translator lives as long as it does; a failed load or
// install deletes it and returns null.
QTranslator* InstallTranslator(QApplication& AApplication, const QString& AFile, const QString& AFolder = {}) {
  auto* translator = new QTranslator(&AApplication);
  if (translator->load(AFile, AFolder) && QCoreApplication::installTranslator(translator)) return translator;
  delete translator;
  return nullptr;
}

}  // namespace

std::optional<TLanguage> LanguageOfChoice(const QString& AChoice, const QLocale& ALocale) {
  if (AChoice == u"ko") return TLanguage::lgKorean;
  if (AChoice == u"en") return TLanguage::lgEnglish;
  if (AChoice == u"auto") return ALocale.language() == QLocale::Korean ? TLanguage::lgKorean : TLanguage::lgEnglish;
  return std::nullopt;
}

TLanguage WindowLanguage(const std::string& ASetting, const std::optional<QString>& AOption, const QLocale& ALocale) {
  if (AOption)
    if (const auto language = LanguageOfChoice(*AOption, ALocale)) return *language;
  // Setting "fr" with no option gives Korean; setting "auto" on an English locale gives English.
  return LanguageOfChoice(QString::fromStdString(ASetting), ALocale).value_or(TLanguage::lgKorean);
}

TLanguageOption ParseLanguageOption(const QStringList& AArguments) {
  TLanguageOption option;
  for (qsizetype i = 0; i < AArguments.size(); ++i) {
    const QString& argument = AArguments[i];
    QString choice;
    if (argument == LanguageOptionName) {
      if (i + 1 >= AArguments.size()) {
        option.Error = QStringLiteral("--lang needs a value: ko, en or auto");
        return option;
      }
      choice = AArguments[++i];
    } else if (argument.startsWith(LanguageOptionName + u'=')) {
      // "--lang=en" takes everything after the equals sign; "--lang=" gives an empty choice, which
      // the check below rejects.
      choice = argument.mid(LanguageOptionName.size() + 1);
    } else {
      continue;
    }
    // Checked against the C locale only to validate the spelling; the result is discarded, so
    // "auto" is resolved later.
    if (!LanguageOfChoice(choice, QLocale::c())) {
      option.Error = QStringLiteral("--lang takes ko, en or auto, not \"%1\"").arg(choice);
      return option;
    }
    // Each valid occurrence overwrites the one before, so the last counts; an invalid one stops
    // the scan at once with its error.
    option.Choice = choice;
  }
  return option;
}

QTranslator* InstallTranslations(QApplication& AApplication, TLanguage ALanguage) {
  if (ALanguage == TLanguage::lgEnglish) return InstallTranslator(AApplication, EnglishTranslation);
  // Without Qt's translation package the standard texts stay English; nothing else changes.
  return InstallTranslator(AApplication, QStringLiteral("qtbase_ko"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace kobix::ui
