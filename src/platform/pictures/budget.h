#pragma once
// One budget of memory for all decoding in flight, worker threads and metafile helpers together, so
// that a page of heavy pictures waits its turn instead of taking the machine. What is held in this
// process has a bound of its own besides: the process's own limits (an address space, a data size)
// hold for it, not for a helper process.

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace platform::pictures {

class DecodeBudget {
public:
    // The share of the budget one decode holds until it is let go.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept
            : m_budget(other.m_budget), m_bytes(other.m_bytes), m_here(other.m_here)
        {
            other.m_budget = nullptr;
        }
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { release(); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        // False when the decode asked for more than the whole budget: it must not start.
        explicit operator bool() const { return m_budget != nullptr; }
        qint64 bytes() const { return m_bytes; }
        // Makes it `bytes` in all, all of them in this process, at once, ahead of the decodes waiting
        // their turn: what it holds is already in memory. False, and as it was, when the rest is not
        // free now; waiting for it while holding a share could wait for ever on others that do the same.
        bool growTo(qint64 bytes);
        void release();

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, qint64 bytes, qint64 here)
            : m_budget(budget), m_bytes(bytes), m_here(here) { }
        DecodeBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
        qint64 m_here = 0; // of them, in this process
    };

    // The process's budget, sized from the machine, its control group and its own limits.
    static DecodeBudget& shared();

    // `capacity` for all decoding, at most `processCapacity` of it in this process.
    DecodeBudget(qint64 capacity, qint64 processCapacity)
        : m_capacity(capacity), m_processCapacity(std::min(capacity, processCapacity))
    {
    }

    // Waits until `bytes` are free, `here` of them in this process (all of them unless said), in the
    // order the decodes asked; an urgent one (a picture the user is looking at) only waits for the
    // bytes. Never call it while holding another reservation, nor on the GUI thread.
    Reservation reserve(qint64 bytes, bool urgent = false, qint64 here = -1);

    // What one decode in this process may take at most.
    qint64 capacity() const;
    // What one decode by a helper process may take at most, in all.
    qint64 sharedCapacity() const;
    // Tests make the budget small to show what a heavy picture does.
    void setCapacity(qint64 bytes);
    qint64 inUse() const;
    // The most that was held at once since the last call.
    qint64 takePeak();

private:
    bool takeNow(qint64 bytes);
    void give(qint64 bytes, qint64 here);

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_capacity;
    qint64 m_processCapacity;
    qint64 m_inUse = 0;
    qint64 m_inUseHere = 0;
    qint64 m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

// What the process's memory room allows decoding in this process (memoryroom.h), at most 1 GB.
qint64 machineDecodeBudget();

} // namespace platform::pictures
