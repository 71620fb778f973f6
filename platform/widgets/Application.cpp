#include "platform/widgets/Application.h"

#include <QApplication>
#include <exception>

namespace palvick {

TApplication::TApplication() = default;

TApplication::~TApplication() {
  // The forms go before the QApplication they live in.
  forms_.clear();
  application_.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance() == nullptr) {
    application_ = std::make_unique<QApplication>(argc, argv);
  }
}

void TApplication::Adopt(std::unique_ptr<QWidget> form) {
  if (mainForm_ == nullptr) {
    mainForm_ = form.get();
  }
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (mainForm_ == nullptr) {
    return;
  }
  // The loop ends when the main form closes, whatever other forms are open.
  for (const auto& form : forms_) {
    if (form.get() != mainForm_) {
      form->setAttribute(Qt::WA_QuitOnClose, false);
    }
  }
  mainForm_->show();
  QApplication::exec();
}

void RunEventHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Exception& error) {
    ShowErrorBox(QString::fromStdString(error.Message()));
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowErrorBox(QString());
  }
}

}  // namespace palvick
