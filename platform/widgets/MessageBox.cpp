#include "platform/widgets/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace palvick {

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

void ShowBox(BoxKind kind, const QString& text) {
  const ShownBox box{kind, ApplicationTitle(), text};
  if (Hook()) {
    Hook()(box);
    return;
  }
  if (QApplication::instance() == nullptr) {
    std::fprintf(stderr, "%s: %s\n", box.title.toLocal8Bit().constData(),
                 box.text.toLocal8Bit().constData());
    return;
  }
  QMessageBox message(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                      box.title, box.text, QMessageBox::Ok, QApplication::activeWindow());
  message.exec();
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ShowMessage(const QString& text) { ShowBox(BoxKind::Message, text); }

void ShowErrorBox(const QString& message) { ShowBox(BoxKind::Error, message); }

QString TitleOfExecutable(const QString& path) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype point = name.indexOf(QLatin1Char('.'));
  return point < 0 ? name : name.left(point);
}

QString ApplicationTitle() {
  // The file actually running, as the loader found it; argv[0] may be anything.
  std::error_code error;
  const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    return TitleOfExecutable(QString::fromStdString(running.string()));
  }
  return TitleOfExecutable(QCoreApplication::applicationFilePath());
}

}  // namespace palvick
