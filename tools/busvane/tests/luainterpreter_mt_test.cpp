// Interpreter scripts of a connection with the real Lua interpreter against
// the stand-in gateway over loopback, a recording sink in place of the
// window: the script's lines instead of the frame lines, telegrams sent
// through the script handle, the eight arguments of interpret, one error
// per connection and the retry after a failed load, reloads from the
// program's directory only, refused script names, CANopen lines and the
// data file while the interpreter is on, the two functions' argument
// checks, handles of connections that are gone, a script that never
// returns stopped when its connection goes or when it has run too long (in
// interpret or in its top level), also when it took its hook away, a script
// blocked in a C function left without holding other connections, sends,
// reloads or the sign-off, and error texts traced as one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "blockingfifo.h"
#include "candevice.h"
#include "capturetraceserver.h"
#include "connectionsignoff.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "corvexsimfault.h"
#include "file_test_dir.h"
#include "hexbytes.h"
#include "interpreterrescue.h"
#include "linecolors.h"
#include "luascriptoutput.h"
#include "luascriptpath.h"
#include "recordingsink.h"
#include "scripthandletable.h"
#include "waituntil.h"

using hexbytes::Bytes;
using hexbytes::Hex;

namespace
{

// What the script functions print, read from a file (they flush every
// line). The connection whose scripts print goes first.
class CScriptOutput
{
public:
    explicit CScriptOutput(const std::string& strFile) : m_strFile(strFile)
    {
        m_pFile = std::fopen(strFile.c_str(), "w");
        SetScriptOutput(m_pFile);
    }
    CScriptOutput(const CScriptOutput&) = delete;
    CScriptOutput& operator=(const CScriptOutput&) = delete;
    ~CScriptOutput()
    {
        SetScriptOutput(nullptr);
        std::fclose(m_pFile);
    }
    // What was printed since the last call.
    std::string Take()
    {
        const std::string strAll = CFileTestDir::Read(m_strFile);
        const std::string strNew = strAll.substr(m_nTaken);
        m_nTaken = strAll.size();
        return strNew;
    }

private:
    std::string m_strFile;
    std::FILE* m_pFile = nullptr;
    size_t m_nTaken = 0;
};

struct Interpreter : ::testing::Test
{
    CFileTestDir oProgram;
    CRecordingSink oSink;
    CCorvexSim oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN oCAN{oSim};
    std::unique_ptr<CScriptOutput> poOutput;
    std::unique_ptr<CCANDevice> poDevice;

    void SetUp() override { CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/"); }
    void TearDown() override
    {
        poDevice.reset();
        poOutput.reset();
        oSim.Stop();
        CLuaScriptPath::SetBaseDirectory("");
    }
    // lua/interpret/<name> below the program's directory.
    void Script(const std::string& strName, const std::string& strText)
    {
        CFileTestDir::Write(oProgram.Path("lua/interpret/" + strName), strText);
    }
    // A connection to the gateway with the interpreter on and the sink as its window.
    std::unique_ptr<CCANDevice> Connect(const std::string& strScript, CMessageLineSink* poSink)
    {
        std::unique_ptr<CCANDevice> poNew = std::make_unique<CCANDevice>();
        poNew->Init(oSim.GetAddress(), oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        poNew->SetWindowSettings(100, 1, false, true, true, "", false, false);
        poNew->SetLuaSettings(true, strScript, false, "");
        EXPECT_EQ(poNew->Connect(), 0);
        EXPECT_EQ(poNew->ApplyFilterAndConfig(), 0);
        poNew->SetWindow(poSink);
        return poNew;
    }
    void Start(const char* pszAddress, const std::string& strScript)
    {
        ASSERT_EQ(oSim.Start(pszAddress, 0), 0);
        poDevice = Connect(strScript, &oSink);
    }
    // A frame on the bus (to every connection, or to one); true once the
    // connection has handed it over.
    bool Receive(CCANDevice& oDevice, uint32_t nIdentifier, const char* pszData, uint8_t nFlags = 0,
                 uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS)
    {
        const uint32_t nBefore = oDevice.GetReceivedCount();
        CCorvexSimCANFrame oFrame;
        oFrame.m_nIdentifier = nIdentifier;
        oFrame.m_nFlags = nFlags;
        oFrame.m_strData = Bytes(pszData);
        oCAN.PutOnBus(oFrame, nConnection);
        return WaitUntil([&] { return oDevice.GetReceivedCount() > nBefore; });
    }
    bool Receive(uint32_t nIdentifier, const char* pszData, uint8_t nFlags = 0)
    {
        return Receive(*poDevice, nIdentifier, pszData, nFlags);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> oTexts;
        for (const CRecordingSink::SLine& oLine : oSink.Lines())
        {
            oTexts.push_back(oLine.m_strText);
        }
        return oTexts;
    }
};

// A script whose interpret runs the call of case i (its pszCall, h being
// the script handle) for a telegram with identifier i.
template <class TCase, size_t N>
std::string CaseScript(const TCase (&aoCases)[N])
{
    std::string strScript = "CASES = {}\n";
    for (size_t i = 0; i < N; ++i)
    {
        strScript += "CASES[" + std::to_string(i) + "] = function(h) " + aoCases[i].pszCall + " end\n";
    }
    return strScript + "function interpret(h, id) local f = CASES[id] if f then f(h) end end\n";
}

bool Contains(const std::string& s, const std::string& strPart)
{
    return s.find(strPart) != std::string::npos;
}

bool FileExists(const std::string& strPath)
{
    return access(strPath.c_str(), F_OK) == 0;
}

// The time-out's text in the window's box, whose last line is the script's name.
const char* const TIMED_OUT_TEXT =
    "The interpreter script did not return within 5 s. It is stopped until it is reloaded:\n";
// The box's text when a script's thread did not come back and is left.
const char* const LEFT_TEXT =
    "The interpreter script did not come back within 6 s: it waits in a function that no time limit reaches (such "
    "as io.read or os.execute). Its thread is left; until it comes back, no interpreter script runs:\n";

// The process's standard output goes into a file while the object lives
// (Lua's print writes there).
class CStandardOutputToFile
{
public:
    explicit CStandardOutputToFile(const std::string& strFile)
    {
        std::fflush(stdout);
        m_hSaved = dup(STDOUT_FILENO);
        const int hFile = open(strFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(hFile, STDOUT_FILENO);
        close(hFile);
    }
    CStandardOutputToFile(const CStandardOutputToFile&) = delete;
    CStandardOutputToFile& operator=(const CStandardOutputToFile&) = delete;
    ~CStandardOutputToFile()
    {
        std::fflush(stdout);
        dup2(m_hSaved, STDOUT_FILENO);
        close(m_hSaved);
    }

private:
    int m_hSaved = -1;
};

// The first bytes of a file.
std::string FileStart(const std::string& strFile, size_t nBytes)
{
    std::string strText(nBytes, '\0');
    std::FILE* pFile = std::fopen(strFile.c_str(), "rb");
    if (pFile == nullptr)
    {
        return std::string();
    }
    strText.resize(std::fread(&strText[0], 1, nBytes, pFile));
    std::fclose(pFile);
    return strText;
}

long PreciseSeconds()
{
    timespec oNow{};
    clock_gettime(CLOCK_REALTIME, &oNow);
    return static_cast<long>(oNow.tv_sec);
}

}  // namespace

TEST_F(Interpreter, ScriptLinesReplaceTheFrameLinesAndTelegramsGoOutThroughTheHandle)
{
    Script("answer.lua", R"(
function interpret(h, id, len, data, flags, received)
  LS_AddMessageToQueue(h, string.format("id=%X len=%d d1=%d d8=%d flags=%d rx=%s",
                                        id, len, data[1], data[8], flags, tostring(received)), "Yellow", id)
  if received then
    LS_SendTelegram(h, id + 1, flags, 3, {data[1], data[2], 0x7F})
  end
end
)");
    Start("127.0.18.1", "answer.lua");
    ASSERT_TRUE(Receive(0x123, "01 02"));
    ASSERT_TRUE(Receive(0x1ABCDEF, "FF EE DD CC BB AA 99 88", CCANFrame::FLAG_EXTENDED));
    ASSERT_TRUE(oCAN.WaitForWrittenCount(2, TEST_WAIT_MS));
    const std::vector<CCorvexSimCANFrame> oWritten = oCAN.GetWrittenFrames();
    EXPECT_EQ(oWritten[0].m_nIdentifier, 0x124u);
    EXPECT_EQ(oWritten[0].m_nFlags, 0);
    EXPECT_EQ(Hex(oWritten[0].m_strData), "01 02 7F");
    EXPECT_EQ(oWritten[1].m_nIdentifier, 0x1ABCDF0u);
    EXPECT_EQ(oWritten[1].m_nFlags, CCANFrame::FLAG_EXTENDED);
    EXPECT_EQ(Hex(oWritten[1].m_strData), "FF EE 7F");
    EXPECT_EQ(poDevice->GetSentCount(), 2u);

    // A telegram of the send dialogs goes to the script too, not to the window.
    const uint8_t aData[8] = {0x42};
    ASSERT_EQ(poDevice->SendTelegram(0x300, aData, 1, 0), 0);
    EXPECT_EQ(poDevice->GetSentCount(), 3u);

    const std::vector<CRecordingSink::SLine> oLines = oSink.Lines();
    ASSERT_EQ(oLines.size(), 3u) << ::testing::PrintToString(Texts());
    EXPECT_EQ(oLines[0].m_strText, "id=123 len=2 d1=1 d8=0 flags=0 rx=true");
    EXPECT_EQ(oLines[0].m_nColor, FX::fxcolorfromname("Yellow"));
    EXPECT_EQ(oLines[0].m_nGroup, 0x123);
    EXPECT_EQ(oLines[1].m_strText, "id=1ABCDEF len=8 d1=255 d8=136 flags=1 rx=true");
    EXPECT_EQ(oLines[2].m_strText, "id=300 len=1 d1=66 d8=0 flags=0 rx=false");
    EXPECT_TRUE(oSink.Errors().empty());
    EXPECT_TRUE(oCAN.WaitForWrittenCount(3, TEST_WAIT_MS));
}

TEST_F(Interpreter, InterpretGetsTheDataTableAndTheTimesSince1970)
{
    Script("times.lua", R"(
function interpret(h, id, len, data, flags, received, t, dt)
  LS_AddMessageToQueue(h, string.format("%d %d %d %d %d %d", #data, data[3], t[1], t[2], dt[1], dt[2]))
end
)");
    Start("127.0.18.2", "times.lua");
    // The frame's time comes from the precise clock; time() reads the coarse one,
    // which may still show the last second just after the precise one turned.
    const long nBefore = PreciseSeconds();
    ASSERT_TRUE(Receive(0x10, "0A 0B"));
    ASSERT_TRUE(Receive(0x11, "0A 0B 0C"));
    const long nAfter = PreciseSeconds();
    const std::vector<std::string> oTexts = Texts();
    ASSERT_EQ(oTexts.size(), 2u);
    for (size_t i = 0; i < oTexts.size(); ++i)
    {
        long nCount = 0, nThird = 0, nSeconds = 0, nMicro = 0, nDiffSeconds = 0, nDiffMicro = 0;
        ASSERT_EQ(std::sscanf(oTexts[i].c_str(), "%ld %ld %ld %ld %ld %ld", &nCount, &nThird, &nSeconds, &nMicro,
                              &nDiffSeconds, &nDiffMicro),
                  6)
            << oTexts[i];
        EXPECT_EQ(nCount, 8);
        // Past the length the table holds zeros.
        EXPECT_EQ(nThird, i == 0 ? 0 : 12);
        EXPECT_GE(nSeconds, nBefore);
        EXPECT_LE(nSeconds, nAfter);
        EXPECT_GE(nMicro, 0);
        EXPECT_LT(nMicro, 1000000);
        EXPECT_GE(nDiffSeconds, 0);
        EXPECT_GE(nDiffMicro, 0);
        EXPECT_LT(nDiffMicro, 1000000);
    }
}

TEST_F(Interpreter, FaultyScriptsReportOnceAndAFailedLoadKeepsNoState)
{
    // Files that a refused name would reach if it were used as a path.
    CFileTestDir::Write(oProgram.Path("lua/outside.lua"), "function interpret() end\n");
    CFileTestDir::Write(oProgram.Path("lua/interpret/sub/inner.lua"), "function interpret() end\n");
    struct Case
    {
        const char* pszName;
        const char* pszText;  // null: no file of that name
        const char* pszShown;
        bool bStateKept;
    };
    const Case kCases[] = {
        {"syntax.lua", "function interpret(\n", "syntax.lua:", false},
        {"mainerror.lua", "error('broken at load')\n", "broken at load", false},
        {"nointerpret.lua", "x = 1\n", "attempt to call a nil value", true},
        {"runtime.lua", "function interpret() error('boom') end\n", "boom", true},
        {"object.lua", "function interpret() error({}) end\n", "(error object is a table value)", true},
        {"absent.lua", nullptr, "not in the script folder", false},
        {"../outside.lua", nullptr, "not a plain file name", false},
        {"sub/inner.lua", nullptr, "not a plain file name", false},
        {"..", nullptr, "not a plain file name", false},
        {"", nullptr, "No script is chosen", false},
    };
    ASSERT_EQ(oSim.Start("127.0.18.3", 0), 0);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        if (c.pszText != nullptr)
        {
            Script(c.pszName, c.pszText);
        }
        CRecordingSink oWindow;
        std::unique_ptr<CCANDevice> poConnection = Connect(c.pszName, &oWindow);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(Receive(*poConnection, 0x100 + i, "01"));
        }
        const std::vector<std::string> oErrors = oWindow.Errors();
        ASSERT_EQ(oErrors.size(), 1u);
        EXPECT_TRUE(Contains(oErrors[0], c.pszShown)) << oErrors[0];
        EXPECT_TRUE(poConnection->GetInterpreter().IsErrorShown());
        EXPECT_EQ(poConnection->GetInterpreter().HasState(), c.bStateKept);
        EXPECT_EQ(oWindow.Count(), 0u);
    }
}

TEST_F(Interpreter, AfterALoadErrorTheNextTelegramLoadsTheMendedScript)
{
    Script("mend.lua", "function interpret(h\n");
    Start("127.0.18.4", "mend.lua");
    ASSERT_TRUE(Receive(0x100, "01"));
    ASSERT_TRUE(Receive(0x101, "01"));
    ASSERT_EQ(oSink.Errors().size(), 1u);
    EXPECT_FALSE(poDevice->GetInterpreter().HasState());
    Script("mend.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'mended ' .. id) end\n");
    ASSERT_TRUE(Receive(0x102, "01"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"mended 258"});
    EXPECT_TRUE(poDevice->GetInterpreter().HasState());
    EXPECT_EQ(oSink.Errors().size(), 1u);
}

TEST_F(Interpreter, ReloadLoadsTheScriptAfreshFromTheProgramDirectoryOnly)
{
    Script("version.lua", "function interpret(h) LS_AddMessageToQueue(h, 'v1') end\n");
    Start("127.0.18.5", "version.lua");

    // Without a state a reload does nothing, even with a script that would fail.
    Script("version.lua", "function interpret(\n");
    poDevice->ReloadInterpreter();
    EXPECT_FALSE(poDevice->GetInterpreter().HasState());
    EXPECT_TRUE(oSink.Errors().empty());

    Script("version.lua", "function interpret(h) LS_AddMessageToQueue(h, 'v1') end\n");
    ASSERT_TRUE(Receive(0x100, "01"));
    Script("version.lua", "function interpret(h) LS_AddMessageToQueue(h, 'v2') end\n");
    ASSERT_TRUE(Receive(0x100, "01"));
    // A script of the same name in the current directory never counts.
    CFileTestDir oElsewhere;
    CFileTestDir::Write(oElsewhere.Path("lua/interpret/version.lua"),
                    "function interpret(h) LS_AddMessageToQueue(h, 'current directory') end\n");
    char acOld[4096] = {};
    ASSERT_NE(getcwd(acOld, sizeof(acOld)), nullptr);
    ASSERT_EQ(chdir(oElsewhere.Path().c_str()), 0);
    poDevice->ReloadInterpreter();
    ASSERT_TRUE(Receive(0x100, "01"));
    ASSERT_EQ(chdir(acOld), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"v1", "v1", "v2"}));

    // A reload that fails reports (the first error of this connection) and
    // keeps no state; the next telegram loads again.
    Script("version.lua", "function interpret(\n");
    poDevice->ReloadInterpreter();
    EXPECT_FALSE(poDevice->GetInterpreter().HasState());
    ASSERT_EQ(oSink.Errors().size(), 1u);
    Script("version.lua", "function interpret(h) LS_AddMessageToQueue(h, 'v3') end\n");
    ASSERT_TRUE(Receive(0x100, "01"));
    EXPECT_EQ(Texts().back(), "v3");

    // A changed name takes effect at the reload.
    Script("other.lua", "function interpret(h) LS_AddMessageToQueue(h, 'other') end\n");
    poDevice->SetLuaSettings(true, "other.lua", false, "");
    poDevice->ReloadInterpreter();
    ASSERT_TRUE(Receive(0x100, "01"));
    EXPECT_EQ(Texts().back(), "other");
    EXPECT_EQ(oSink.Errors().size(), 1u);
}

TEST_F(Interpreter, CANopenLinesAndTheDataFileStayWhileTheInterpreterIsOn)
{
    Script("silent.lua", "function interpret() end\n");
    Start("127.0.18.6", "silent.lua");
    const std::string strFile = oProgram.Path("traffic.dat");
    ASSERT_TRUE(poDevice->SetWindowSettings(100, 1, true, true, true, strFile, false, false));
    ASSERT_TRUE(Receive(0x321, "05 06"));
    const uint8_t nSync = 0;
    oSim.SendIndication(CCorvexSim::ALL_CONNECTIONS, 0x264, &nSync, 1);
    ASSERT_TRUE(oSink.WaitForCount(1));
    const std::vector<CRecordingSink::SLine> oLines = oSink.Lines();
    EXPECT_TRUE(Contains(oLines[0].m_strText, " Sync Ind:")) << oLines[0].m_strText;
    EXPECT_EQ(oLines[0].m_nColor, CLineColors::Blue());

    // A drop adds no line while the interpreter is on, but reaches the file
    // (complete once the connection is gone: its receiving has ended then).
    ASSERT_TRUE(oSim.CloseConnection(oSim.GetConnections().at(0).m_nId));
    ASSERT_TRUE(WaitUntil(
        [&] { return poDevice->GetClient()->GetConnectState() != CLudTCPIPBase::STATE_CONNECTED; }));
    poDevice.reset();
    EXPECT_EQ(oSink.Count(), 1u);
    const std::string strData = CFileTestDir::Read(strFile);
    EXPECT_TRUE(Contains(strData, "(0x0321)")) << strData;
    EXPECT_TRUE(Contains(strData, "Corvex device disconnected.")) << strData;
}

TEST_F(Interpreter, AddMessageToQueueChecksItsArguments)
{
    struct Case
    {
        const char* pszCall;  // h is the script handle
        const char* pszText;  // null: no line
        const char* pszColor;
        int32_t nGroup;
        const char* pszPrinted;
    };
    const Case kCases[] = {
        {"LS_AddMessageToQueue(h, 'plain')", "plain", "White", -1, ""},
        {"LS_AddMessageToQueue(h, 'red', 'Red', 7)", "red", "Red", 7, ""},
        {"LS_AddMessageToQueue(h, 'odd colour', 'NoSuchColour')", "odd colour", "White", -1, ""},
        {"LS_AddMessageToQueue(h, 12.5)", "12.5", "White", -1, ""},
        {"LS_AddMessageToQueue(h, tostring(select('#', LS_AddMessageToQueue(h + 1000, 'x'))))", "0", "White", -1,
         ""},
        {"LS_AddMessageToQueue(h)", nullptr, nullptr, 0, "Wrong count of parameter:Act=1  Min=2  Max=4\n"},
        {"LS_AddMessageToQueue(h, 'x', 'Red', 1, 2)", nullptr, nullptr, 0,
         "Wrong count of parameter:Act=5  Min=2  Max=4\n"},
        {"LS_AddMessageToQueue(h, {})", nullptr, nullptr, 0, "Wrong type: Param:2 should be string (ERROR=-4)\n"},
        {"LS_AddMessageToQueue('handle', 'x')", nullptr, nullptr, 0, "Wrong type: Param:1 should be int\n"},
        {"LS_AddMessageToQueue(h, 'x', 'Red', 'group')", nullptr, nullptr, 0, "Wrong type: Param:4 should be int\n"},
        {"LS_AddMessageToQueue(h + 1000, 'gone')", nullptr, nullptr, 0, ""},
    };
    const char* const kSyntax =
        "Syntax error: LS_AddMessageToQueue( int DeviceHandle, string MessageText [, string MessageColor [, int "
        "nGroupID]] )\n";
    const std::string strScript = CaseScript(kCases);
    Script("cases.lua", strScript);
    poOutput = std::make_unique<CScriptOutput>(oProgram.Path("output.txt"));
    Start("127.0.18.7", "cases.lua");
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.pszCall);
        const size_t nBefore = oSink.Count();
        ASSERT_TRUE(Receive(static_cast<uint32_t>(i), ""));
        const std::string strPrinted = poOutput->Take();
        if (c.pszText == nullptr)
        {
            EXPECT_EQ(oSink.Count(), nBefore);
            EXPECT_EQ(strPrinted, *c.pszPrinted != '\0' ? std::string(c.pszPrinted) + kSyntax : std::string());
            continue;
        }
        ASSERT_EQ(oSink.Count(), nBefore + 1);
        const CRecordingSink::SLine oLine = oSink.Lines().back();
        EXPECT_EQ(oLine.m_strText, c.pszText);
        EXPECT_EQ(oLine.m_nColor, FX::fxcolorfromname(c.pszColor));
        EXPECT_EQ(oLine.m_nGroup, c.nGroup);
        EXPECT_EQ(strPrinted, "");
    }
    EXPECT_TRUE(oSink.Errors().empty());
}

TEST_F(Interpreter, AScriptLineIsCutAtItsLimitOnACharacterBoundary)
{
    // 4095 ASCII bytes, then "ä" (2 bytes) across the limit, then more.
    Script("long.lua",
           "function interpret(h) LS_AddMessageToQueue(h, string.rep('a', 4095) .. '\\195\\164' .. 'tail') end\n");
    Start("127.0.18.8", "long.lua");
    ASSERT_TRUE(Receive(0x100, ""));
    ASSERT_EQ(oSink.Count(), 1u);
    EXPECT_EQ(oSink.Lines()[0].m_strText, std::string(4095, 'a'));
}

TEST_F(Interpreter, SendTelegramChecksItsArgumentsAndClearsOnlyTheTimeStampBit)
{
    struct Case
    {
        const char* pszCall;
        const char* pszWritten;  // "identifier flags: bytes", null: nothing sent
        const char* pszPrinted;
    };
    const Case kCases[] = {
        {"LS_SendTelegram(h, 0x100, 5, 2, {1, 2})", "100 1: 01 02", ""},
        {"LS_SendTelegram(h, 0x101, 6, 0, nil)", "101 2: ", ""},
        {"LS_SendTelegram(h, 0x102, 4, 8, {1, 2, 3, 4, 5, 6, 7, 8})", "102 0: 01 02 03 04 05 06 07 08", ""},
        {"LS_SendTelegram(h, 0x103, 0, 1, {1, 2})", "103 0: 01", "Table Error: Table to long\n"},
        {"LS_SendTelegram(h, 0x104, 0, 9, {})", nullptr, "Wrong type: Param:4 should be int (ERROR=-2)\n"},
        {"LS_SendTelegram(h, 0x105, 0, 2)", nullptr, "Wrong count of parameter:Act=4  Min=5  Max=5\n"},
        {"LS_SendTelegram(h, 0x106, 0, 2, 5)", nullptr,
         "Not a table\nWrong type: Param:5 should be table (ERROR=-6)\n"},
        {"LS_SendTelegram(h, 'id', 0, 0, {})", nullptr, "Wrong type: Param:2 should be int\n"},
        {"LS_SendTelegram(h + 1000, 0x107, 0, 0, {})", nullptr, ""},
        {"LS_SendTelegram(0, 0x108, 0, 0, {})", nullptr, ""},
    };
    const char* const kSyntax =
        "Syntax error: LS_SendTelegramm( int DeviceHandle, int ID, int Flags, int BufferLen, table(8) Msg )\n";
    const std::string strScript = CaseScript(kCases);
    Script("send.lua", strScript);
    poOutput = std::make_unique<CScriptOutput>(oProgram.Path("output.txt"));
    Start("127.0.18.9", "send.lua");
    std::vector<std::string> oExpected;
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.pszCall);
        ASSERT_TRUE(Receive(static_cast<uint32_t>(i), ""));
        const bool bRefused = c.pszWritten == nullptr && *c.pszPrinted != '\0';
        EXPECT_EQ(poOutput->Take(), std::string(c.pszPrinted) + (bRefused ? kSyntax : ""));
        if (c.pszWritten != nullptr)
        {
            oExpected.push_back(c.pszWritten);
        }
    }
    // The frames arrive in order on one stream: nothing else came between.
    ASSERT_TRUE(oCAN.WaitForWrittenCount(oExpected.size(), TEST_WAIT_MS));
    ASSERT_TRUE(poDevice->SendTelegram(0x1FF, nullptr, 0, 0) == 0);
    ASSERT_TRUE(oCAN.WaitForWrittenCount(oExpected.size() + 1, TEST_WAIT_MS));
    std::vector<std::string> oWritten;
    for (const CCorvexSimCANFrame& oFrame : oCAN.GetWrittenFrames())
    {
        char acHead[32];
        std::snprintf(acHead, sizeof(acHead), "%X %u: ", oFrame.m_nIdentifier, unsigned(oFrame.m_nFlags));
        oWritten.push_back(acHead + Hex(oFrame.m_strData));
    }
    oExpected.push_back("1FF 0: ");
    EXPECT_EQ(oWritten, oExpected);
    EXPECT_EQ(poDevice->GetSentCount(), oExpected.size());
    EXPECT_TRUE(oSink.Errors().empty());
}

TEST_F(Interpreter, SendTelegramNeitherWaitsForAConfirmationNorTouchesTheSetting)
{
    Script("reply.lua", "function interpret(h, id) LS_SendTelegram(h, id + 1, 0, 0, {}) end\n");
    ASSERT_EQ(oSim.Start("127.0.18.10", 0), 0);
    poDevice = std::make_unique<CCANDevice>();
    poDevice->Init(oSim.GetAddress(), oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
    poDevice->SetWindowSettings(100, 1, false, false, false, "", false, false);
    poDevice->SetLuaSettings(true, "reply.lua", false, "");
    poDevice->SetConfirmData(true);
    ASSERT_EQ(poDevice->Connect(), 0);
    ASSERT_EQ(poDevice->ApplyFilterAndConfig(), 0);
    ASSERT_EQ(poDevice->GetClient()->GetConfirmData(), 1);
    poDevice->SetWindow(&oSink);
    // The gateway never confirms a WRITE: a write that waited would sit out
    // the client's time-out on the receiving thread.
    oSim.SetFault(0x203, CCorvexSimFault::NoReply());
    ASSERT_TRUE(Receive(0x200, "01"));
    ASSERT_TRUE(oCAN.WaitForWrittenCount(1, TEST_WAIT_MS));
    EXPECT_EQ(oCAN.GetWrittenFrames()[0].m_nIdentifier, 0x201u);
    EXPECT_EQ(poDevice->GetClient()->GetConfirmData(), 1);
    EXPECT_EQ(poDevice->GetSentCount(), 1u);
    EXPECT_TRUE(oSink.Errors().empty());
}

TEST_F(Interpreter, AHandleNamesItsConnectionOnlyWhileItLives)
{
    ASSERT_EQ(oSim.Start("127.0.18.11", 0), 0);
    CRecordingSink oOtherWindow;
    Script("idle.lua", "function interpret() end\n");
    std::unique_ptr<CCANDevice> poOther = Connect("idle.lua", &oOtherWindow);
    const int32_t nOther = poOther->GetScriptHandle();
    Script("other.lua", "OTHER = " + std::to_string(nOther) + R"(
function interpret(h, id)
  LS_AddMessageToQueue(OTHER, 'to the other ' .. id)
  LS_SendTelegram(OTHER, id + 1, 0, 0, {})
  LS_AddMessageToQueue(h, 'done ' .. id)
end
)");
    poDevice = Connect("other.lua", &oSink);
    EXPECT_NE(poDevice->GetScriptHandle(), nOther);
    EXPECT_GT(poDevice->GetScriptHandle(), 0);

    // Only this connection hears the frames.
    const uint32_t nConnection = oSim.GetConnections().at(1).m_nId;
    ASSERT_TRUE(Receive(*poDevice, 0x300, "", 0, nConnection));
    ASSERT_TRUE(oOtherWindow.WaitForCount(1));
    EXPECT_EQ(oOtherWindow.Lines()[0].m_strText, "to the other 768");
    ASSERT_TRUE(oCAN.WaitForWrittenCount(1, TEST_WAIT_MS));
    EXPECT_EQ(oCAN.GetWrittenFrames()[0].m_nConnection, oSim.GetConnections().at(0).m_nId);
    EXPECT_EQ(oCAN.GetWrittenFrames()[0].m_nIdentifier, 0x301u);
    EXPECT_EQ(poOther->GetSentCount(), 1u);
    EXPECT_EQ(poDevice->GetSentCount(), 0u);

    // Once the other connection is gone its handle names nothing.
    const size_t nLive = CScriptHandleTable::GetCount();
    poOther.reset();
    EXPECT_EQ(CScriptHandleTable::GetCount(), nLive - 1);
    EXPECT_EQ(CScriptHandleTable::Find(nOther), nullptr);
    ASSERT_TRUE(Receive(*poDevice, 0x310, "", 0, nConnection));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"done 768", "done 784"}));
    EXPECT_EQ(oCAN.GetWrittenCount(), 1u);
    EXPECT_EQ(poDevice->GetSentCount(), 0u);
    // A new connection gets a handle of its own, not the old one.
    std::unique_ptr<CCANDevice> poThird = Connect("idle.lua", &oOtherWindow);
    EXPECT_NE(poThird->GetScriptHandle(), nOther);
}

TEST_F(Interpreter, AConnectionThatGoesStopsItsScriptThatNeverReturns)
{
    Script("endless.lua", "function interpret(h) LS_AddMessageToQueue(h, 'looping') while true do end end\n");
    Script("quick.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'quick ' .. id) end\n");
    ASSERT_EQ(oSim.Start("127.0.18.12", 0), 0);
    poDevice = Connect("endless.lua", &oSink);
    CRecordingSink oQuickWindow;
    std::unique_ptr<CCANDevice> poQuick = Connect("quick.lua", &oQuickWindow);
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x100;
    oCAN.PutOnBus(oFrame, oSim.GetConnections().at(0).m_nId);
    ASSERT_TRUE(oSink.WaitForCount(1));
    // The endless script holds the lock: the other connection's telegram waits.
    oCAN.PutOnBus(oFrame, oSim.GetConnections().at(1).m_nId);
    // Going ends the script; the other connection's script then runs.
    poDevice.reset();
    ASSERT_TRUE(oQuickWindow.WaitForCount(1));
    EXPECT_EQ(oQuickWindow.Lines()[0].m_strText, "quick 256");
    EXPECT_TRUE(oSink.Errors().empty());
    EXPECT_TRUE(oQuickWindow.Errors().empty());
}

TEST_F(Interpreter, AnInterpretThatNeverReturnsIsStoppedSoThatASendGetsThrough)
{
    struct Case
    {
        const char* pszWhat;
        const char* pszLoop;
    };
    const Case kCases[] = {
        {"plain loop", "while true do end"},
        {"loop that catches every error", "while true do pcall(function() while true do end end) end"},
    };
    ASSERT_EQ(oSim.Start("127.0.18.40", 0), 0);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszWhat);
        Script("hang.lua", std::string("function interpret(h, id, len, data, flags, received)\n"
                                       "  LS_AddMessageToQueue(h, (received and 'rx ' or 'tx ') .. id)\n"
                                       "  if received then ") +
                               c.pszLoop + " end\nend\n");
        CRecordingSink oWindow;
        std::unique_ptr<CCANDevice> poConnection = Connect("hang.lua", &oWindow);
        const uint64_t nWrittenBefore = oCAN.GetWrittenCount();
        CCorvexSimCANFrame oFrame;
        oFrame.m_nIdentifier = 0x100;
        oCAN.PutOnBus(oFrame);
        // The receiving thread is in the loop and holds the interpreter lock.
        ASSERT_TRUE(oWindow.WaitForCount(1));

        // A send as the send dialogs make it on the GUI thread.
        const uint8_t aData[8] = {0x42};
        int32_t nResult = -1;
        EXPECT_TRUE(ReturnsUnrescued(*poConnection, [&] { nResult = poConnection->SendTelegram(0x300, aData, 1, 0); }));
        EXPECT_EQ(nResult, 0);
        const std::vector<std::string> oErrors = oWindow.Errors();
        ASSERT_EQ(oErrors.size(), 1u);
        EXPECT_TRUE(Contains(oErrors[0], "did not return within 5 s")) << oErrors[0];
        EXPECT_TRUE(Contains(oErrors[0], "hang.lua")) << oErrors[0];
        EXPECT_TRUE(poConnection->GetInterpreter().IsTimedOut());

        // The connection goes on without the script: it receives and sends,
        // and no telegram reaches the script or the window.
        ASSERT_TRUE(Receive(*poConnection, 0x101, "01"));
        ASSERT_EQ(poConnection->SendTelegram(0x301, aData, 1, 0), 0);
        EXPECT_TRUE(oCAN.WaitForWrittenCount(nWrittenBefore + 2, TEST_WAIT_MS));
        EXPECT_EQ(poConnection->GetSentCount(), 2u);
        EXPECT_EQ(oWindow.Count(), 1u);

        // A reload brings the script back; nothing more is reported.
        Script("hang.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'back ' .. id) end\n");
        poConnection->ReloadInterpreter();
        EXPECT_FALSE(poConnection->GetInterpreter().IsTimedOut());
        ASSERT_TRUE(Receive(*poConnection, 0x102, "01"));
        ASSERT_TRUE(oWindow.WaitForCount(2));
        EXPECT_EQ(oWindow.Lines().back().m_strText, "back 258");
        EXPECT_EQ(oWindow.Errors().size(), 1u);
    }
}

TEST_F(Interpreter, TopLevelCodeThatNeverReturnsAtTheFirstTelegramIsStoppedAndTheProgramGoesOn)
{
    CTraceCapture oTrace;
    ASSERT_EQ(oSim.Start("127.0.18.41", 0), 0);
    Script("idle.lua", "function interpret() end\n");
    CRecordingSink oOtherWindow;
    std::unique_ptr<CCANDevice> poOther = Connect("idle.lua", &oOtherWindow);
    // The top level tells that it runs, then loops.
    const std::string strMarker = oProgram.Path("looping");
    Script("hang.lua", "io.open([[" + strMarker + "]], 'w'):close()\nwhile true do end\n"
                       "function interpret(h, id) LS_AddMessageToQueue(h, 'never ' .. id) end\n");
    poDevice = Connect("hang.lua", &oSink);
    const uint32_t nConnection = oSim.GetConnections().at(1).m_nId;
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x100;
    oCAN.PutOnBus(oFrame, nConnection);
    // The receiving thread loads the script and holds the interpreter lock.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(strMarker); }));

    // Closing another interpreter connection and a send as the GUI thread
    // makes them both return.
    EXPECT_TRUE(ReturnsUnrescued(*poDevice, [&] { poOther.reset(); }));
    const uint8_t aData[8] = {0x42};
    int32_t nResult = -1;
    EXPECT_TRUE(ReturnsUnrescued(*poDevice, [&] { nResult = poDevice->SendTelegram(0x300, aData, 1, 0); }));
    EXPECT_EQ(nResult, 0);
    ASSERT_TRUE(WaitUntil([&] { return poDevice->GetReceivedCount() == 1; }));
    const std::vector<std::string> oErrors = oSink.Errors();
    ASSERT_EQ(oErrors.size(), 1u);
    EXPECT_EQ(oErrors[0], std::string(TIMED_OUT_TEXT) + "hang.lua");
    EXPECT_TRUE(poDevice->GetInterpreter().IsTimedOut());
    EXPECT_FALSE(poDevice->GetInterpreter().HasState());
    // The box keeps its line break; its trace entry is one line.
    const CCaptureTraceServer::SLine oEntry = oTrace.WaitForText("Interpreter script: The interpreter script did not");
    EXPECT_EQ(oEntry.m_nLevel, CLudTrace::WARNING);
    EXPECT_TRUE(Contains(oEntry.m_strText, "It is stopped until it is reloaded: hang.lua\t")) << oEntry.m_strText;
    EXPECT_EQ(oEntry.m_strText.find('\n'), std::string::npos) << oEntry.m_strText;

    // The connection goes on without the script: a telegram does not load it again.
    ASSERT_EQ(std::remove(strMarker.c_str()), 0);
    ASSERT_TRUE(Receive(*poDevice, 0x101, "01", 0, nConnection));
    ASSERT_EQ(poDevice->SendTelegram(0x301, aData, 1, 0), 0);
    EXPECT_TRUE(oCAN.WaitForWrittenCount(2, TEST_WAIT_MS));
    EXPECT_FALSE(FileExists(strMarker));
    EXPECT_FALSE(poDevice->GetInterpreter().HasState());
    EXPECT_EQ(oSink.Count(), 0u);

    // A reload loads the mended script; nothing more is reported.
    Script("hang.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'back ' .. id) end\n");
    poDevice->ReloadInterpreter();
    EXPECT_FALSE(poDevice->GetInterpreter().IsTimedOut());
    ASSERT_TRUE(Receive(*poDevice, 0x102, "01", 0, nConnection));
    EXPECT_EQ(Texts(), std::vector<std::string>{"back 258"});
    EXPECT_EQ(oSink.Errors().size(), 1u);
}

TEST_F(Interpreter, TopLevelCodeThatNeverReturnsAtAReloadIsStoppedThoughItCatchesEveryError)
{
    Script("hang.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'first ' .. id) end\n");
    Start("127.0.18.42", "hang.lua");
    ASSERT_TRUE(Receive(0x100, "01"));
    Script("hang.lua", "while true do pcall(function() while true do end end) end\n"
                       "function interpret(h, id) LS_AddMessageToQueue(h, 'never ' .. id) end\n");
    // The reload, as the window's command makes it on the GUI thread.
    EXPECT_TRUE(ReturnsUnrescued(*poDevice, [&] { poDevice->ReloadInterpreter(); }));
    const std::vector<std::string> oErrors = oSink.Errors();
    ASSERT_EQ(oErrors.size(), 1u);
    EXPECT_EQ(oErrors[0], std::string(TIMED_OUT_TEXT) + "hang.lua");
    EXPECT_TRUE(poDevice->GetInterpreter().IsTimedOut());
    EXPECT_FALSE(poDevice->GetInterpreter().HasState());

    // Telegrams both ways go on without the script and do not load it again.
    ASSERT_TRUE(Receive(0x101, "01"));
    const uint8_t aData[8] = {0x42};
    ASSERT_EQ(poDevice->SendTelegram(0x300, aData, 1, 0), 0);
    EXPECT_TRUE(oCAN.WaitForWrittenCount(1, TEST_WAIT_MS));
    EXPECT_TRUE(poDevice->GetInterpreter().IsTimedOut());
    EXPECT_EQ(Texts(), std::vector<std::string>{"first 256"});

    // The next reload tries again.
    Script("hang.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'back ' .. id) end\n");
    poDevice->ReloadInterpreter();
    ASSERT_TRUE(Receive(0x102, "01"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first 256", "back 258"}));
    EXPECT_EQ(oSink.Errors().size(), 1u);
}

TEST_F(Interpreter, AnErrorTextWithLineBreaksIsOneTraceLineAndKeepsItsLinesInTheBox)
{
    CTraceCapture oTrace;
    Script("lines.lua", "function interpret() error('first line\\r\\nsecond\\nthird', 0) end\n");
    Start("127.0.18.43", "lines.lua");
    ASSERT_TRUE(Receive(0x100, "01"));
    ASSERT_EQ(oSink.Errors(), std::vector<std::string>{"first line\r\nsecond\nthird"});
    const CCaptureTraceServer::SLine oEntry = oTrace.WaitForText("Interpreter script: first line");
    EXPECT_EQ(oEntry.m_nLevel, CLudTrace::WARNING);
    EXPECT_EQ(oEntry.m_strText.substr(0, oEntry.m_strText.find('\t')), "Interpreter script: first line second third");
    // A later error is traced only, also as one line.
    ASSERT_TRUE(Receive(0x101, "01"));
    EXPECT_TRUE(WaitUntil([&] { return oTrace.CountTexts("Interpreter script: first line second third\t") == 2; }));
    EXPECT_EQ(oTrace.CountTexts("Interpreter script: first line\r"), 0u);
}

TEST_F(Interpreter, ExampleScriptsBesideTheProgramWorkAgainstTheStandInGateway)
{
    // The scripts as the build put them beside the program.
    CLuaScriptPath::SetBaseDirectory(BUSVANE_PROGRAM_DIR);
    ASSERT_EQ(oSim.Start("127.0.18.13", 0), 0);
    // As scripts/run.sh: identifiers counting up from 0x100, every length in
    // turn, the data bytes carrying the frame number; a full round of
    // standard identifiers and a little more.
    constexpr uint32_t FRAMES = 2100;
    struct Case
    {
        const char* pszScript;
        std::vector<std::string> oLinesWith;  // each in some line
        size_t nLines;
        uint64_t nWritten;
    };
    const Case kCases[] = {
        {"decode.lua",
         {"decode.lua: showing 0x000, 0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700;",
          "0x100  Frame counter        (0 data bytes, too few)", "0x200  Engine speed                64.00 rpm",
          "0x400  Coolant temperature        -40.00 degC", "0x700  Odometer                   153.60 km",
          "0x100  Frame counter             2048.00"},
         // The announcement, the eight identifiers, 0x100 once more.
         10, 0},
        {"status.lua",
         {"rx 0x00000100 std [0] ", "rx 0x00000102 std [2] 02 00",
          "status sent on 0x7E0: 2100 telegrams, 2048 identifiers"},
         FRAMES + FRAMES / 100, FRAMES / 100},
        {"statistics.lua", {"0x00000100  count        1  period            -  [0] ",
                            "0x00000100  count        2  period     "},
         FRAMES, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszScript);
        CRecordingSink oWindow;
        std::unique_ptr<CCANDevice> poConnection = Connect(c.pszScript, &oWindow);
        const uint64_t nWrittenBefore = oCAN.GetWrittenCount();
        CCorvexSimCANTraffic oTraffic;
        oTraffic.m_nRate = 0;
        oTraffic.m_nCount = FRAMES;
        oTraffic.m_nLength = -1;
        ASSERT_TRUE(oCAN.StartTraffic(oTraffic));
        ASSERT_TRUE(WaitUntil([&] { return poConnection->GetReceivedCount() == FRAMES; }));
        oCAN.StopTraffic();
        ASSERT_TRUE(oCAN.WaitForWrittenCount(nWrittenBefore + c.nWritten, TEST_WAIT_MS));
        EXPECT_EQ(oCAN.GetWrittenCount(), nWrittenBefore + c.nWritten);
        EXPECT_TRUE(oWindow.Errors().empty()) << ::testing::PrintToString(oWindow.Errors());
        const std::vector<CRecordingSink::SLine> oLines = oWindow.Lines();
        EXPECT_EQ(oLines.size(), c.nLines);
        for (const std::string& strPart : c.oLinesWith)
        {
            bool bFound = false;
            for (const CRecordingSink::SLine& oLine : oLines)
            {
                bFound = bFound || Contains(oLine.m_strText, strPart);
            }
            EXPECT_TRUE(bFound) << strPart;
        }
    }
    // The status telegrams: 100 received, 100 identifiers; then 200, 200.
    const std::vector<CCorvexSimCANFrame> oWritten = oCAN.GetWrittenFrames();
    ASSERT_GE(oWritten.size(), 2u);
    EXPECT_EQ(oWritten[0].m_nIdentifier, 0x7E0u);
    EXPECT_EQ(Hex(oWritten[0].m_strData), "64 00 00 00 64 00");
    EXPECT_EQ(Hex(oWritten[1].m_strData), "C8 00 00 00 C8 00");
}

TEST_F(Interpreter, AHookTheScriptSetsForItselfLeavesTheTimeLimitInForce)
{
    struct Case
    {
        const char* pszWhat;
        const char* pszScript;
    };
    // Each tells that it runs, then loops for ever without the program's hook.
    const Case kCases[] = {
        {"hook taken away at the top level",
         "io.open(MARKER, 'w'):close()\nfunction interpret(...) end\ndebug.sethook()\nwhile true do end\n"},
        {"hook taken away in interpret",
         "function interpret(...) io.open(MARKER, 'w'):close() debug.sethook() while true do end end\n"},
        {"hook taken away in a coroutine",
         "function interpret(...)\n"
         "  coroutine.wrap(function() io.open(MARKER, 'w'):close() debug.sethook() while true do end end)()\n"
         "end\n"},
        {"every line traced", "function interpret(...) io.open(MARKER, 'w'):close() debug.sethook(print, 'l')\n"
                              "  while true do end\nend\n"},
        {"a hook of its own at every instruction",
         "function interpret(...) io.open(MARKER, 'w'):close() debug.sethook(function() end, '', 1) "
         "while true do end end\n"},
    };
    ASSERT_EQ(oSim.Start("127.0.18.44", 0), 0);
    const std::string strMarker = oProgram.Path("looping");
    const std::string strOutput = oProgram.Path("stdout.txt");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszWhat);
        std::remove(strMarker.c_str());
        Script("hang.lua", "MARKER = [[" + strMarker + "]]\n" + c.pszScript);
        CRecordingSink oWindow;
        std::unique_ptr<CCANDevice> poConnection = Connect("hang.lua", &oWindow);
        {
            const CStandardOutputToFile oOutput(strOutput);
            CCorvexSimCANFrame oFrame;
            oFrame.m_nIdentifier = 0x100;
            oCAN.PutOnBus(oFrame);
            // The receiving thread runs the script and holds the interpreter lock.
            ASSERT_TRUE(WaitUntil([&] { return FileExists(strMarker); }));

            // A send as the GUI thread makes it returns once the limit stopped the script.
            const uint8_t aData[8] = {0x42};
            int32_t nResult = -1;
            EXPECT_TRUE(
                ReturnsUnrescued(*poConnection, [&] { nResult = poConnection->SendTelegram(0x300, aData, 1, 0); }));
            EXPECT_EQ(nResult, 0);
        }
        EXPECT_EQ(oWindow.Errors(), std::vector<std::string>{std::string(TIMED_OUT_TEXT) + "hang.lua"});
        EXPECT_TRUE(poConnection->GetInterpreter().IsTimedOut());
        if (Contains(c.pszScript, "print"))
        {
            // The script's own hook ran beside the limit.
            EXPECT_TRUE(Contains(FileStart(strOutput, 4096), "line\t3\n")) << FileStart(strOutput, 200);
        }
        // The connection goes on without the script, and goes.
        ASSERT_TRUE(Receive(*poConnection, 0x101, "01"));
        EXPECT_TRUE(ReturnsUnrescued(*poConnection, [&] { poConnection.reset(); }));
    }
}

TEST_F(Interpreter, AScriptBlockedInACFunctionIsLeftAndHoldsNeitherOtherConnectionsNorSendsNorTheSignOff)
{
    CBlockingFifo oFifo(oProgram.Path("never"));
    Script("blocked.lua", "function interpret(h, id)\n"
                          "  LS_AddMessageToQueue(h, 'blocked ' .. id)\n"
                          "  io.open([[" + oFifo.Path() + "]]):close()\n"
                          "end\n");
    Script("other.lua", "function interpret(h, id) LS_AddMessageToQueue(h, 'other ' .. id) end\n");
    ASSERT_EQ(oSim.Start("127.0.18.45", 0), 0);
    CRecordingSink oBlockedWindow;
    std::unique_ptr<CCANDevice> poBlocked = Connect("blocked.lua", &oBlockedWindow);
    CRecordingSink oOtherWindow;
    std::unique_ptr<CCANDevice> poOther = Connect("other.lua", &oOtherWindow);
    const std::string strDataFile = oProgram.Path("other.dat");
    ASSERT_TRUE(poOther->SetWindowSettings(100, 1, true, true, true, strDataFile, false, false));
    const uint32_t nBlockedLink = oSim.GetConnections().at(0).m_nId;
    const uint32_t nOtherLink = oSim.GetConnections().at(1).m_nId;
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x100;
    oCAN.PutOnBus(oFrame, nBlockedLink);
    ASSERT_TRUE(oBlockedWindow.WaitForCount(1));
    const auto fnRelease = [&] { oFifo.Release(); };

    // The other connection's telegram reaches no script while the blocked
    // one is away, but is received: its receiving thread goes on.
    bool bReceived = false;
    EXPECT_TRUE(ReturnsUnrescued([&] { bReceived = Receive(*poOther, 0x101, "01", 0, nOtherLink); }, fnRelease));
    EXPECT_TRUE(bReceived);
    // The blocked connection's window hears it once; the other's not.
    EXPECT_TRUE(WaitUntil([&] {
        poBlocked->WatchInterpreter();
        poOther->WatchInterpreter();
        return !oBlockedWindow.Errors().empty();
    }));
    poBlocked->WatchInterpreter();
    EXPECT_EQ(oBlockedWindow.Errors(), std::vector<std::string>{std::string(LEFT_TEXT) + "blocked.lua"});
    EXPECT_TRUE(oOtherWindow.Errors().empty());
    EXPECT_EQ(oOtherWindow.Count(), 0u);

    // Sends (as the GUI thread makes them) and a reload return at once.
    const uint8_t aData[8] = {0x42};
    for (CCANDevice* poDevice : {poOther.get(), poBlocked.get()})
    {
        const auto tStart = std::chrono::steady_clock::now();
        int32_t nResult = -1;
        EXPECT_TRUE(ReturnsUnrescued([&] { nResult = poDevice->SendTelegram(0x300, aData, 1, 0); }, fnRelease));
        EXPECT_EQ(nResult, 0);
        EXPECT_TRUE(ReturnsUnrescued([&] { poDevice->ReloadInterpreter(); }, fnRelease));
        // It did not wait for the blocked script to count as left once more.
        EXPECT_LT(MillisecondsSince(tStart), CLuaInterpretLock::LEFT_AFTER_MS);
    }
    EXPECT_TRUE(oCAN.WaitForWrittenCount(2, TEST_WAIT_MS));

    // Both go without waiting for the blocked script; neither is deleted
    // under it, and both links drop.
    const size_t nLeftBefore = CConnectionSignOff::GetLeftCount();
    {
        CConnectionSignOff oSignOff;
        for (std::unique_ptr<CCANDevice>* ppoDevice : {&poBlocked, &poOther})
        {
            (*ppoDevice)->ClearWindow();
            (*ppoDevice)->StopInterpreter();
            oSignOff.Take(ppoDevice->release());
        }
        EXPECT_TRUE(ReturnsUnrescued([&] { oSignOff.Finish(); }, fnRelease));
    }
    EXPECT_EQ(CConnectionSignOff::GetLeftCount(), nLeftBefore + 2);
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    // The one left while its own thread was free has closed its data file,
    // the line of the drop included.
    const std::string strLogged = CFileTestDir::Read(strDataFile);
    const std::string strLast = "Corvex device disconnected.\n";
    EXPECT_TRUE(strLogged.size() >= strLast.size() &&
                strLogged.compare(strLogged.size() - strLast.size(), strLast.size(), strLast) == 0)
        << strLogged;

    // Once it comes back, scripts run again.
    oFifo.Release();
    CRecordingSink oNewWindow;
    std::unique_ptr<CCANDevice> poNew = Connect("other.lua", &oNewWindow);
    ASSERT_TRUE(Receive(*poNew, 0x102, "01"));
    ASSERT_TRUE(oNewWindow.WaitForCount(1));
    EXPECT_EQ(oNewWindow.Lines()[0].m_strText, "other 258");
}
