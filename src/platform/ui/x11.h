#pragma once
// What a window of the program tells an X11 window manager, or asks it, past what Qt says for it.
// Each does nothing, or answers nothing, on another platform.

#include <QString>

class QWindow;

namespace platform::x11 {

// The running window manager's name as it gives it (_NET_SUPPORTING_WM_CHECK): "Openbox",
// "xfwm4", ...; empty without one, or on another platform.
QString windowManagerName();

// Keeps a window that is not mapped out of the task bar and the pager. A window manager forgets
// these states when the window is unmapped, so it is asked again before every show.
void keepOffTaskList(QWindow* window);

} // namespace platform::x11
