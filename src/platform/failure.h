#pragma once
// The one way a platform operation reports that it could not do its work.

#include <QString>
#include <exception>
#include <string>
#include <utility>

namespace platform {

// An operation of the platform layer that can fail throws Failure; its message is for a person.
class Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// "A failing step is skipped and the routine goes on": runs one step and swallows its failure.
// Returns whether the step succeeded.
template <typename Step>
bool skipOnFailure(Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace platform
