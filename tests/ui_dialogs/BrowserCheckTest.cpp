// Whether the desktop knows a browser for an address: asked of the handler registry (xdg-mime)
// where it is there, else left to Qt. The registry here is a stand-in script on a PATH of the
// test's own, which also decides which browsers can be found.

#include "ui/BrowserCheck.h"

#include "common/ScopedVariable.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <sys/stat.h>

#include <optional>
#include <string>

namespace kobix::ui {
namespace {

const QUrl Page(QStringLiteral("https://www.brantix.com/kobix/help/"));

struct TBrowserCase {
  const char* Name;
  std::optional<std::string> Registry;  // what xdg-mime prints; none: there is no xdg-mime
  const char* Browser;                  // the BROWSER variable ("" for unset)
  bool WithBrowserOnPath;               // x-www-browser is on the PATH
  bool Known;
};

TEST(BrowserCheckTest, TheRegistryOrABrowserOnThePathDecides) {
  const TBrowserCase cases[] = {
      {"the registry names a handler", "firefox-esr.desktop\n", "", false, true},
      {"the registry names none and nothing else is there", "", "", false, false},
      {"the registry names none but BROWSER is set", "", "w3m", false, true},
      {"the registry names none but x-www-browser is there", "", "", true, true},
      {"no registry: Qt's own search decides", std::nullopt, "", false, true},
  };
  for (const TBrowserCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    kobix::test::TTempTree tree;
    tree.MakeFolder("bin");
    const auto executable = [&](const std::string& AName, const std::string& AScript) {
      tree.WriteFile("bin/" + AName, "#!/bin/sh\n" + AScript);
      chmod(tree.Path("bin/" + AName).c_str(), 0755);
    };
    if (entry.Registry)
      executable("xdg-mime",
                 "[ \"$1 $2 $3\" = \"query default x-scheme-handler/https\" ] && printf '" + *entry.Registry + "'\n");
    if (entry.WithBrowserOnPath) executable("x-www-browser", "exit 0\n");
    const kobix::test::TScopedVariable path("PATH", tree.Path("bin"));
    const kobix::test::TScopedVariable browser("BROWSER", entry.Browser);
    EXPECT_EQ(BrowserKnownFor(Page), entry.Known);
  }
}

}  // namespace
}  // namespace kobix::ui
