// palvick: the window. Start-up creates the main window and runs the message loop until
// it closes. A file named on the command line (as the desktop's launcher passes one) is
// chosen as input, a grid or a point list by its content.
#include <QCoreApplication>
#include <QStringList>

#include "window/TForm1.h"
#include "platform/Signals.h"
#include "platform/widgets/Application.h"

int main(int argc, char* argv[]) {
  palvick::IgnoreFileSizeSignal();
  // Where the settings are kept: ~/.config/palvick/palvick.conf.
  QCoreApplication::setOrganizationName(QStringLiteral("palvick"));
  QCoreApplication::setApplicationName(QStringLiteral("palvick"));
  return palvick::RunApplication(argc, argv, palvick::Form1, [] {
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
      palvick::Form1->ChooseInput(arguments.at(1));
    }
  });
}
