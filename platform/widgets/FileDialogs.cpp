#include "platform/widgets/FileDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QStyle>
#include <QMessageBox>
#include <QTreeView>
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

// The widest texts the detail view's Size, Type and Date columns show: a size in MiB, a
// file type, a date and time late in the year in the locale's short form.
int WidestText(const QFontMetrics& metrics, int column) {
  const QLocale locale;
  switch (column) {
    case 1:
      return metrics.horizontalAdvance(locale.formattedDataSize(1023LL * 1024 * 1024 - 1) +
                                       QStringLiteral("0"));
    case 2:
      return metrics.horizontalAdvance(QStringLiteral("tiff File Folder"));
    default:
      return metrics.horizontalAdvance(
          locale.toString(QDateTime(QDate(2027, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat) +
          QStringLiteral("0"));
  }
}

}  // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) {
    return;  // the platform's own dialog lays itself out
  }
  QHeaderView* header = view->header();
  const QFontMetrics metrics(view->font());
  // A section's padding: the margins of its text and the room of the sort sign.
  const int padding = 4 * metrics.averageCharWidth() + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
  int columns = 0;
  for (int column = 1; column <= 3 && column < std::max(header->count(), 4); ++column) {
    const int width = WidestText(metrics, column) + padding;
    header->resizeSection(column, width);
    columns += width;
  }
  // The names get as much again as the three columns, at least 40 characters.
  const int names = std::max(40 * metrics.averageCharWidth(), columns);
  header->resizeSection(0, names);
  // The dialog grows by what the view lacks; its splitter shares any growth between the
  // sidebar and the view, so the layout is measured again after each step.
  const int wanted = names + columns + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                     2 * view->frameWidth();
  dialog.resize(std::max(dialog.width(), wanted), std::max(dialog.height(), 30 * metrics.averageCharWidth()));
  for (int step = 0; step < 4 && dialog.layout() != nullptr; ++step) {
    dialog.layout()->invalidate();
    dialog.layout()->activate();
    const int lacking = wanted - view->width();
    if (lacking <= 0) {
      break;
    }
    dialog.resize(dialog.width() + lacking, dialog.height());
  }
}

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
  FitFileDialogColumns(dialog);
  const QStringList filters = NameFilters(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[std::clamp<qsizetype>(FilterIndex, 1, filters.size()) - 1]);
  }
  if (!InitialDir.isEmpty()) {
    dialog.setDirectory(InitialDir);
  }
  if (!FileName.isEmpty()) {
    dialog.selectFile(FileName);
  }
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
    if (filterIndex >= 0) {
      FilterIndex = static_cast<int>(filterIndex) + 1;
    }
    return chosen;
  }
}

}  // namespace palvick
