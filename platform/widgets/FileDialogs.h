// The open and save file dialogs: components that keep their settings between showings
// (FileName, InitialDir, Title, Filter, DefaultExt, FilterIndex, Options) and show a
// modal file dialog on Execute.
//
// Filter is a list of description|pattern pairs separated by vertical bars, FilterIndex
// counts them from 1. After a confirmed Execute, FileName holds the chosen name with the
// default extension added when the name typed had none. Tests install a hook that
// answers the dialogs instead of showing them.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>

class QFileDialog;

namespace palvick {

enum TOpenOption {
  ofHideReadOnly,     // no read-only check box
  ofOverwritePrompt,  // ask before an existing file is chosen for saving
  ofNoChangeDir,      // the current folder is the same after the dialog
  ofPathMustExist,    // the folder of the chosen name must exist
  ofFileMustExist,    // the chosen file must exist
  ofEnableSizing,     // the dialog can be resized
};
using TOpenOptions = std::set<TOpenOption>;

class TOpenDialog : public QObject {
 public:
  explicit TOpenDialog(QObject* owner) : TOpenDialog(owner, false) {}

  // Shows the dialog modally; true when the user confirmed a name, which is then in
  // FileName. A cancelled dialog changes nothing.
  bool Execute();
  bool IsSaveDialog() const { return save_; }

  QString FileName;
  // The folder the dialog opens in when FileName names none; empty: the current folder.
  QString InitialDir;
  QString Title;
  QString Filter;
  QString DefaultExt;
  int FilterIndex = 1;
  TOpenOptions Options{ofHideReadOnly, ofEnableSizing};

 protected:
  TOpenDialog(QObject* owner, bool save) : QObject(owner), save_(save) {}

 private:
  std::optional<QString> Show();
  void Confirm(const QString& name);

  bool save_;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(QObject* owner) : TOpenDialog(owner, true) {}
};

// Answers a dialog as its user would: gets the dialog as it is about to be shown and
// returns the name confirmed, as typed (the default extension is still added), or
// nothing for Cancel. Set for the tests; an empty hook shows the dialogs again.
using FileDialogHook = std::function<std::optional<QString>(const TOpenDialog&)>;
void SetFileDialogHook(FileDialogHook hook);

// Opens dialog, when it is Qt's own, wide enough for its names and for the widest Size,
// Type and Date its detail view shows, each column sized to hold them.
void FitFileDialogColumns(QFileDialog& dialog);

// name with "." and the extension appended when the file name part of name has none.
QString WithDefaultExtension(const QString& name, const QString& extension);

}  // namespace palvick
