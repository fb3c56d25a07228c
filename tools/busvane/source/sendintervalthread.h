// The interval threads of the send dialogs: every interval they ask the
// dialog, through its message channel, to send one telegram; the dialog
// sends it on the GUI thread with the values of that moment.
//
// Notes:
// - The period is waited on the stop event, so deleting a thread (closing
//   the dialog, clearing "interval") returns at once.
// - A tick carries the thread's serial number. The dialog sends only for a
//   tick of the thread it still has, so a tick posted just before that
//   thread was deleted sends nothing afterwards.
// - At most one tick is on its way: the next one is posted only after the
//   dialog took the last one (TickTaken). A GUI thread held up (a box, a
//   slow gateway) so skips ticks instead of piling them up in the channel.
#pragma once

#include <fx.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ludthread.h"

class FXMessageChannel;

class CSendIntervalThread : public CLudThread
{
public:
    // Ticks go to poOwner as (SEL_IO_READ, nSelector) with the serial number
    // (uint32_t) as data. With pbEnabled, a tick is posted only while it is true.
    CSendIntervalThread(FX::FXObject* poOwner, FXMessageChannel* poChannel, uint32_t nInterval,
                        FX::FXSelector nSelector, const std::atomic<bool>* pbEnabled);
    ~CSendIntervalThread() override;

    // Used from the next wait on; 0 is taken as 1.
    void SetInterval(uint32_t nInterval) { m_nInterval.store(nInterval); }
    uint32_t GetInterval() const { return m_nInterval.load(); }
    uint32_t GetSerial() const { return m_nSerial; }
    // GUI thread: the dialog took a tick; the next one may be posted.
    void TickTaken() { m_bTickPending.store(false); }

protected:
    void Run() override;

private:
    FXMessageChannel* m_poChannel;
    std::atomic<uint32_t> m_nInterval;
    FX::FXObject* m_poOwner;
    FX::FXSelector m_nSelector;
    const std::atomic<bool>* m_pbEnabled;
    const uint32_t m_nSerial;
    std::atomic<bool> m_bTickPending{false};
};

// The CANopen dialog's thread: posts every tick, whatever the interval flag;
// the dialog's send deletes it once the flag is cleared.
class CCANopenSendIntervalThread : public CSendIntervalThread
{
public:
    CCANopenSendIntervalThread(FX::FXObject* poOwner, FXMessageChannel* poChannel, uint32_t nInterval,
                               FX::FXSelector nSelector)
        : CSendIntervalThread(poOwner, poChannel, nInterval, nSelector, nullptr)
    {
    }
};

// The interval thread a send dialog has, or none.
class CIntervalSending
{
public:
    // pbEnabled as CSendIntervalThread's; null makes CANopen threads.
    CIntervalSending(FX::FXObject* poOwner, FX::FXSelector nSelector, const std::atomic<bool>* pbEnabled)
        : m_poOwner(poOwner), m_nSelector(nSelector), m_pbEnabled(pbEnabled)
    {
    }

    bool IsRunning() const { return m_poThread != nullptr; }
    CSendIntervalThread* GetThread() const { return m_poThread.get(); }
    // Starts a thread posting through poChannel, or gives the running one
    // the interval.
    void Run(FXMessageChannel* poChannel, uint32_t nInterval);
    // Stops the thread and waits for its end.
    void Stop() { m_poThread.reset(); }
    // A tick arrived (its data is the serial number): true when it is of the
    // running thread, which may then post the next one.
    bool TakeTick(const void* pData);

private:
    FX::FXObject* m_poOwner;
    FX::FXSelector m_nSelector;
    const std::atomic<bool>* m_pbEnabled;
    std::unique_ptr<CSendIntervalThread> m_poThread;
};
