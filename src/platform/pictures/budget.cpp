/*
 * Counts the bytes held by decodes in flight against two bounds, one for all of them and one for
 * this process. reserve blocks until a share fits both and hands it out as a Reservation, which
 * gives it back on release or destruction and so wakes the waiters. One mutex guards the counters,
 * the bounds and the ticket numbers.
 */
#include "platform/pictures/budget.h"

#include "platform/pictures/memoryroom.h"

#include <algorithm>
#include <utility>

namespace platform::pictures {

// The share held so far goes back first, and the source is emptied so that its bytes are returned
// only once.
DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = other.m_budget;
        m_bytes = other.m_bytes;
        m_here = other.m_here;
        other.m_budget = nullptr;
    }
    return *this;
}

bool DecodeBudget::Reservation::growTo(qint64 bytes)
{
    if (!m_budget)
        return false;
    if (bytes <= m_bytes)
        return true;
    // A share held partly outside this process can't grow. Only the difference is taken: from 100
    // to 150 asks for 50.
    if (m_here != m_bytes || !m_budget->takeNow(bytes - m_bytes))
        return false;
    m_bytes = m_here = bytes;
    return true;
}

void DecodeBudget::Reservation::release()
{
    if (m_budget)
        m_budget->give(m_bytes, m_here);
    m_budget = nullptr;
}

DecodeBudget& DecodeBudget::shared()
{
    // Sized once, at the first call; later changes in the memory room don't alter it.
    static DecodeBudget budget = [] {
        const MemoryRoom room = currentMemoryRoom();
        return DecodeBudget(helperBudgetIn(room), decodeBudgetIn(room));
    }();
    return budget;
}

DecodeBudget::Reservation DecodeBudget::reserve(qint64 bytes, bool urgent, qint64 here)
{
    bytes = std::max<qint64>(bytes, 1);
    here = here < 0 ? bytes : std::min(here, bytes);
    std::unique_lock lock(m_mutex);
    if (bytes > m_capacity || here > m_processCapacity)
        return {};
    const auto fits = [&] {
        // An empty budget admits the request regardless, so a waiter isn't stuck if setCapacity
        // drops below its size meanwhile.
        return (m_inUse + bytes <= m_capacity || m_inUse == 0)
            && (m_inUseHere + here <= m_processCapacity || m_inUseHere == 0);
    };
    if (urgent) {
        m_freed.wait(lock, fits);
    } else {
        // First come, first served: a large decode is not overtaken for ever by small ones.
        const quint64 ticket = m_nextTicket++;
        m_freed.wait(lock, [&] { return ticket == m_serving && fits(); });
        // Lets the next ticket try; the notify_all below wakes its holder, which may fit as well.
        ++m_serving;
    }
    m_inUse += bytes;
    m_inUseHere += here;
    m_peak = std::max(m_peak, m_inUse);
    lock.unlock();
    m_freed.notify_all();
    return Reservation(this, bytes, here);
}

bool DecodeBudget::takeNow(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_inUse + bytes > m_capacity || m_inUseHere + bytes > m_processCapacity)
        return false;
    m_inUse += bytes;
    m_inUseHere += bytes;
    m_peak = std::max(m_peak, m_inUse);
    return true;
}

void DecodeBudget::give(qint64 bytes, qint64 here)
{
    {
        std::lock_guard lock(m_mutex);
        m_inUse -= bytes;
        m_inUseHere -= here;
    }
    // Waiters wait on different tickets and sizes, so waking just one could pick one that can't
    // go.
    m_freed.notify_all();
}

qint64 DecodeBudget::capacity() const
{
    std::lock_guard lock(m_mutex);
    return m_processCapacity;
}

qint64 DecodeBudget::sharedCapacity() const
{
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

void DecodeBudget::setCapacity(qint64 bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_capacity = m_processCapacity = bytes;
    }
    m_freed.notify_all();
}

qint64 DecodeBudget::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

qint64 DecodeBudget::takePeak()
{
    std::lock_guard lock(m_mutex);
    // The new peak starts from what is still held, not from 0.
    return std::exchange(m_peak, m_inUse);
}

qint64 machineDecodeBudget()
{
    return decodeBudgetIn(currentMemoryRoom());
}

} // namespace platform::pictures
