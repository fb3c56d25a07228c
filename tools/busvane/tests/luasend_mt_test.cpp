// Send scripts of the CANopen send dialog with the real Lua interpreter
// against the stand-in gateway over loopback: sending through the
// connection's handle, the state kept between runs, load errors in the
// window's "Lua error" box, errors traced as one line, refused script
// names, scripts that never end stopped by closing the dialog, scripts that
// cannot be stopped left behind without holding the dialog or the
// connection, and the example scripts beside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "blockingsendscripts.h"
#include "capturetraceserver.h"
#include "hexbytes.h"
#include "luascriptpath.h"
#include "senddatawindowcanopen.h"
#include "senddialogfixture.h"

using namespace FX;
using hexbytes::Bytes;

namespace
{
// The window as far as script errors go: records what it would show.
class CErrorSink : public CMessageLineSink
{
public:
    // Plain message lines are dropped; only script errors are recorded.
    void AddLine(const char*, size_t, FX::FXColor, int32_t) override {}
    // Every access takes the mutex, so errors posted from script threads and reads from the test
    // thread do not overlap.
    void PostScriptError(const char* pszText) override
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_vErrors.push_back(pszText);
    }
    // A copy is returned so that callers can index into it after the lock is released.
    std::vector<std::string> Errors() const
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_vErrors;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_vErrors.clear();
    }

private:
    mutable std::mutex m_oMutex;
    std::vector<std::string> m_vErrors;
};

// What the process writes to its standard output (a script's print) while
// the object lives goes to a file.
class CStdoutCapture
{
public:
    // stdout is flushed first so that output written before the capture still reaches the real
    // stream. File descriptor 1 is saved with dup and then pointed at the freshly truncated file
    // with dup2. The FILE can be closed straight away because descriptor 1 keeps its own reference
    // to the file.
    explicit CStdoutCapture(const std::string& strFile) : m_strFile(strFile)
    {
        std::fflush(stdout);
        m_nSaved = dup(STDOUT_FILENO);
        std::FILE* pFile = std::fopen(strFile.c_str(), "w");
        dup2(fileno(pFile), STDOUT_FILENO);
        std::fclose(pFile);
    }
    CStdoutCapture(const CStdoutCapture&) = delete;
    CStdoutCapture& operator=(const CStdoutCapture&) = delete;
    ~CStdoutCapture() { Restore(); }
    // Flushing first makes sure a script's buffered print has reached the file before it is read.
    std::string Text()
    {
        std::fflush(stdout);
        return CFileTestDir::Read(m_strFile);
    }
    // Setting m_nSaved to -1 makes a second call do nothing, so an explicit Restore followed by
    // the destructor restores only once.
    void Restore()
    {
        if (m_nSaved >= 0)
        {
            std::fflush(stdout);
            dup2(m_nSaved, STDOUT_FILENO);
            close(m_nSaved);
            m_nSaved = -1;
        }
    }

private:
    std::string m_strFile;
    int m_nSaved = -1;
};

// SetUp clears the send dialog's shared Values, points the script base at the temporary program
// directory, turns the connection's send script on (the third LuaSettings argument) and routes its
// window to oErrors. TearDown closes the dialog before the base is cleared and the base fixture
// tears down.
struct LuaSendTest : SendDialogTest
{
    CFileTestDir oProgram;
    CErrorSink oErrors;
    std::unique_ptr<CSendDataWindowCANOpen> poDialog;

    void SetUp() override
    {
        SendDialogTest::SetUp();
        CSendDataWindowCANOpen::Values().Reset();
        CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
        oDevice.SetLuaSettings(false, "", true, "");
        oDevice.SetWindow(&oErrors);
    }
    void TearDown() override
    {
        poDialog.reset();
        CLuaScriptPath::SetBaseDirectory("");
        SendDialogTest::TearDown();
    }
    // The sink is set again after Open, so the connection opened there reports its errors into
    // oErrors.
    void OpenGateway(const char* pszAddress)
    {
        Open(pszAddress);
        oDevice.SetWindow(&oErrors);
    }
    // The script lua/send/<name> and the LuaSend setting naming it.
    void Script(const char* pszName, const std::string& strText)
    {
        oProgram.WriteFile(std::string("lua/send/") + pszName, strText);
        App().SetLuaSend(pszName);
    }
    CSendDataWindowCANOpen* Dialog() { return MakeDialog(poDialog); }
    void PressStart() { Command(poDialog.get(), CSendDataWindowCANOpen::ID_LUASEND); }
    // The thread is checked for null first, because there is none before the first press.
    bool Running() const
    {
        return poDialog->GetLuaSendThread() != nullptr && poDialog->GetLuaSendThread()->IsRunningScript();
    }
    // The run has ended and the dialog has the button back.
    bool WaitRunEnded()
    {
        return PumpUntil([&] {
            return poDialog->GetLuaSendThread() != nullptr &&
                   poDialog->GetLuaSendThread()->GetState() == CLudThread::STATE_ENDED &&
                   Enabled(poDialog->GetLuaSendButton());
        });
    }
    // This counts every frame written to the CAN side so far that carries the given identifier.
    size_t Count(uint32_t nIdentifier) const
    {
        size_t nCount = 0;
        for (const CCorvexSimCANFrame& oFrame : oCAN.GetWrittenFrames())
        {
            nCount += oFrame.m_nIdentifier == nIdentifier ? 1 : 0;
        }
        return nCount;
    }
};

// With the third LuaSettings argument false, a newly made dialog has no send button at all, not
// just a disabled one.
TEST_F(LuaSendTest, ButtonOnlyWithTheConnectionsSendScriptOn)
{
    Dialog();
    ASSERT_NE(poDialog->GetLuaSendButton(), nullptr);
    EXPECT_TRUE(Enabled(poDialog->GetLuaSendButton()));
    oDevice.SetLuaSettings(false, "", false, "");
    Dialog();
    EXPECT_EQ(poDialog->GetLuaSendButton(), nullptr);
}

// The global runs lives in the Lua state, and the second press calls runsend in that same state.
// So runs is 1 and then 2, giving identifier 0x120 + 1 = 0x121 with data 01 02 01, and then 0x122
// with data 01 02 02.
TEST_F(LuaSendTest, ScriptSendsThroughTheConnectionsHandleAndKeepsItsStateBetweenRuns)
{
    OpenGateway("127.0.15.30");
    Script("twice.lua",
           "runs = 0\n"
           "function runsend(handle)\n"
           "  runs = runs + 1\n"
           "  LS_CANWrite(handle, 0x120 + runs, 3, {1, 2, runs})\n"
           "end\n");
    Dialog();
    PressStart();
    ASSERT_TRUE(WaitRunEnded());
    CCorvexSimCANFrame oFrame = LastWritten(1);
    EXPECT_EQ(oFrame.m_nIdentifier, 0x121u);
    EXPECT_EQ(oFrame.m_strData, Bytes("01 02 01"));
    PressStart();
    ASSERT_TRUE(WaitRunEnded());
    oFrame = LastWritten(2);
    EXPECT_EQ(oFrame.m_nIdentifier, 0x122u);
    EXPECT_EQ(oFrame.m_strData, Bytes("01 02 02"));
    EXPECT_TRUE(oErrors.Errors().empty());
}

// Once the frame 0x301 has arrived, runsend is known to be inside its long LS_Sleep. The button
// must be disabled at that point, and the run is left for TearDown's close to stop.
TEST_F(LuaSendTest, ButtonIsDisabledWhileRunsendRuns)
{
    OpenGateway("127.0.15.31");
    Script("wait.lua",
           "function runsend(handle)\n"
           "  LS_CANWrite(handle, 0x301, 0, nil)\n"
           "  LS_Sleep(600000)\n"
           "end\n");
    Dialog();
    PressStart();
    LastWritten(1);
    ASSERT_TRUE(PumpUntil([&] { return !Enabled(poDialog->GetLuaSendButton()); }));
    EXPECT_TRUE(Running());
}

// Three ways a runsend never returns: a bare Lua loop, a loop of sleeps, and a loop of receives
// with -1. Each dialog close must stop the script without posting any error. The same file name is
// rewritten each round.
TEST_F(LuaSendTest, ScriptsThatNeverEndAreStoppedByClosingTheDialog)
{
    OpenGateway("127.0.15.32");
    const char* const kScripts[] = {
        "function runsend(h) while true do end end\n",
        "function runsend(h) while true do LS_Sleep(100000) end end\n",
        "function runsend(h) while true do LS_CANGetMessage(h, -1) end end\n",
    };
    for (const char* pszScript : kScripts)
    {
        Script("forever.lua", pszScript);
        Dialog();
        PressStart();
        ASSERT_TRUE(PumpUntil([&] { return Running(); })) << pszScript;
        poDialog.reset();
    }
    EXPECT_TRUE(oErrors.Errors().empty());
}

// The loop sits in the loaded chunk, so runsend is never reached. The wait is therefore on
// IsRunning, not on Running(), which asks about the script run.
TEST_F(LuaSendTest, EndlessTopLevelIsStoppedByClosingTheDialogWithoutABox)
{
    Script("toplevel.lua", "x = 0\nwhile true do x = x + 1 end\n");
    Dialog();
    PressStart();
    ASSERT_TRUE(PumpUntil([&] { return poDialog->GetLuaSendThread()->IsRunning(); }));
    poDialog.reset();
    EXPECT_TRUE(oErrors.Errors().empty());
}

// Each blocking script writes its marker once it is inside its blocking call. Only then is the
// dialog closed. The close must return within CLOSE_BOUND, with the entry's fnRescue given the Lua
// state and the stdin pipe.
TEST_F(LuaSendTest, ClosingTheDialogReturnsAtOnceWhateverTheScriptDoes)
{
    OpenGateway("127.0.15.36");
    CStdinPipe oStdin;
    ASSERT_TRUE(oStdin.IsValid());
    for (const SBlockingScript& c : kBlockingScripts)
    {
        const std::string strMarker = oProgram.Path(std::string("inside ") + c.pszName);
        Script("blocking.lua", BlockingScriptText(c, strMarker));
        Dialog();
        PressStart();
        ASSERT_TRUE(PumpUntil([&] { return access(strMarker.c_str(), F_OK) == 0; })) << c.pszName;
        SBlockingContext oContext;
        oContext.m_pState = poDialog->GetLuaState();
        oContext.m_poStdin = &oStdin;
        // Taking a snapshot of the left count before the close lets the difference count only the
        // threads that this close left behind.
        const size_t nLeft = CLuaSendThread::GetLeftCount();
        std::chrono::milliseconds oTaken{0};
        EXPECT_TRUE(ReturnsUnrescued([&] { poDialog.reset(); }, [&] { c.fnRescue(oContext); }, &oTaken))
            << c.pszName;
        EXPECT_LT(oTaken.count(), CLOSE_BOUND.count()) << c.pszName;
        // A thread that did not end is reported once, with the script's name.
        const size_t nNewlyLeft = CLuaSendThread::GetLeftCount() - nLeft;
        // Scripts not flagged may or may not be left; either way, the number of boxes below must
        // equal the number of threads newly left.
        if (c.bNeverComesBackInTime)
        {
            EXPECT_EQ(nNewlyLeft, 1u) << c.pszName;
        }
        // Pending events are run so that errors posted by the threads reach the sink before it is
        // read.
        TestApplication()->runWhileEvents();
        const std::vector<std::string> vErrors = oErrors.Errors();
        ASSERT_EQ(vErrors.size(), nNewlyLeft) << c.pszName;
        for (const std::string& strError : vErrors)
        {
            EXPECT_NE(strError.find("left running"), std::string::npos) << strError;
            EXPECT_NE(strError.find("blocking.lua"), std::string::npos) << strError;
        }
        // The sink is cleared so that the next script's box count starts from zero.
        oErrors.Clear();
    }
    // No frame with AFTER_BLOCK_ID may have been written, so no script went on past its block to
    // send.
    Marker(0x7EE);
    EXPECT_EQ(Count(AFTER_BLOCK_ID), 0u);
}

// The test builds its own connection and dialog rather than the fixture's, so the connection can
// be destroyed while the script is still left in its input wait.
TEST_F(LuaSendTest, AScriptThatComesBackAfterItsDialogAndConnectionWentTouchesNeither)
{
    CTraceCapture oTrace;
    ASSERT_EQ(oSim.Start("127.0.15.37", 0), 0);
    std::unique_ptr<CCANDevice> poConnection(new CCANDevice);
    poConnection->Init("127.0.15.37", oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
    ASSERT_EQ(poConnection->Connect(), 0);
    poConnection->SetLuaSettings(false, "", true, "");
    poConnection->SetWindow(&oErrors);
    CStdinPipe oStdin;
    ASSERT_TRUE(oStdin.IsValid());
    SBlockingContext oContext;
    oContext.m_poStdin = &oStdin;
    // This entry blocks reading standard input until oStdin is released.
    const SBlockingScript& oWaiting = kBlockingScripts[BLOCKING_INPUT];
    const std::string strMarker = oProgram.Path("inside");
    Script("comesback.lua", BlockingScriptText(oWaiting, strMarker));
    Show();
    std::unique_ptr<CSendDataWindowCANOpen> poOwnDialog(new CSendDataWindowCANOpen(poWindow, poConnection.get()));
    poOwnDialog->create();
    Command(poOwnDialog.get(), CSendDataWindowCANOpen::ID_LUASEND);
    ASSERT_TRUE(PumpUntil([&] { return access(strMarker.c_str(), F_OK) == 0; }));

    std::chrono::milliseconds oTaken{0};
    EXPECT_TRUE(ReturnsUnrescued([&] { poOwnDialog.reset(); }, [&] { oWaiting.fnRescue(oContext); }, &oTaken));
    EXPECT_LT(oTaken.count(), CLOSE_BOUND.count());
    TestApplication()->runWhileEvents();
    ASSERT_EQ(oErrors.Errors().size(), 1u);
    EXPECT_NE(oErrors.Errors()[0].find("comesback.lua"), std::string::npos) << oErrors.Errors()[0];
    // The window goes, then the connection.
    poConnection->ClearWindow();
    EXPECT_TRUE(ReturnsUnrescued([&] { poConnection.reset(); }, [&] { oWaiting.fnRescue(oContext); }, &oTaken));
    EXPECT_LT(oTaken.count(), CLOSE_BOUND.count());
    // This waits until the simulator has seen the connection's link close.
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));

    // Back from its input, the script meets its stop and ends; it reached
    // neither the dialog nor the connection (the sanitizers would say so),
    // sent nothing and showed nothing.
    const uint64_t nWritten = oCAN.GetWrittenCount();
    oStdin.Release();
    const CCaptureTraceServer::SLine oLine = oTrace.WaitForText("runsend: ");
    EXPECT_EQ(oLine.m_nLevel, CLudTrace::WARNING);
    EXPECT_NE(oLine.m_strText.find("Script stopped"), std::string::npos) << oLine.m_strText;
    EXPECT_EQ(oCAN.GetWrittenCount(), nWritten);
    EXPECT_EQ(Count(AFTER_BLOCK_ID), 0u);
    TestApplication()->runWhileEvents();
    EXPECT_EQ(oErrors.Errors().size(), 1u);
}

// The simulator never answers INFO, and the connection is built with a 3000 ms client time-out.
TEST_F(LuaSendTest, AScriptLeftInAGatewayCallComesOutOfItWhenItsConnectionGoes)
{
    // INFO of a CAN gateway; its answer never comes, so the script waits in
    // the client for the client's time-out, which no stop request ends.
    constexpr uint16_t INFO = 0x0209;
    constexpr int32_t CLIENT_TIMEOUT_MS = 3000;
    CTraceCapture oTrace;
    ASSERT_EQ(oSim.Start("127.0.15.39", 0), 0);
    oSim.SetFault(INFO, CCorvexSimFault::NoReply());
    std::unique_ptr<CCANDevice> poConnection(new CCANDevice(CLIENT_TIMEOUT_MS));
    poConnection->Init("127.0.15.39", oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
    ASSERT_EQ(poConnection->Connect(), 0);
    poConnection->SetLuaSettings(false, "", true, "");
    poConnection->SetWindow(&oErrors);
    Script("asking.lua", "function runsend(h) LS_DeviceInfo(h); LS_GetTime() end\n");
    Show();
    std::unique_ptr<CSendDataWindowCANOpen> poOwnDialog(new CSendDataWindowCANOpen(poWindow, poConnection.get()));
    poOwnDialog->create();
    Command(poOwnDialog.get(), CSendDataWindowCANOpen::ID_LUASEND);
    ASSERT_TRUE(oSim.GetLog().WaitForCommand(INFO, WAIT_MS));
    const size_t nLeft = CLuaSendThread::GetLeftCount();
    std::chrono::milliseconds oTaken{0};
    // The rescue is empty, since nothing outside can end the wait. Closing the dialog must still
    // return quickly and leave exactly one more thread behind.
    EXPECT_TRUE(ReturnsUnrescued([&] { poOwnDialog.reset(); }, [] {}, &oTaken));
    EXPECT_LT(oTaken.count(), CLOSE_BOUND.count());
    EXPECT_EQ(CLuaSendThread::GetLeftCount(), nLeft + 1);

    // The connection drops its link before its client goes: the call comes
    // out, the script meets its stop and ends.
    poConnection->ClearWindow();
    EXPECT_TRUE(ReturnsUnrescued([&] { poConnection.reset(); }, [] {}, &oTaken));
    // The bound is the client time-out, so a connection reset that merely waited for the time-out
    // would fail this check.
    EXPECT_LT(oTaken.count(), CLIENT_TIMEOUT_MS);
    const CCaptureTraceServer::SLine oLine = oTrace.WaitForText("runsend: ");
    EXPECT_NE(oLine.m_strText.find("Script stopped"), std::string::npos) << oLine.m_strText;
}

// The script writes its marker during load and then blocks in io.read, before runsend is even
// defined. The long bracket [[ ]] keeps the path free of escape handling.
TEST_F(LuaSendTest, APressWhileTheScriptStillLoadsDoesNotWaitForIt)
{
    CStdinPipe oStdin;
    ASSERT_TRUE(oStdin.IsValid());
    SBlockingContext oContext;
    oContext.m_poStdin = &oStdin;
    const std::string strMarker = oProgram.Path("loading");
    Script("loading.lua", "io.open([[" + strMarker + "]], 'w'):close()\nio.read()\nfunction runsend(h) end\n");
    Dialog();
    PressStart();
    ASSERT_TRUE(PumpUntil([&] { return access(strMarker.c_str(), F_OK) == 0; }));
    std::chrono::milliseconds oTaken{0};
    // A second press during the load must return without waiting; the rescue releases stdin only
    // if it does not.
    EXPECT_TRUE(ReturnsUnrescued([&] { PressStart(); }, [&] { oStdin.Release(); }, &oTaken));
    EXPECT_LT(oTaken.count(), CLOSE_BOUND.count());
    // The first press's load goes on; closing leaves it behind.
    EXPECT_TRUE(ReturnsUnrescued([&] { poDialog.reset(); }, [&] { oStdin.Release(); }, &oTaken));
    EXPECT_LT(oTaken.count(), CLOSE_BOUND.count());
    TestApplication()->runWhileEvents();
    // Exactly one box must result: the left load reported under its script name.
    ASSERT_EQ(oErrors.Errors().size(), 1u);
    EXPECT_NE(oErrors.Errors()[0].find("loading.lua"), std::string::npos) << oErrors.Errors()[0];
}

// These are three shapes of multi-line error raised inside runsend: a message with "\n" that keeps
// its position prefix, "\r\n" with level 0, and a traceback. nEntries grows across the cases
// because the trace capture keeps every line.
TEST_F(LuaSendTest, AnErrorInsideRunsendIsOneTraceEntryThatHoldsAllItsLines)
{
    CTraceCapture oTrace;
    struct Case
    {
        const char* pszScript;
        const char* pszFirst;
        const char* pszSecond;
    };
    const Case kCases[] = {
        {"function runsend(h) error('first\\nsecond') end\n", "first", "second"},
        {"function runsend(h) error('first\\r\\nsecond', 0) end\n", "first", "second"},
        {"function runsend(h) error(debug.traceback('first'), 0) end\n", "first", "stack traceback:"},
    };
    size_t nEntries = 0;
    for (const Case& c : kCases)
    {
        Script("lines.lua", c.pszScript);
        Dialog();
        PressStart();
        ASSERT_TRUE(WaitRunEnded()) << c.pszScript;
        ++nEntries;
        ASSERT_TRUE(WaitUntil([&] { return oTrace.CountTexts("runsend: ") >= nEntries; })) << c.pszScript;
        std::vector<std::string> vEntries;
        for (const CCaptureTraceServer::SLine& oLine : oTrace.Lines())
        {
            // rfind at position 0 is a starts-with test for "runsend: ".
            if (oLine.m_strText.rfind("runsend: ", 0) == 0)
            {
                vEntries.push_back(oLine.m_strText);
            }
        }
        ASSERT_EQ(vEntries.size(), nEntries) << c.pszScript;
        const std::string& strEntry = vEntries.back();
        // The entry must contain no carriage return and no line feed.
        EXPECT_EQ(strEntry.find_first_of("\r\n"), std::string::npos) << strEntry;
        const size_t nFirst = strEntry.find(c.pszFirst);
        EXPECT_NE(nFirst, std::string::npos) << strEntry;
        // Searching from nFirst checks that the second part comes after the first.
        EXPECT_NE(strEntry.find(c.pszSecond, nFirst), std::string::npos) << strEntry;
        EXPECT_TRUE(oErrors.Errors().empty()) << c.pszScript;
    }
}

// Scripts really exist at the refused relative places, so the refusal comes from the name, not
// from the file being absent.
TEST_F(LuaSendTest, NamesOutsideTheSendFolderAreRefusedInTheLuaErrorBox)
{
    OpenGateway("127.0.15.33");
    oProgram.WriteFile("lua/evil.lua", "function runsend(h) LS_CANWrite(h, 0x666, 0, nil) end\n");
    oProgram.WriteFile("lua/send/sub/evil.lua", "function runsend(h) LS_CANWrite(h, 0x666, 0, nil) end\n");
    struct Case
    {
        const char* pszName;
        const char* pszReason;
    };
    const Case kCases[] = {
        {"../evil.lua", "not a plain file name"},
        {"sub/evil.lua", "not a plain file name"},
        {"..", "not a plain file name"},
        {"/etc/passwd", "not a plain file name"},
        {"missing.lua", "not in the script folder"},
        {"", "No script is chosen"},
    };
    size_t nErrors = 0;
    for (const Case& c : kCases)
    {
        App().SetLuaSend(c.pszName);
        Dialog();
        PressStart();
        // Each press must add exactly one box. After that the thread ends and the button is usable
        // again.
        ASSERT_TRUE(PumpUntil([&] { return oErrors.Errors().size() > nErrors; })) << c.pszName;
        ++nErrors;
        EXPECT_NE(oErrors.Errors().back().find(c.pszReason), std::string::npos) << oErrors.Errors().back();
        ASSERT_TRUE(PumpUntil([&] { return poDialog->GetLuaSendThread()->GetState() == CLudThread::STATE_ENDED; }));
        EXPECT_TRUE(Enabled(poDialog->GetLuaSendButton()));
    }
    EXPECT_EQ(oErrors.Errors().size(), nErrors);
    Marker(0x7EE);
    // Count(0x666) is zero only if none of the refused names ran.
    EXPECT_EQ(Count(0x666), 0u);
}

TEST_F(LuaSendTest, LoadErrorsAreShownAndTheNextPressLoadsAgain)
{
    struct Case
    {
        const char* pszScript;
        const char* pszError;
    };
    const Case kCases[] = {
        {"function runsend(h)\n  LS_CANWrite(h, 1, 0, nil\nend\n", "broken.lua:3:"},
        {"error('stopped at the top')\n", "stopped at the top"},
        {"LS_Sleep(1)\n", "LS_Sleep"},
        {"error({})\n", "(error object is a table value)"},
    };
    for (const Case& c : kCases)
    {
        Script("broken.lua", c.pszScript);
        Dialog();
        for (int nPress = 1; nPress <= 2; ++nPress)
        {
            PressStart();
            ASSERT_TRUE(PumpUntil([&] { return oErrors.Errors().size() == static_cast<size_t>(nPress); }))
                << c.pszScript;
            EXPECT_NE(oErrors.Errors().back().find(c.pszError), std::string::npos) << oErrors.Errors().back();
            EXPECT_EQ(poDialog->GetLuaState(), nullptr);
            // The thread posts the error before it ends; a press before its
            // end is ignored.
            ASSERT_TRUE(PumpUntil([&] { return poDialog->GetLuaSendThread()->GetState() == CLudThread::STATE_ENDED; }));
        }
        // The dialog closes and events run before the sink is cleared, so no late box spills into
        // the next case.
        poDialog.reset();
        TestApplication()->runWhileEvents();
        oErrors.Clear();
    }
}

// The box keeps the text byte for byte. In the trace entry, each line break, whether "\n" or
// "\r\n", becomes one space, and the expected text ends with a tab.
TEST_F(LuaSendTest, ALoadErrorKeepsItsLineBreaksInTheBoxButNotInTheTraceEntry)
{
    CTraceCapture oTrace;
    Script("lines.lua", "error('first\\nsecond\\r\\nthird', 0)\n");
    Dialog();
    PressStart();
    ASSERT_TRUE(PumpUntil([&] { return !oErrors.Errors().empty(); }));
    EXPECT_EQ(oErrors.Errors()[0], "first\nsecond\r\nthird");
    const std::string strEntry = "Send script " + oProgram.Path() + "/lua/send/lines.lua: first second third\t";
    EXPECT_EQ(oTrace.WaitForText(strEntry).m_nLevel, CLudTrace::WARNING);
}

// These scripts all load successfully, so the Lua state stays non-null. Failures inside runsend,
// or a missing runsend, post no box.
TEST_F(LuaSendTest, ErrorsInsideRunsendAndAMissingRunsendShowNothing)
{
    const char* const kScripts[] = {
        "function runsend(h) error('inside') end\n",
        "-- no runsend here\n",
        "function runsend(h) local t = nil; return t.x end\n",
    };
    for (const char* pszScript : kScripts)
    {
        Script("quiet.lua", pszScript);
        Dialog();
        PressStart();
        ASSERT_TRUE(WaitRunEnded()) << pszScript;
        EXPECT_NE(poDialog->GetLuaState(), nullptr);
        EXPECT_TRUE(oErrors.Errors().empty()) << pszScript;
    }
}

// The example scripts as the build puts them beside the program.
struct LuaSendExampleTest : LuaSendTest
{
    // The base is replaced with BUSVANE_PROGRAM_DIR after the parent SetUp. The inherited TearDown
    // clears it again.
    void SetUp() override
    {
        LuaSendTest::SetUp();
        CLuaScriptPath::SetBaseDirectory(BUSVANE_PROGRAM_DIR);
    }
};

// The first three frames carry identifier 0x100 and eight bytes, with the first byte counting 0,
// 1, 2 and the rest zero. Once the dialog is closed, the 0x100 count must not grow across event
// processing and a second Marker.
TEST_F(LuaSendExampleTest, CounterSendsACountingFrameUntilTheDialogCloses)
{
    OpenGateway("127.0.15.34");
    App().SetLuaSend("counter.lua");
    Dialog();
    PressStart();
    const std::vector<CCorvexSimCANFrame> vFrames = WaitWritten(3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(vFrames[i].m_nIdentifier, 0x100u);
        EXPECT_EQ(vFrames[i].m_strData, std::string(1, static_cast<char>(i)) + std::string(7, '\0')) << i;
    }
    poDialog.reset();
    Marker(0x7EE);
    const size_t nCounted = Count(0x100);
    TestApplication()->runWhileEvents();
    Marker(0x7EF);
    EXPECT_EQ(Count(0x100), nCounted);
    EXPECT_TRUE(oErrors.Errors().empty());
}

TEST_F(LuaSendExampleTest, DeviceTypeReadsObject1000OfNodeTwoBySDO)
{
    OpenGateway("127.0.15.35");
    App().SetLuaSend("devicetype.lua");
    Dialog();
    // Output is captured from just before the press, so the script's print lands in the file.
    CStdoutCapture oOutput(oProgram.Path("stdout.txt"));
    PressStart();
    CCorvexSimRequest oRequest;
    ASSERT_TRUE(oSim.GetLog().WaitForCommand(CCorvexSimCANopen::SDO_READ, WAIT_MS, &oRequest));
    ASSERT_GE(oRequest.m_strPayload.size(), 4u);
    EXPECT_EQ(oRequest.m_strPayload.substr(0, 4), Bytes("02 00 10 00"));
    const bool bEnded = WaitRunEnded();
    const std::string strOutput = oOutput.Text();
    // The capture is read, then restored, before the ASSERT, so a failure message is written to
    // the real stdout.
    oOutput.Restore();
    ASSERT_TRUE(bEnded);
    EXPECT_NE(strOutput.find("devicetype.lua: node 2: device type 0x00000191 (profile 401"), std::string::npos)
        << strOutput;
    EXPECT_TRUE(oErrors.Errors().empty());
}
}  // namespace
