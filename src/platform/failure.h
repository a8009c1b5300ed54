#pragma once
// The one way a platform operation reports that it could not do its work.

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// An operation of the platform layer that can fail throws Failure; its message is for a person.
class Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) { }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Anything thrown but a Failure is a fault of the program (a bad_optional_access, an index out of
// range): it is written once to standard error with what failed and where, and the program goes on.
void reportFault(const char* what, const char* file, int line) noexcept;
// Tests make every fault fail the running test; an empty observer only writes.
void setFaultObserver(std::function<void(const QString& report)> observer);

// Runs one step and gives its Failure, if it failed, to be handled elsewhere: by the thread that
// waits for a worker's step, or by a command that tells the user why. A fault is reported as
// skipOnFailure reports it, here, where it happened, and comes back as a Failure that says so.
template <typename Step>
std::optional<Failure> failureOf(Step&& step, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    try {
        step();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::exception& fault) {
        reportFault(fault.what(), file, line);
    } catch (...) {
        reportFault("an exception of unknown type", file, line);
    }
    return Failure(QStringLiteral("An error inside the program stopped it."));
}

// "A failing step is skipped and the routine goes on": runs one step and swallows its failure.
// Returns whether the step succeeded. A fault skips the step too, once reported.
template <typename Step>
bool skipOnFailure(Step&& step, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    return !failureOf(std::forward<Step>(step), file, line);
}

} // namespace platform
