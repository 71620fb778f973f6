// The application object and the standard error report.
//
// TApplication owns the QApplication and the forms it created; the first form created
// is the main form, and closing it ends the message loop. RunEventHandler is how every
// event handler is started from the loop: an exception that leaves the handler is shown
// in the error box and the loop goes on, with the window as the handler left it.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/widgets/MessageBox.h"

class QApplication;

namespace palvick {

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the QApplication, unless the process has one already; argc and argv must
  // outlive this object.
  void Initialize(int& argc, char** argv);

  // Creates a form owned by the application and stores it in reference; the first one
  // becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>(nullptr);
    reference = form.get();
    Adopt(std::move(form));
  }

  // Shows the main form and runs the message loop until the main form has closed.
  void Run();

 private:
  void Adopt(std::unique_ptr<QWidget> form);

  std::unique_ptr<QApplication> application_;
  std::vector<std::unique_ptr<QWidget>> forms_;
  QWidget* mainForm_ = nullptr;
};

// Start-up: initialises the application, creates the main form in mainForm, calls
// started (when given) and runs the message loop until the main form has closed. An
// exception that escapes these steps is shown in the error box: the platform's with its
// message, any other as a platform exception without one. Returns the exit code, always 0.
template <class Form>
int RunApplication(int& argc, char** argv, Form*& mainForm,
                   const std::function<void()>& started = {}) {
  TApplication application;
  try {
    application.Initialize(argc, argv);
    application.CreateForm(mainForm);
    if (started) {
      started();
    }
    application.Run();
  } catch (const Exception& error) {
    ShowErrorBox(QString::fromStdString(error.Message()));
  } catch (...) {
    ShowErrorBox(QString());
  }
  return 0;
}

// Runs an event handler on behalf of the message loop (a click by the user), showing any
// exception that leaves it in the error box: the platform's exceptions and standard
// exceptions with their message, anything else with an empty one. Handlers that code
// starts (a radio group whose item is set by code) are called directly instead, so that
// their exceptions reach the code that started them.
void RunEventHandler(const std::function<void()>& handler);

}  // namespace palvick
