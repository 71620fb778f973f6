// Modal message boxes: ShowMessage for the system's own texts, the error box of the
// standard error report, the report of a run, a yes/no question and the about box. All
// carry the application's title as caption.
//
// Tests install hooks that receive every box (and answer every question) instead of
// showing it, so nothing waits for a user.
#pragma once

#include <QString>
#include <functional>

namespace palvick {

// Message: no icon (the system's own texts); Information: a report of work done.
enum class BoxKind { Message, Information, Error, Warning, Question, About };

struct ShownBox {
  BoxKind kind = BoxKind::Message;
  QString title;
  QString text;
  QString details;  // shown under the text
  QString folder;   // when not empty, a button opens this folder in the file manager
};

using MessageBoxHook = std::function<void(const ShownBox&)>;
using QuestionHook = std::function<bool(const ShownBox&)>;

// While a hook is set every box goes to it and none is shown; an empty hook shows them again.
void SetMessageBoxHook(MessageBoxHook hook);
// While set, questions go to it and its answer is taken; without one they are shown.
void SetQuestionHook(QuestionHook hook);

// A box with the text and an OK button; returns when the user has closed it.
void ShowMessage(const QString& text);

// The error box: error icon, the application's title, the message. Without a running
// QApplication (start-up failed before it existed) the message goes to stderr instead.
void ShowErrorBox(const QString& message);

// A box with the icon of kind (Message: none), the text and the details under it, OK and,
// when folder is not empty, "Open folder", which opens folder with the desktop's file
// manager; titled with title (the window's), or the application's title when empty.
void ShowReport(BoxKind kind, const QString& text, const QString& details,
                const QString& folder, const QString& title = QString());

// A question with Yes and No; true for Yes. No is the default answer. Titled with title
// (the window's), or the application's title when empty.
bool AskYesNo(const QString& text, const QString& title = QString());

// The about box of the application, with its icon.
void ShowAbout(const QString& title, const QString& text);

// The executable's file name without its folder, cut before its first point.
QString ApplicationTitle();
QString TitleOfExecutable(const QString& path);

}  // namespace palvick
