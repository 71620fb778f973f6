// The window tests need one QApplication for the whole process; listing the tests needs
// none, so the build can discover them without a display. Settings the window remembers
// go to a folder of this run's own, never to the user's.
#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // One history time for every result the window and the core write side by side.
  ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  const QTemporaryDir settings;
  QCoreApplication::setOrganizationName(QStringLiteral("palvick-tests"));
  QCoreApplication::setApplicationName(QStringLiteral("window_tests"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
