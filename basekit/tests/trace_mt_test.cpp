// Trace channels against a real trace server and its writer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "capturetraceserver.h"
#include "ludtrace.h"
#include "ludtracesite.h"

namespace
{
// Runs trace channels against a capture server that is published as the process-wide trace server,
// either by a scoped CPublishedServer or by SetTraceServer, and read back through GetTraceServer.
// A channel registers with the server on its first trace or level query, receives an id and a
// level mask, and posts entries. The server's writer thread turns these entries into captured
// lines whose source reads "name/class". The tests check names, masks and ids across renames,
// copies and server changes. They also check that each fetched server pointer is given back with
// Release, how the writer batches and shuts down, and that a switched-off level is decided without
// the global server lock.
class CTcpLike
{
public:
    // Passes a fixed class name to the base, so several channels share one class and differ only
    // in the name set later.
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudTCPIPBase") {}
    };
    CClassTrace m_oTrace;
};

// Keeps the captured lines whose text equals strText exactly, in their captured order.
std::vector<CCaptureTraceServer::SLine> WithText(const std::vector<CCaptureTraceServer::SLine>& oLines,
                                                 const std::string& strText)
{
    std::vector<CCaptureTraceServer::SLine> oResult;
    for (const auto& oLine : oLines)
    {
        if (oLine.m_strText == strText)
        {
            oResult.push_back(oLine);
        }
    }
    return oResult;
}
}  // namespace

// A channel built without arguments reports '-' as its class, an empty name, id -1 because it is
// not registered, and a mask of ERROR and WARNING.
TEST(TraceChannelNames, NoClassNameGivesDash)
{
    CLudTrace oChannel;
    EXPECT_EQ(oChannel.GetClassName(), "-");
    EXPECT_EQ(oChannel.GetName(), "");
    EXPECT_EQ(oChannel.GetId(), -1);
    EXPECT_EQ(oChannel.GetMask(), CLudTrace::ERROR | CLudTrace::WARNING);
}

// JoinName puts the parent's name and a colon before the channel's name. A null name counts as
// empty and a null parent adds nothing, while a parent with an empty name still adds the colon.
TEST(TraceChannelNames, JoinNameTable)
{
    CLudTrace oParent(nullptr, "Dev");
    CLudTrace oNullNamed;
    struct Case
    {
        const char* pszName;
        const CLudTrace* poParent;
        const char* pszExpected;
    };
    const Case kCases[] = {
        {"n", &oParent, "Dev:n"},
        {nullptr, nullptr, ""},
        {nullptr, &oParent, "Dev:"},
        {"n", nullptr, "n"},
        {"n", &oNullNamed, ":n"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CLudTrace::JoinName(c.pszName, c.poParent), c.pszExpected);
    }
    CLudTrace oChild("CLudEvent", "m_oConnected", &oParent);
    EXPECT_EQ(oChild.GetName(), "Dev:m_oConnected");
}

// With no published server, no level reaches a server, not even 0x3F, which covers every level
// bit. The channel stays unregistered and every option reads as unset.
TEST(TraceChannelNoServer, EveryLevelIsSilent)
{
    CLudTrace oChannel("CX", "x");
    for (int32_t nLevel : {0, 1, 2, 4, 8, 0x10, 0x20, 0x3F})
    {
        EXPECT_EQ(oChannel.GetServerForLevel(nLevel), nullptr);
    }
    EXPECT_EQ(oChannel.GetId(), -1);
    EXPECT_FALSE(oChannel.IsOptionSet("Anything"));
}

// Each GetTraceServer call adds one reference, and Release gives it back. When CPublishedServer
// goes out of scope, the server is no longer published.
TEST(TraceServerAccess, ReferenceCounting)
{
    EXPECT_EQ(GetTraceServer(), nullptr);
    CCaptureTraceServer oServer;
    EXPECT_EQ(oServer.GetRefCount(), 0);
    {
        CPublishedServer oPublished(oServer);
        CLudTraceServer* p1 = GetTraceServer();
        CLudTraceServer* p2 = GetTraceServer();
        EXPECT_EQ(p1, &oServer);
        EXPECT_EQ(p2, &oServer);
        EXPECT_EQ(oServer.GetRefCount(), 2);
        p1->Release();
        p2->Release();
        EXPECT_EQ(oServer.GetRefCount(), 0);
    }
    EXPECT_EQ(GetTraceServer(), nullptr);
}

// With the server mask ERROR | WARNING, the DEBUG and NONE entries are dropped. The other two
// reach the writer in order, each tagged with its level and its 'name/class' source. The channel's
// cached mask ends as 0x03, the server's mask.
TEST(TraceChannelMask, ErrorPassesDebugDroppedNoneNever)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    oChannel.Trace(CLudTrace::DEBUG, "debug text");
    oChannel.Trace(CLudTrace::NONE, "none text");
    oChannel.Trace(CLudTrace::ERROR, "error text");
    oChannel.Trace(CLudTrace::WARNING, "warning text");
    const auto oLines = oServer.WaitForLines(2);
    ASSERT_EQ(oLines.size(), 2u);
    EXPECT_EQ(oLines[0].m_strText, "error text");
    EXPECT_EQ(oLines[0].m_nLevel, CLudTrace::ERROR);
    EXPECT_EQ(oLines[0].m_strSource, "x/CX");
    EXPECT_EQ(oLines[1].m_strText, "warning text");
    EXPECT_EQ(oChannel.GetMask(), 0x03);
}

// SetApplicationLevel changes this channel's mask on the server, and the channel picks it up
// through the server's generation on its next GetServerForLevel. That call then returns a
// referenced server, which must be released. The new mask 0x0F is level DEBUG widened to every
// lower bit, as LevelToMask shows.
TEST(TraceChannelMask, ServerMaskChangeReachesChannelThroughGeneration)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);
    EXPECT_EQ(oChannel.GetMask(), 0x01);
    oServer.SetApplicationLevel(oChannel.GetId(), CLudTrace::DEBUG);
    CLudTraceServer* poServer = oChannel.GetServerForLevel(CLudTrace::DEBUG);
    ASSERT_NE(poServer, nullptr);
    poServer->Release();
    EXPECT_EQ(oChannel.GetMask(), 0x0F);
}

// LUD_TRACE evaluates its stream expression only when the level is on, so Count never runs for the
// DEBUG line. Manipulators such as std::hex apply inside the macro. LUD_FILE_LINE appends a tab,
// the file's base name and the line, and __LINE__ - 4 reaches back four lines to the ERROR trace.
TEST(TraceSite, TextIsNotFormattedWhenLevelIsOff)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    int nFormatted = 0;
    auto Count = [&nFormatted] { return ++nFormatted; };
    LUD_TRACE(oChannel, CLudTrace::DEBUG, "value " << Count());
    EXPECT_EQ(nFormatted, 0);
    LUD_TRACE(oChannel, CLudTrace::ERROR, "failed: rc=0x" << std::hex << 255 << LUD_FILE_LINE);
    EXPECT_EQ(nFormatted, 0);
    const auto oLines = oServer.WaitForLines(1);
    ASSERT_EQ(oLines.size(), 1u);
    const std::string strExpected = "failed: rc=0xff\tFile trace_mt_test.cpp Line " + std::to_string(__LINE__ - 4);
    EXPECT_EQ(oLines[0].m_strText, strExpected);
    // The macro gives back the server reference it took, leaving the count at zero.
    EXPECT_EQ(oServer.GetRefCount(), 0);
}

// SetName drops the registration, but the next trace registers again under the same id. The
// server's source name for that id follows the new name, so later lines carry 'new/CX'.
TEST(TraceChannelRegistration, RenameKeepsIdAndRefreshesNames)
{
    CCaptureTraceServer oServer;
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "old");
    oChannel.Trace(CLudTrace::ERROR, "one");
    const int32_t nId = oChannel.GetId();
    ASSERT_NE(nId, -1);
    EXPECT_EQ(oServer.GetSourceName(nId), "old/CX");
    oChannel.SetName("new");
    EXPECT_FALSE(oChannel.IsRegistered());
    oChannel.Trace(CLudTrace::ERROR, "two");
    EXPECT_EQ(oChannel.GetId(), nId);
    EXPECT_EQ(oServer.GetSourceName(nId), "new/CX");
    const auto oLines = oServer.WaitForLines(2);
    EXPECT_EQ(oLines[1].m_strSource, "new/CX");
}

// A channel that never traced never registered, so destroying it queues nothing. A registered
// channel posts a delete request when destroyed, even though the server mask excludes DEBUG.
TEST(TraceChannelRegistration, DestroyPostsOneDeleteRequestEvenWithoutDebug)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR);
    CPublishedServer oPublished(oServer);
    int32_t nId;
    {
        CLudTrace oNeverTraced("CX", "silent");
        (void)oNeverTraced;
    }
    EXPECT_EQ(oServer.GetQueueLength() + oServer.Lines().size(), 0u);
    {
        CLudTrace oChannel("CX", "gone");
        oChannel.Trace(CLudTrace::ERROR, "last words");
        nId = oChannel.GetId();
    }
    // Tracing a marker and then waiting for two lines ensures the writer has also handled the
    // delete request, which was queued before the marker.
    CLudTrace oMarker("CM", "marker");
    oMarker.Trace(CLudTrace::ERROR, "after");
    const auto oLines = oServer.WaitForLines(2);
    ASSERT_EQ(oLines.size(), 2u);  // the delete request itself is not written
    EXPECT_EQ(oLines[0].m_strSource, "gone/CX");  // written before the request removed it
    EXPECT_EQ(oServer.GetSourceName(nId), "");
    std::vector<std::pair<int32_t, std::string>> oList;
    oServer.GetChannelList(oList);
    ASSERT_EQ(oList.size(), 1u);
    EXPECT_EQ(oList[0].second, "marker/CM");
}

// Copy construction and assignment do not carry over the registration. The copy has id -1, the
// default mask 3 rather than the source's 0x3F, and an empty name. Assignment also leaves the
// class name empty.
TEST(TraceChannelRegistration, CopyHasNoId)
{
    CCaptureTraceServer oServer;
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    oChannel.SetMask(0x3F);
    oChannel.Trace(CLudTrace::ERROR, "register");
    ASSERT_NE(oChannel.GetId(), -1);
    CLudTrace oCopy(oChannel);
    EXPECT_EQ(oCopy.GetId(), -1);
    EXPECT_EQ(oCopy.GetMask(), 3);
    EXPECT_EQ(oCopy.GetName(), "");
    CLudTrace oAssigned("CY", "y");
    oAssigned.Trace(CLudTrace::ERROR, "register too");
    oAssigned = oChannel;
    EXPECT_EQ(oAssigned.GetId(), -1);
    EXPECT_EQ(oAssigned.GetClassName(), "");
}

// Ids are per server. The three short-lived channels take 1 to 3 and are deleted, yet the next
// registration gets 4, so deleted ids are not handed out again. After the first server is gone and
// a second one is published, the same channel registers afresh and gets 1 there.
TEST(TraceChannelRegistration, NewServerGivesNewRegistration)
{
    CLudTrace oChannel("CX", "x");
    int32_t nFirstId;
    {
        CCaptureTraceServer oFirst;
        CPublishedServer oPublished(oFirst);
        for (int i = 0; i < 3; ++i)
        {
            CLudTrace oOther("CO", "other");
            oOther.Trace(CLudTrace::ERROR, "push ids up");
        }
        oChannel.Trace(CLudTrace::ERROR, "first");
        nFirstId = oChannel.GetId();
        EXPECT_EQ(nFirstId, 4);
    }
    CCaptureTraceServer oSecond;
    CPublishedServer oPublished(oSecond);
    oChannel.Trace(CLudTrace::ERROR, "second");
    EXPECT_EQ(oChannel.GetId(), 1);
    const auto oLines = oSecond.WaitForLines(1);
    ASSERT_EQ(oLines.size(), 1u);
    EXPECT_EQ(oLines[0].m_strSource, "x/CX");
}

// FindIdByClassName returns the lower of the ids that share a class name. B traces first, so it
// registers first and holds the lower id. A class name with no registered channel gives -1.
TEST(TraceServerRegistry, TwoChannelsOfOneClassFindLowerId)
{
    CCaptureTraceServer oServer;
    CPublishedServer oPublished(oServer);
    CTcpLike oA;
    CTcpLike oB;
    oA.m_oTrace.SetName("A");
    oB.m_oTrace.SetName("B");
    oB.m_oTrace.Trace(CLudTrace::ERROR, "b first");
    oA.m_oTrace.Trace(CLudTrace::ERROR, "a second");
    EXPECT_NE(oA.m_oTrace.GetId(), oB.m_oTrace.GetId());
    EXPECT_EQ(oServer.FindIdByClassName("CLudTCPIPBase"), oB.m_oTrace.GetId());
    EXPECT_EQ(oServer.FindIdByClassName("CLudEvent"), -1);
    EXPECT_EQ(oServer.GetSourceName(oA.m_oTrace.GetId()), "A/CLudTCPIPBase");
}

// LevelToMask sets every bit from 0x01 up to the level's highest set bit, capped at the six bits
// of 0x3F. So 4 gives 0x07, 3 gives 0x03, and 64 or 0xFFFFFFFF give 0x3F.
TEST(TraceServerRegistry, LevelToMaskTable)
{
    struct Case
    {
        uint32_t nLevel;
        int32_t nMask;
    };
    const Case kCases[] = {
        {0, 0},     {1, 0x01},  {2, 0x03},  {3, 0x03},  {4, 0x07},  {7, 0x07},         {8, 0x0F},
        {15, 0x0F}, {16, 0x1F}, {31, 0x1F}, {32, 0x3F}, {64, 0x3F}, {0xFFFFFFFF, 0x3F},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CLudTraceServer::LevelToMask(c.nLevel), c.nMask) << c.nLevel;
    }
}

// An id the server does not know gets the server-wide mask and an empty source. Level changes for
// such an id leave the generation unchanged.
TEST(TraceServerRegistry, UnknownIdGetsServerMaskAndEmptySource)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(0x07);
    EXPECT_EQ(oServer.GetChannelMask(99), 0x07);
    EXPECT_EQ(oServer.GetSourceName(99), "");
    const int32_t nGeneration = oServer.GetGeneration();
    oServer.SetApplicationLevel(99, 0x3F);
    oServer.UpdateMonitorLevel(99, true);
    EXPECT_EQ(oServer.GetGeneration(), nGeneration);
}

// Four threads each trace 0 to 299 on a channel of their own. The writer may interleave the
// threads but must keep each source's entries in posting order. oNext checks this by expecting the
// next number for each source, starting from 0.
TEST(TraceServerWriter, EntriesArriveInPostingOrderFromManyThreads)
{
    CCaptureTraceServer oServer;
    CPublishedServer oPublished(oServer);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::vector<std::thread> oThreads;
    for (int t = 0; t < kThreads; ++t)
    {
        oThreads.emplace_back([t] {
            CLudTrace oChannel("CWorker", ("w" + std::to_string(t)).c_str());
            for (int i = 0; i < kPerThread; ++i)
            {
                LUD_TRACE(oChannel, CLudTrace::ERROR, i);
            }
        });
    }
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    const auto oLines = oServer.WaitForLines(kThreads * kPerThread);
    ASSERT_EQ(oLines.size(), size_t(kThreads * kPerThread));
    std::map<std::string, int> oNext;
    for (const auto& oLine : oLines)
    {
        EXPECT_EQ(std::stoi(oLine.m_strText), oNext[oLine.m_strSource]++) << oLine.m_strSource;
    }
    EXPECT_EQ(oNext.size(), size_t(kThreads));
}

// With the writer's wait set to an hour, only an explicit wake-up can make it write. 250 queued
// entries must still be queued after 100 ms, and the 251st must make the writer write all 251.
TEST(TraceServerWriter, MoreThanHalfABatchWakesTheWriterAtOnce)
{
    CLudTraceServer::STimings oSlow = CCaptureTraceServer::FastTimings();
    oSlow.m_nWriterWaitMs = 60 * 60 * 1000;  // only a wake-up can make it write
    CCaptureTraceServer oServer(oSlow);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    for (int i = 0; i < 250; ++i)
    {
        oChannel.Trace(CLudTrace::ERROR, "entry");
    }
    // Give a writer that wrongly wakes the chance to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(oServer.Lines().size(), 0u);
    EXPECT_EQ(oServer.GetQueueLength(), 250u);
    oChannel.Trace(CLudTrace::ERROR, "entry 251");
    EXPECT_EQ(oServer.WaitForLines(251).size(), 251u);
}

// Shutdown must write the queued entry, unpublish the server, and wait until the reference held in
// poHeld is released. The holder sets bReleased before calling Release, so seeing it true
// afterwards shows that Shutdown waited. The holder is joined before the server is destroyed.
TEST(TraceServerWriter, ShutdownWritesWhatWasQueuedAndWaitsForReferences)
{
    CLudTraceServer::STimings oSlow = CCaptureTraceServer::FastTimings();
    oSlow.m_nWriterWaitMs = 60 * 60 * 1000;
    auto poServer = std::make_unique<CCaptureTraceServer>(oSlow);
    SetTraceServer(poServer.get());
    CLudTrace oChannel("CX", "x");
    oChannel.Trace(CLudTrace::ERROR, "queued");
    CLudTraceServer* poHeld = GetTraceServer();
    ASSERT_EQ(poHeld, poServer.get());
    std::atomic<bool> bReleased{false};
    std::thread oHolder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bReleased = true;
        poHeld->Release();
    });
    poServer->Shutdown();
    EXPECT_TRUE(bReleased.load());
    EXPECT_EQ(GetTraceServer(), nullptr);
    const auto oLines = poServer->Lines();
    ASSERT_EQ(WithText(oLines, "queued").size(), 1u);
    oHolder.join();
    poServer.reset();
}

namespace
{
// Runs fnCall on a thread of its own while another thread holds the trace
// server lock; true when fnCall finished without waiting for that lock.
bool RunsWhileServerLockIsHeld(const std::function<void()>& fnCall)
{
    std::promise<void> oLocked;
    std::promise<void> oRelease;
    // The holder keeps g_oTraceServerMutex until oRelease is set, and oLocked tells the caller the
    // lock is taken before fnCall starts.
    std::thread oHolder([&] {
        CLudLock oLock(g_oTraceServerMutex);
        oLocked.set_value();
        oRelease.get_future().wait();
    });
    oLocked.get_future().wait();
    // fnCall runs on a separate thread so that a call blocked on the lock cannot hang the test; it
    // is given 10 s.
    std::packaged_task<void()> oTask(fnCall);
    std::future<void> oDone = oTask.get_future();
    std::thread oCaller(std::move(oTask));
    const bool bFinished = oDone.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The lock is released whatever the outcome, so a caller stuck on it can finish and both
    // threads can be joined.
    oRelease.set_value();
    oHolder.join();
    oCaller.join();
    return bFinished;
}
}  // namespace

// Runs once unpublished and once published. After the first query has registered the channel and
// cached the mask, DEBUG through LUD_TRACE and INFO through Trace must be decided from the cached
// mask while the lock is held. Neither may format text or keep a server reference.
TEST(TraceChannelFastPath, LevelOffTakesNoLockWithAndWithoutServer)
{
    for (const bool bServer : {false, true})
    {
        CCaptureTraceServer oServer;
        oServer.SetMask(CLudTrace::ERROR);
        std::unique_ptr<CPublishedServer> poPublished(bServer ? new CPublishedServer(oServer) : nullptr);
        CLudTrace oChannel("CX", "x");
        EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);  // registers, fetches the mask
        int nFormatted = 0;
        const bool bFinished = RunsWhileServerLockIsHeld([&] {
            for (int i = 0; i < 1000; ++i)
            {
                LUD_TRACE(oChannel, CLudTrace::DEBUG, "value " << ++nFormatted);
                oChannel.Trace(CLudTrace::INFO, "not posted");
            }
        });
        EXPECT_TRUE(bFinished) << "server " << bServer;
        EXPECT_EQ(nFormatted, 0);
        EXPECT_EQ(oServer.GetRefCount(), 0);
    }
}

// IsSilent reports the level off while no server exists, but must turn false once a server is
// published, with no other call on the channel in between. The DEBUG line then gets through, and
// the channel ends with the server's mask 0x0F.
TEST(TraceChannelFastPath, SilentChannelNoticesNewServer)
{
    CLudTrace oChannel("CX", "x");
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::ERROR), nullptr);
    EXPECT_TRUE(oChannel.IsSilent(CLudTrace::ERROR));
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING | CLudTrace::INFO | CLudTrace::DEBUG);
    CPublishedServer oPublished(oServer);
    EXPECT_FALSE(oChannel.IsSilent(CLudTrace::ERROR));
    LUD_TRACE(oChannel, CLudTrace::DEBUG, "after publication");
    const auto oLines = oServer.WaitForLines(1);
    ASSERT_EQ(oLines.size(), 1u);
    EXPECT_EQ(oLines[0].m_strText, "after publication");
    EXPECT_EQ(oChannel.GetMask(), 0x0F);
}

// Repeated off-level queries keep using the cached mask, yet the level change on the server is
// picked up by the very next trace. Switching back turns INFO off again, and no server reference
// is left behind.
TEST(TraceChannelFastPath, MaskChangedWhileSilentIsFetchedByNextCall)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::INFO), nullptr);
    }
    oServer.SetApplicationLevel(oChannel.GetId(), CLudTrace::INFO);
    LUD_TRACE(oChannel, CLudTrace::INFO, "info now");
    const auto oLines = oServer.WaitForLines(1);
    ASSERT_EQ(oLines.size(), 1u);
    EXPECT_EQ(oLines[0].m_strText, "info now");
    // And back: the level is off again without a lock.
    oServer.SetApplicationLevel(oChannel.GetId(), CLudTrace::ERROR);
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::INFO), nullptr);
    EXPECT_TRUE(oChannel.IsSilent(CLudTrace::INFO));
    EXPECT_EQ(oServer.GetRefCount(), 0);
}

// After SetName the channel stops reporting silent even for an off level, so the next query
// registers again. That query still returns no server for DEBUG, but the id stays the same and the
// source name is updated.
TEST(TraceChannelFastPath, RenameRegistersAgainEvenWhenLevelIsOff)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "old");
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);
    const int32_t nId = oChannel.GetId();
    ASSERT_NE(nId, -1);
    EXPECT_EQ(oServer.GetSourceName(nId), "old/CX");
    oChannel.SetName("new");
    EXPECT_FALSE(oChannel.IsSilent(CLudTrace::DEBUG));
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);
    EXPECT_EQ(oChannel.GetId(), nId);
    EXPECT_EQ(oServer.GetSourceName(nId), "new/CX");
}

// Once the server the channel registered with is no longer published, the next query clears the id
// and the registration.
TEST(TraceChannelFastPath, UnpublishedServerClearsIdOnNextCall)
{
    CLudTrace oChannel("CX", "x");
    {
        CCaptureTraceServer oServer;
        oServer.SetMask(CLudTrace::ERROR);
        CPublishedServer oPublished(oServer);
        EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);
        EXPECT_NE(oChannel.GetId(), -1);
    }
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);
    EXPECT_EQ(oChannel.GetId(), -1);
    EXPECT_FALSE(oChannel.IsRegistered());
}

// Four threads query DEBUG on one channel while the level is switched on. bAfter is read before
// the query, so a thread stops only after posting in a round that began after the switch; each
// thread also stops at a 10 s deadline. At least one post per thread is expected, every posted
// entry must be written, and all references must be given back.
TEST(TraceChannelFastPath, ManyThreadsOfOneChannelSeeALevelSwitchedOn)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR);
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    EXPECT_EQ(oChannel.GetServerForLevel(CLudTrace::DEBUG), nullptr);
    std::atomic<bool> bSwitched{false};
    std::atomic<int> nPosted{0};
    std::vector<std::thread> oThreads;
    for (int t = 0; t < 4; ++t)
    {
        oThreads.emplace_back([&] {
            const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Trace until one text after the switch got through.
            for (;;)
            {
                const bool bAfter = bSwitched.load();
                CLudTraceServer* poServer = oChannel.GetServerForLevel(CLudTrace::DEBUG);
                if (poServer != nullptr)
                {
                    oChannel.Trace(CLudTrace::DEBUG, "on", poServer);
                    ++nPosted;
                    if (bAfter)
                    {
                        return;
                    }
                }
                if (std::chrono::steady_clock::now() > tDeadline)
                {
                    return;
                }
            }
        });
    }
    oServer.SetApplicationLevel(oChannel.GetId(), CLudTrace::DEBUG);
    bSwitched = true;
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    EXPECT_GE(nPosted.load(), 4);
    EXPECT_EQ(oServer.WaitForLines(static_cast<size_t>(nPosted.load())).size(), static_cast<size_t>(nPosted.load()));
    EXPECT_EQ(oServer.GetRefCount(), 0);
}
