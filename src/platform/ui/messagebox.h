#pragma once
// Messages to the user: modal, the text alone, an OK button, no icon, "Pixolet" as caption.

#include <QString>

namespace platform {

void showMessage(const QString& text);

} // namespace platform
