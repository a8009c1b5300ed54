/*
 * Shows a text in a box over the active window and blocks the caller in a nested event loop until
 * it closes.
 */
#include "platform/ui/messagebox.h"

#include "platform/system/programinfo.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, programInfo().productName, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("PixoletMessage"));
    box.exec();
}

} // namespace platform
