// The line lock of a message window: receiving threads take it once per
// line, the GUI thread once per update, and the GUI thread goes first.
//
// Notes:
// - With a plain mutex, a receiving thread at full bus load releases the
//   lock and takes it again at once, many times before the woken GUI thread
//   runs; and once woken, the GUI thread waits for a processor again. On a
//   busy machine an update so waited 5 to 40 ms for a swap that takes a
//   microsecond, and the whole event loop with it.
// - So the GUI thread announces itself while it holds a gate: an adder that
//   sees the announcement waits at the gate, asleep, until the GUI thread
//   is through; at most the one line already on its way goes in between.
// - TryLockAhead never sleeps: it tries for a few microseconds, long enough
//   for a line in progress, and gives up when the adder holding the lock
//   has lost its processor; the update then comes a period later.
#pragma once

#include <atomic>
#include <mutex>

class CLineLock
{
public:
    // Attempts of TryLockAhead (each a compare-and-swap).
    static constexpr int AHEAD_TRIES = 4000;

    // Adders, from any thread (for std::lock_guard).
    void lock()
    {
        if (m_bAheadWanted.load(std::memory_order_acquire))
        {
            std::lock_guard<std::mutex> oGate(m_oGate);
        }
        m_oMutex.lock();
    }
    void unlock() { m_oMutex.unlock(); }

    // The GUI thread: takes the lock ahead of every adder that comes later.
    void LockAhead()
    {
        m_oGate.lock();
        m_bAheadWanted.store(true, std::memory_order_release);
        m_oMutex.lock();
    }
    // The same without sleeping; false when the lock could not be had at once.
    bool TryLockAhead()
    {
        if (!m_oGate.try_lock())
        {
            return false;
        }
        m_bAheadWanted.store(true, std::memory_order_release);
        for (int i = 0; i < AHEAD_TRIES; ++i)
        {
            if (m_oMutex.try_lock())
            {
                return true;
            }
        }
        m_bAheadWanted.store(false, std::memory_order_release);
        m_oGate.unlock();
        return false;
    }
    void UnlockAhead()
    {
        m_bAheadWanted.store(false, std::memory_order_release);
        m_oMutex.unlock();
        m_oGate.unlock();
    }
    // True while the GUI thread waits for the lock or holds it (tests).
    bool IsAheadWanted() const { return m_bAheadWanted.load(std::memory_order_acquire); }

    // Scoped LockAhead (bWait) or TryLockAhead.
    class CAhead
    {
    public:
        CAhead(CLineLock& oLock, bool bWait) : m_roLock(oLock)
        {
            if (bWait)
            {
                m_roLock.LockAhead();
                m_bLocked = true;
            }
            else
            {
                m_bLocked = m_roLock.TryLockAhead();
            }
        }
        ~CAhead()
        {
            if (m_bLocked)
            {
                m_roLock.UnlockAhead();
            }
        }
        CAhead(const CAhead&) = delete;
        CAhead& operator=(const CAhead&) = delete;
        bool IsLocked() const { return m_bLocked; }

    private:
        CLineLock& m_roLock;
        bool m_bLocked = false;
    };

private:
    std::mutex m_oMutex;
    std::mutex m_oGate;
    std::atomic<bool> m_bAheadWanted{false};
};
