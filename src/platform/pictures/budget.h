#pragma once
// One budget of memory for all decoding in flight, worker threads and metafile helpers together, so
// that a page of heavy pictures waits its turn instead of taking the machine.

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

namespace platform::pictures {

class DecodeBudget {
public:
    // The share of the budget one decode holds until it is let go.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept : m_budget(other.m_budget), m_bytes(other.m_bytes)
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
        // Makes it `bytes` in all, at once, ahead of the decodes waiting their turn: what it holds is
        // already in memory. False, and as it was, when the rest is not free now; waiting for it while
        // holding a share could wait for ever on others that do the same.
        bool growTo(qint64 bytes);
        void release();

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) { }
        DecodeBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // The process's budget, sized from the machine.
    static DecodeBudget& shared();

    explicit DecodeBudget(qint64 capacity) : m_capacity(capacity) { }

    // Waits until `bytes` are free, in the order the decodes asked; an urgent one (a picture the user
    // is looking at) only waits for the bytes. Never call it while holding another reservation, nor on
    // the GUI thread.
    Reservation reserve(qint64 bytes, bool urgent = false);

    qint64 capacity() const;
    // Tests make the budget small to show what a heavy picture does.
    void setCapacity(qint64 bytes);
    qint64 inUse() const;
    // The most that was held at once since the last call.
    qint64 takePeak();

private:
    bool takeNow(qint64 bytes);
    void give(qint64 bytes);

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_capacity;
    qint64 m_inUse = 0;
    qint64 m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

// What the process's memory room allows (memoryroom.h), at most 1 GB.
qint64 machineDecodeBudget();

} // namespace platform::pictures
