// Fuzz target: the remote trace monitor's frame extraction and request
// parsing. The first byte chooses the block size in which the rest arrives
// and (top bit) whether a valid login comes first, so the requests that need
// one are reached; the bytes then go through the stream cutter and every
// field read on their own, and through a monitor connection's receive path.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ludmonitortelegram.h"
#include "ludnew.h"
#include "ludscrambler.h"
#include "ludtelegramstream.h"
#include "ludtraceconnection.h"
#include "ludtraceserver.h"

namespace
{
class CQuietServer : public CLudTraceServer
{
public:
    ~CQuietServer() override { Shutdown(); }
    bool Write(const CLudTraceMessage&, const std::string&) override { return true; }
};

// One server and one connection for the whole run (they own threads); the
// connection forgets its client before each input.
struct SHarness
{
    SHarness() { oServer.SetCredentials("user", "pass"); }
    CQuietServer oServer;
    CLudTraceConnection oConnection{nullptr, 0, &oServer};
};

SHarness& Harness()
{
    static SHarness* s_poHarness = LUD_NEW SHarness;
    return *s_poHarness;
}

bool ReadEveryField(const char* pFrame, size_t nLength)
{
    CLudMonitorTelegram oTelegram(pFrame, nLength);
    (void)oTelegram.IsValid();
    (void)oTelegram.GetCommand();
    std::string strText;
    uint32_t nValue = 0;
    while (oTelegram.ReadString(strText) || oTelegram.ReadInt32(nValue))
    {
    }
    oTelegram.Reset();
    return oTelegram.ReadBytes(strText, 0, oTelegram.GetPayload().size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
    {
        return 0;
    }
    const size_t nBlock = 1 + (pData[0] & 0x3F);
    const bool bLogin = (pData[0] & 0x80) != 0;
    const char* pBytes = reinterpret_cast<const char*>(pData + 1);
    const size_t nBytes = nSize - 1;

    CLudTelegramStream oStream(CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER);
    for (size_t nDone = 0; nDone < nBytes; nDone += nBlock)
    {
        const size_t nTake = nBytes - nDone < nBlock ? nBytes - nDone : nBlock;
        if (oStream.Feed(pBytes + nDone, nTake, ReadEveryField) != CLudTelegramStream::RESULT_OK)
        {
            break;
        }
    }

    SHarness& oHarness = Harness();
    std::vector<int32_t> oIds;
    std::set<std::string> oClasses;
    bool bAll = false;
    oHarness.oConnection.ResetClient(oIds, oClasses, bAll);
    if (bLogin)
    {
        CLudMonitorTelegram oLogin;
        oLogin.BuildLogin("user", CLudScrambler::Scramble("pass"));
        const std::string strLogin = oLogin.Serialize();
        oHarness.oConnection.DeliverReceived(strLogin.data(), static_cast<uint32_t>(strLogin.size()));
    }
    for (size_t nDone = 0; nDone < nBytes; nDone += nBlock)
    {
        const size_t nTake = nBytes - nDone < nBlock ? nBytes - nDone : nBlock;
        oHarness.oConnection.DeliverReceived(pBytes + nDone, static_cast<uint32_t>(nTake));
    }
    return 0;
}
