// Script work on a thread of its own, waited for with a bound.
#include "boundedscriptrun.h"

#include <memory>
#include <system_error>
#include <thread>

#include "ludevent.h"

CBoundedScriptRun::EResult CBoundedScriptRun::Run(std::function<void()> fnWork, const std::function<bool()>& fnGiveUp)
{
    // Shared with the thread, which may outlive this call.
    struct SRun
    {
        std::function<void()> m_fnWork;
        CLudEvent m_oDone;
    };
    std::shared_ptr<SRun> poRun = std::make_shared<SRun>();
    poRun->m_fnWork = std::move(fnWork);
    std::thread oThread;
    try
    {
        oThread = std::thread([poRun] {
            poRun->m_fnWork();
            poRun->m_fnWork = nullptr;
            poRun->m_oDone.Signal();
        });
    }
    catch (const std::system_error&)
    {
        return NOT_STARTED;
    }
    while (!poRun->m_oDone.Wait(CHECK_MS))
    {
        if (fnGiveUp && fnGiveUp())
        {
            oThread.detach();
            return LEFT;
        }
    }
    oThread.join();
    return DONE;
}
