#pragma once

#include "settings/PreferenceUnit.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace kobix::ui {

/// What a first start tells the user: the account and the password it made for it.
QString FirstStartNoticeText(const settings::TPreference& APreference);

/// Shows that notice over AParent without holding anything up (the window and its server go on
/// meanwhile); the box goes when the user closes it. The text can be selected, to copy the password.
QMessageBox* ShowFirstStartNotice(QWidget* AParent, const settings::TPreference& APreference);

}  // namespace kobix::ui
