// Abstract worker thread: started with a handshake, stopped by its stop event
// and joined. Every worker thread of the system derives from it.
//
// Notes: POSIX has no suspended creation. The new thread waits at its start
// until its suspend count is 0, so Start can create it "suspended" and resume
// it as the platform did; Suspend on a running thread only counts (nothing in
// the system suspends a running thread). A derived class calls Stop in its own
// destructor, so its body has ended before its members go. A thread whose
// body may never come back (it runs code the program does not control) can
// be detached instead: nobody joins it, and its object is kept to the end of
// the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "ludevent.h"

class CLudThread
{
public:
    enum EState : int32_t
    {
        STATE_NEW = 0,
        STATE_STARTING = 1,
        STATE_RUNNING = 2,
        STATE_ENDED = 3,
    };

    explicit CLudThread(uint32_t nStackSize = 0);
    CLudThread(const CLudThread&) = delete;
    CLudThread& operator=(const CLudThread&) = delete;
    virtual ~CLudThread();

    // False while starting or running, or when the thread cannot be created.
    bool Start();
    // Signals the stop event and waits until the body has returned.
    void Stop();
    // True once per Stop: the request is consumed by the answer.
    bool IsStopRequested();
    // Lets the body run on without anyone waiting for it: it is never joined,
    // and Stop does nothing any more. The object must outlive the body, so it
    // is never destroyed. Not from the thread itself.
    void Detach();

    // Previous suspend count.
    uint32_t Suspend();
    uint32_t Resume();

    bool IsRunning() const { return m_nState.load() == STATE_RUNNING; }
    EState GetState() const { return static_cast<EState>(m_nState.load()); }
    uint32_t GetThreadId() const { return m_nThreadId.load(); }
    uint32_t GetStackSize() const { return m_nStackSize; }
    bool IsCurrentThread() const;

    static void Sleep(uint32_t nSeconds, uint32_t nMilliseconds);
    // UTC seconds since 01.01.1970 and the nanoseconds of the second (ms resolution).
    static void GetAbsoluteTime(uint32_t& nSeconds, uint32_t& nNanoseconds);
    static void GetAbsoluteTimeAfter(uint32_t& nSeconds, uint32_t& nNanoseconds, uint32_t nAddSeconds,
                                     uint32_t nAddNanoseconds);

protected:
    virtual void Run() = 0;
    virtual void OnThreadStart() {}

    // The stop event, for bodies that wait on it (with other events or a period).
    CLudEvent& GetStopEvent() { return m_oStopEvent; }

private:
    void ThreadProc();

    std::thread m_oThread;
    std::atomic<uint32_t> m_nThreadId{0};
    uint32_t m_nStackSize;
    CLudEvent m_oStopEvent;
    CLudEvent m_oStartedEvent;
    std::atomic<int32_t> m_nState{STATE_NEW};

    std::mutex m_oSuspendMutex;
    std::condition_variable m_oResumed;
    uint32_t m_nSuspendCount = 0;
};
