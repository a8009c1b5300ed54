#pragma once
// The common dialog control: the Save As dialog, run modally.

#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QString>

namespace platform {

// Save As dialog.
class CommonDialog : public PlainControl {
public:
    CommonDialog(Window& window, QString name);
    QString dialogTitle;
    QString fileName;
    QString initDir;
    // Runs the dialog modally; Cancel leaves fileName as it was.
    void showSave();
};

} // namespace platform
