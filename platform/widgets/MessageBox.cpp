/*
 * Shows the application's modal boxes and asks its yes-or-no questions. The functions that only
 * tell something fill a ShownBox and pass it to ShowBox, which gives it to an installed hook,
 * prints it when there is no application object, or shows a QMessageBox. AskYesNo has its own hook
 * and its own box, because it needs an answer back. Boxes given no title of their own take one
 * from the running executable's name.
 */
#include "platform/widgets/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace palvick {

namespace {

// A local static is made at first use, so a hook can be set even while other statics are being
// initialised.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

QuestionHook& Question() {
  static QuestionHook hook;
  return hook;
}

QMessageBox::Icon IconOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error:
      return QMessageBox::Critical;
    case BoxKind::Warning:
      return QMessageBox::Warning;
    case BoxKind::Question:
      return QMessageBox::Question;
    case BoxKind::Information:
    case BoxKind::About:
      return QMessageBox::Information;
    case BoxKind::Message:
      break;
  }
  return QMessageBox::NoIcon;
}

void ShowBox(const ShownBox& box) {
  if (Hook()) {
    Hook()(box);
    return;
  }
  // Widgets need a QApplication, so a message told before it exists goes to stderr, with the title
  // and text only.
  if (QApplication::instance() == nullptr) {
    std::fprintf(stderr, "%s: %s\n", box.title.toLocal8Bit().constData(),
                 box.text.toLocal8Bit().constData());
    return;
  }
  QMessageBox message(IconOf(box.kind), box.title, box.text, QMessageBox::Ok,
                      QApplication::activeWindow());
  if (box.kind == BoxKind::About) {
    message.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  }
  message.setInformativeText(box.details);
  if (auto* layout = qobject_cast<QGridLayout*>(message.layout()); layout != nullptr && !box.details.isEmpty()) {
    // Room for a file name on one line: the box would otherwise wrap it at a narrow width.
    const int width = message.fontMetrics().averageCharWidth() * 60;
    // The spacer takes a new row below the others and spans all columns, so it widens the whole
    // box; the layout owns it from here.
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                    layout->rowCount(), 0, 1, layout->columnCount());
  }
  QPushButton* openFolder = nullptr;
  if (!box.folder.isEmpty()) {
    openFolder = message.addButton(QStringLiteral("Open folder"), QMessageBox::ActionRole);
  }
  // Escape and the title bar's close button mean OK, whatever other buttons there are.
  message.setEscapeButton(QMessageBox::Ok);
  message.exec();
  // The added button has no standard code, so it is recognised by its pointer. The warning that
  // follows a failed opening has no folder, hence no such button, and the recursion ends there.
  if (openFolder != nullptr && message.clickedButton() == openFolder &&
      !QDesktopServices::openUrl(QUrl::fromLocalFile(box.folder))) {
    // Nothing on this desktop opens folders: say so, and where the file is.
    ShowBox({BoxKind::Warning, box.title,
             QStringLiteral("No file manager could open the folder %1").arg(box.folder), {}, {}});
  }
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void SetQuestionHook(QuestionHook hook) { Question() = std::move(hook); }

void ShowMessage(const QString& text) {
  ShowBox({BoxKind::Message, ApplicationTitle(), text, {}, {}});
}

void ShowErrorBox(const QString& message) {
  ShowBox({BoxKind::Error, ApplicationTitle(), message, {}, {}});
}

void ShowReport(BoxKind kind, const QString& text, const QString& details,
                const QString& folder, const QString& title) {
  ShowBox({kind, title.isEmpty() ? ApplicationTitle() : title, text, details, folder});
}

void ShowAbout(const QString& title, const QString& text) {
  ShowBox({BoxKind::About, title, text, {}, {}});
}

bool AskYesNo(const QString& text, const QString& title) {
  const ShownBox box{BoxKind::Question, title.isEmpty() ? ApplicationTitle() : title, text, {}, {}};
  if (Question()) {
    return Question()(box);
  }
  QMessageBox message(QMessageBox::Question, box.title, box.text,
                      QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  // Enter pressed without thought answers No, and any result other than Yes counts as No.
  message.setDefaultButton(QMessageBox::No);
  return message.exec() == QMessageBox::Yes;
}

QString TitleOfExecutable(const QString& path) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  // The name is cut at its first point: "/opt/bin/viewer.1.bin" gives "viewer". A path without a
  // slash is taken whole, since lastIndexOf then returns -1.
  const qsizetype point = name.indexOf(QLatin1Char('.'));
  return point < 0 ? name : name.left(point);
}

QString ApplicationTitle() {
  // The file actually running, as the loader found it; argv[0] may be anything.
  std::error_code error;
  // The overload with an error code does not throw; where the link cannot be read, Qt's own path
  // is used instead.
  const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    return TitleOfExecutable(QString::fromStdString(running.string()));
  }
  return TitleOfExecutable(QCoreApplication::applicationFilePath());
}

}  // namespace palvick
