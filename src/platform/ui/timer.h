#pragma once
// The timer control: ticks on the GUI thread at its interval while it runs.

#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace platform {

class Timer : public PlainControl {
public:
    Timer(Window& window, QString name);
    ~Timer() override;
    int interval() const;
    // 0 stops the timer.
    void setInterval(int milliseconds);
    std::function<void()> onTimer;

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace platform
