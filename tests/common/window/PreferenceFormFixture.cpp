/*
 * Fills FPreference with known values and two real folders in the temporary tree, and counts each
 * address lookup the monitor makes. It then opens the dialog over those settings and reads the
 * folder table back as text.
 */
#include "PreferenceFormFixture.h"

namespace kobix::ui {

PreferenceFormFixture::PreferenceFormFixture() {
  FTree.MakeFolder("Music");
  FTree.MakeFolder("Video");
  FPreference.FGreetingMessage = "Hello there";
  FPreference.FAllowAnonymous = false;
  FPreference.FReadOnly = false;
  FPreference.FUsername = "me";
  FPreference.FPassword = "secret";
  FPreference.FPort = 2121;
  FPreference.FMaxUsers = 4;
  FPreference.FDirList = {{"Music", Dir("Music").toStdString()}, {"Video", Dir("Video").toStdString()}};
  FPreference.FShowHiddenFiles = true;
  FPreference.FShowSystemFiles = false;
  FPreference.FIPAddress = "10.1.2.3";
  // Each lookup adds one to FChecks and returns whatever FAddresses holds at that moment, so a
  // test can change the addresses between checks.
  FIPMon.SetAddressSource([this] {
    ++FChecks;
    return FAddresses;
  });
}

TPreferenceForm& PreferenceFormFixture::Open() {
  // Each call replaces and destroys the previous dialog, so controls taken from an earlier Open
  // belong to a form that is gone.
  FForm = std::make_unique<TPreferenceForm>(nullptr, FPreference, FIPMon, FHost);
  return *FForm;
}

QStringList PreferenceFormFixture::Rows() const {
  auto* list = Get<QTableWidget>("DirectoryListView");
  QStringList rows;
  for (int row = 0; row < list->rowCount(); ++row)
    rows.append(list->item(row, 0)->text() + u'|' + list->item(row, 1)->text());
  return rows;
}

}  // namespace kobix::ui
