/*
 * Fills Qt's own Save As dialog from the control's public fields and takes back a path; no file is
 * written here.
 */
#include "platform/ui/commondialog.h"

#include <QApplication>
#include <QFileDialog>

namespace platform {

CommonDialog::CommonDialog(Window& window, QString name) : PlainControl(window, std::move(name)) { }

void CommonDialog::showSave()
{
    QFileDialog dialog(QApplication::activeWindow(), dialogTitle, initDir);
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // An existing file is accepted without a question, so asking is left to the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    // The chosen path replaces the suggested name, and a later call preselects it unless fileName
    // is set anew.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fileName = dialog.selectedFiles().constFirst();
}

} // namespace platform
