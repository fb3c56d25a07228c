// Script work on a thread of its own, waited for with a bound.
#include "boundedscriptrun.h"

#include <utility>

#include "ludevent.h"
#include "ludleftobjects.h"
#include "ludneverdestroyed.h"
#include "ludnew.h"
#include "ludthread.h"

namespace
{
// One run of work; signals when the work has ended.
class CScriptRunThread : public CLudThread
{
public:
    explicit CScriptRunThread(std::function<void()> fnWork) : m_fnWork(std::move(fnWork)) {}
    ~CScriptRunThread() override { Stop(); }

    bool WaitDone(uint32_t nMilliseconds) { return m_oDone.Wait(nMilliseconds); }

protected:
    void Run() override
    {
        m_fnWork();
        m_fnWork = nullptr;
        m_oDone.Signal();
    }

private:
    std::function<void()> m_fnWork;
    CLudEvent m_oDone;
};

// Threads whose work did not come back: their objects must outlive their bodies.
CLudLeftObjects<CScriptRunThread>& LeftThreads()
{
    static ULudNeverDestroyed<CLudLeftObjects<CScriptRunThread>> s_uLeft;
    return s_uLeft.m_oObject;
}
}  // namespace

CBoundedScriptRun::EResult CBoundedScriptRun::Run(std::function<void()> fnWork, const std::function<bool()>& fnGiveUp)
{
    CScriptRunThread* poThread = LUD_NEW CScriptRunThread(std::move(fnWork));
    if (!poThread->Start())
    {
        delete poThread;
        return NOT_STARTED;
    }
    while (!poThread->WaitDone(CHECK_MS))
    {
        if (fnGiveUp && fnGiveUp())
        {
            poThread->Detach();
            LeftThreads().Keep(poThread);
            return LEFT;
        }
    }
    delete poThread;
    return DONE;
}
