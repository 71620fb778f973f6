/*
 * Runs a dialog for opening or saving a file and leaves the outcome in the dialog object's own
 * fields. Execute takes a name from the installed hook or, without one, from the Qt dialog that
 * Show sets up from those fields. Confirm then completes the name and may move the current folder
 * of the whole process; when no name comes back it is skipped. One hook serves all dialogs of the
 * process.
 */
#include "platform/widgets/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace palvick {

namespace {

// Built on first use, so it is ready even for code that runs before main.
FileDialogHook& Hook() {
  static FileDialogHook hook;
  return hook;
}

// "Description|*.a;*.b|..." as Qt's name filters "Description (*.a *.b)".
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts go in pairs, description then patterns; a last part without a partner is dropped, so an
  // empty filter gives an empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString& description = parts[i];
    // Qt reads the patterns from the last parentheses of the text.
    filters << (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))
                    ? description
                    : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}

}  // namespace

void SetFileDialogHook(FileDialogHook hook) { Hook() = std::move(hook); }

QString WithDefaultExtension(const QString& name, const QString& extension) {
  // Only the part after the last slash is searched for a dot: "/data.v1/grid" with "txt" becomes
  // "/data.v1/grid.txt". Without a slash lastIndexOf gives -1, and mid(0) takes the whole name.
  const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  if (extension.isEmpty() || fileName.isEmpty() || fileName.contains(QLatin1Char('.'))) {
    return name;
  }
  return name + QLatin1Char('.') + extension;
}

bool TOpenDialog::Execute() {
  const std::optional<QString> chosen = Hook() ? Hook()(*this) : Show();
  if (!chosen) {
    return false;
  }
  Confirm(*chosen);
  return true;
}

void TOpenDialog::Confirm(const QString& name) {
  FileName = WithDefaultExtension(name, DefaultExt);
  if (!Options.contains(ofNoChangeDir)) {
    // Without ofNoChangeDir the folder of the chosen file becomes the current folder.
    QDir::setCurrent(QFileInfo(FileName).absolutePath());
  }
}

std::optional<QString> TOpenDialog::Show() {
  QWidget* owner = parent() != nullptr && parent()->isWidgetType()
                       ? static_cast<QWidget*>(parent())
                       : nullptr;
  QFileDialog dialog(owner, Title);
  dialog.setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Options.contains(ofFileMustExist) ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !Options.contains(ofOverwritePrompt));
  dialog.setSizeGripEnabled(Options.contains(ofEnableSizing));
  dialog.setDefaultSuffix(DefaultExt);
  // Wide enough for the names and their Size, Type and Date columns side by side.
  const int averageChar = dialog.fontMetrics().averageCharWidth();
  dialog.resize(std::max(dialog.width(), 110 * averageChar), std::max(dialog.height(), 30 * averageChar));
  const QStringList filters = NameFilters(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1; with three filters, 0 selects the first and 9 the last.
    dialog.selectNameFilter(filters[std::clamp<qsizetype>(FilterIndex, 1, filters.size()) - 1]);
  }
  if (!InitialDir.isEmpty()) {
    dialog.setDirectory(InitialDir);
  }
  if (!FileName.isEmpty()) {
    dialog.selectFile(FileName);
  }
  // After the warning the same dialog is shown again, until a name passes or the user cancels.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().first();
    const QFileInfo file(chosen);
    if (Options.contains(ofPathMustExist) && !file.absoluteDir().exists()) {
      QMessageBox::warning(&dialog, dialog.windowTitle(),
                           QStringLiteral("The folder %1 does not exist.")
                               .arg(QDir::toNativeSeparators(file.absolutePath())));
      continue;
    }
    const qsizetype filterIndex = filters.indexOf(dialog.selectedNameFilter());
    // A selected filter that is not in the list gives -1, and FilterIndex then keeps its value.
    if (filterIndex >= 0) {
      FilterIndex = static_cast<int>(filterIndex) + 1;
    }
    return chosen;
  }
}

}  // namespace palvick
