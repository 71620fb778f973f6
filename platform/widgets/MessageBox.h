// Modal message boxes: ShowMessage for the system's own texts, and the error box of the
// standard error report. Both carry the application's title as caption.
//
// Tests install a hook that receives every box instead of showing it, so nothing waits
// for a user.
#pragma once

#include <QString>
#include <functional>

namespace palvick {

enum class BoxKind { Message, Error };

struct ShownBox {
  BoxKind kind = BoxKind::Message;
  QString title;
  QString text;
};

using MessageBoxHook = std::function<void(const ShownBox&)>;

// While a hook is set every box goes to it and none is shown; an empty hook shows them again.
void SetMessageBoxHook(MessageBoxHook hook);

// A box with the text and an OK button; returns when the user has closed it.
void ShowMessage(const QString& text);

// The error box: error icon, the application's title, the message. Without a running
// QApplication (start-up failed before it existed) the message goes to stderr instead.
void ShowErrorBox(const QString& message);

// The executable's file name without its folder, cut before its first point.
QString ApplicationTitle();
QString TitleOfExecutable(const QString& path);

}  // namespace palvick
