// palvick: the window. Start-up creates the main window and runs the message loop until
// it closes; nothing is read from the command line or the environment.
#include "airyroot/window/TForm1.h"
#include "platform/Signals.h"
#include "platform/widgets/Application.h"

int main(int argc, char* argv[]) {
  palvick::IgnoreFileSizeSignal();
  return palvick::RunApplication(argc, argv, palvick::Form1);
}
