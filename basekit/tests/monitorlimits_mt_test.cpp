// A Trace.ini with absurd monitor numbers: the program's trace server still
// starts its monitor, which listens and lets a client log in, names in one
// WARNING the numbers it used instead, and takes few threads, descriptors
// and little memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "capturetraceserver.h"
#include "file_test_dir.h"
#include "ludmonitorclient.h"
#include "ludmonitorlimits.h"
#include "ludtraceservercontainer.h"
#include "processcounts.h"
#include "rawsocket.h"

namespace
{
// Addresses of this file: 127.0.47.1 to 127.0.47.19, one per case.
std::string Address(int n)
{
    return "127.0.47." + std::to_string(n);
}

// Threads a monitor connection runs (read, connect, sender), and more
// descriptors and memory than one takes (threads cost a sanitizer much).
constexpr size_t THREADS_PER_CONNECTION = 3;
constexpr size_t DESCRIPTORS_PER_CONNECTION = 8;
constexpr size_t KIB_PER_CONNECTION = 4 * 1024;
}  // namespace

TEST(MonitorLimits, AbsurdNumbersInTraceIniStillGiveAListeningMonitor)
{
    struct Case
    {
        const char* pszKeys;
        // Added to a free port of the case's address for the Port key.
        int64_t nPortOffset;
        uint32_t nUsedMax;
        uint32_t nUsedReserve;
        // What the WARNING names; null: no WARNING.
        const char* pszNamed;
    };
    const Case kCases[] = {
        {"MaxConnections=2\nReserveConnections=1\n", 0, 2, 1, nullptr},
        {"MaxConnections=-1\nReserveConnections=1\n", 0, 32, 1, "MaxConnections=4294967295, verwendet wird 32"},
        {"MaxConnections=4294967295\nReserveConnections=4294967295\n", 0, 32, 32,
         "MaxConnections=4294967295, verwendet wird 32; ReserveConnections=4294967295, verwendet wird 32"},
        {"MaxConnections=100000000\nReserveConnections=1\n", 0, 32, 1,
         "MaxConnections=100000000, verwendet wird 32"},
        {"MaxConnections=2000\nReserveConnections=2000\n", 0, 32, 32,
         "MaxConnections=2000, verwendet wird 32; ReserveConnections=2000, verwendet wird 32"},
        {"MaxConnections=2\nReserveConnections=2000\n", 0, 2, 2, "ReserveConnections=2000, verwendet wird 2"},
        {"MaxConnections=2\nReserveConnections=5\n", 0, 2, 2, "ReserveConnections=5, verwendet wird 2"},
        {"MaxConnections=2\nReserveConnections=1\n", 65536, 2, 1, "Port="},
        {"MaxConnections=2\nReserveConnections=1\n", -65536, 2, 1, "Port=-"},
        {"MaxConnections=2\nReserveConnections=1\n", 1000 * 65536, 2, 1, "Port="},
    };
    // A sanitizer may add a helper thread of its own when the first thread
    // starts; it is there before the counts are taken.
    std::thread([] {}).join();
    int nCase = 0;
    for (const Case& c : kCases)
    {
        ++nCase;
        const std::string strAddress = Address(nCase);
        uint16_t nPort = 0;
        ASSERT_TRUE(CRawSocket::Bound(strAddress, nPort).IsOpen());
        const int64_t nPortRead = static_cast<int64_t>(nPort) + c.nPortOffset;
        SCOPED_TRACE(std::string(c.pszKeys) + "Port=" + std::to_string(nPortRead));
        CFileTestDir oDir;
        ASSERT_TRUE(oDir.IsValid());
        const std::string strMonitor = "[Monitor]\nIPAddress=" + strAddress + "\nPort=" + std::to_string(nPortRead) +
                                       "\n" + c.pszKeys + "User=alice\nPassword=secret\n";
        oDir.WriteFile("Trace.ini", "[Trace]\nError=1\nWarning=1\nInfo=1\nSaveMsg=1\nMonitorOn=1\n" + strMonitor);
        const size_t nThreadsBefore = CountThreads();
        const size_t nDescriptorsBefore = CountDescriptors();
        const size_t nResidentBefore = ResidentKiB();
        {
            CCaptureTraceServer oServer;
            oServer.LoadConfig(oDir.Path("Trace.ini"));
            CPublishedServer oPublished(oServer);
            CLudTraceServerContainer* poMonitor = oServer.GetMonitor();
            ASSERT_NE(poMonitor, nullptr);
            EXPECT_EQ(poMonitor->GetPort(), nPort);
            EXPECT_LE(poMonitor->GetSlotCount(), MAX_MONITOR_CONNECTIONS + 1);
            EXPECT_EQ(poMonitor->GetListeningCount(), c.nUsedReserve);

            // The monitor listens where the port's low 16 bits say, and lets the owner in.
            CLudMonitorClient oClient;
            ASSERT_TRUE(oClient.Connect(strAddress, nPort));
            int32_t nResult = -1;
            ASSERT_TRUE(oClient.Login("alice", "secret", nResult));
            EXPECT_EQ(nResult, 0);
            std::string strInfo;
            EXPECT_TRUE(oClient.GetAppInfo(strInfo));

            const std::string strStarted = "Trace-Monitor gestartet: TCP/IP-Address=" + strAddress +
                                           ", Port=" + std::to_string(nPort) +
                                           ", MaxConnections=" + std::to_string(c.nUsedMax) +
                                           ", ReserveConnections=" + std::to_string(c.nUsedReserve);
            EXPECT_EQ(oServer.WaitForText("Trace-Monitor gestartet").m_strText, strStarted);
            const std::string strBounds = "Trace-Monitor: Werte aus Trace.ini [Monitor] außerhalb der Grenzen";
            const size_t nWarnings = oServer.CountTexts(strBounds);
            if (c.pszNamed == nullptr)
            {
                EXPECT_EQ(nWarnings, 0u);
            }
            else if (nWarnings != 1u)
            {
                ADD_FAILURE() << nWarnings << " WARNING lines about the bounds";
            }
            else
            {
                const CCaptureTraceServer::SLine oLine = oServer.WaitForText(strBounds);
                EXPECT_EQ(oLine.m_nLevel, CLudTrace::WARNING);
                EXPECT_NE(oLine.m_strText.find(c.pszNamed), std::string::npos) << oLine.m_strText;
                if (c.nPortOffset != 0)
                {
                    EXPECT_NE(oLine.m_strText.find("Port=" + std::to_string(nPortRead) + ", verwendet wird " +
                                                   std::to_string(nPort)),
                              std::string::npos)
                        << oLine.m_strText;
                }
            }

            // Every slot may be listening by now: none takes more than a connection's share.
            const size_t nConnections = MAX_MONITOR_CONNECTIONS + 1;
            EXPECT_LE(CountThreads(), nThreadsBefore + 1 + THREADS_PER_CONNECTION * nConnections);
            EXPECT_LE(CountDescriptors(), nDescriptorsBefore + 1 + DESCRIPTORS_PER_CONNECTION * nConnections);
            EXPECT_LE(ResidentKiB(), nResidentBefore + KIB_PER_CONNECTION * nConnections);
        }
    }
}
