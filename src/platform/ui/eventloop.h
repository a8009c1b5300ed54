#pragma once
// The event loop services: yielding, the mouse pointer, the screen, and ending the program.

#include <functional>

namespace platform {

// Runs the pending events, then returns. User commands may run inside it.
void yield();

enum class MousePointer { Default = 0, Hourglass = 11 };
void setMousePointer(MousePointer);
MousePointer mousePointer();

// The whole primary screen in twips.
double screenWidth();
double screenHeight();

// Ends the program at once: no unload handling of any window runs. Every event loop returns;
// code that resumes after a yield must check programEnded() and stop.
void endProgram();
bool programEnded();

// Tests replace what ending does (the default leaves every event loop) and reset the flag.
void setProgramEnder(std::function<void()> ender);
void resetProgramEnded();

// The boundary where the platform delivers an event to a handler: whatever failure is left ends
// here, so no failing handler ever ends the program.
void deliver(const std::function<void()>& handler, const char* file = __builtin_FILE(),
             int line = __builtin_LINE()) noexcept;

} // namespace platform
