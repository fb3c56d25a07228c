// The send command of a message window on a real display against the
// stand-in gateway: it opens the CAN send dialog or, with the connection's
// CANopen send window, the CANopen one, whose sends reach the gateway; a
// send script's load error shows in the window's "Lua error" box; a send
// script that cannot be stopped holds neither the dialog's closing nor the
// window's nor quitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blockingsendscripts.h"
#include "hexbytes.h"
#include "connectwindow.h"
#include "luascriptpath.h"
#include "mainframe.h"
#include "messagewindowbase.h"
#include "senddatawindow.h"
#include "senddatawindowcanopen.h"
#include "senddialogfixture.h"

using namespace FX;
using hexbytes::Bytes;

namespace
{
// Steps run from the event loop, each once its condition holds; polled by a
// timeout, so they go on inside the modal loops that the test starts.
class CSteps : public FXObject
{
    FXDECLARE(CSteps)

public:
    enum
    {
        ID_POLL = 1
    };
    using FCondition = std::function<bool()>;
    using FAction = std::function<void()>;

    ~CSteps() override { FXApp::instance()->removeTimeout(this, ID_POLL); }
    // Starts polling with the first step added.
    void Add(FCondition fnCondition, FAction fnAction)
    {
        m_vSteps.emplace_back(std::move(fnCondition), std::move(fnAction));
        if (m_vSteps.size() == m_nNext + 1)
        {
            Arm();
        }
    }
    long onPoll(FXObject*, FXSelector, void*)
    {
        if (m_nNext < m_vSteps.size() && m_vSteps[m_nNext].first())
        {
            const FAction fnAction = m_vSteps[m_nNext++].second;
            fnAction();
        }
        if (m_nNext < m_vSteps.size())
        {
            Arm();
        }
        return 1;
    }

private:
    static constexpr FXuint POLL_MS = 10;
    void Arm() { FXApp::instance()->addTimeout(this, ID_POLL, POLL_MS); }

    std::vector<std::pair<FCondition, FAction>> m_vSteps;
    size_t m_nNext = 0;
};

FXDEFMAP(CSteps) CStepsMap[] = {FXMAPFUNC(SEL_TIMEOUT, CSteps::ID_POLL, CSteps::onPoll)};
FXIMPLEMENT(CSteps, FXObject, CStepsMap, ARRAYNUMBER(CStepsMap))

// Quitting: the 5 s limit and a client's time-out.
constexpr std::chrono::milliseconds QUIT_BOUND{CLuaInterpreter::CALL_TIME_LIMIT_MS + CCANDevice::CLIENT_TIMEOUT_MS};

struct SendWindowTest : SendDialogTest
{
    CMainFrame* poFrame = nullptr;
    CFileTestDir oProgram;

    void SetUp() override
    {
        SendDialogTest::SetUp();
        if (TestApplication() == nullptr)
        {
            return;
        }
        CSendDataWindow::Values().Reset();
        CSendDataWindowCANOpen::Values().Reset();
        CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
        poFrame = new CMainFrame(TestApplication());
        poFrame->create();
    }
    void TearDown() override
    {
        if (TestApplication() != nullptr)
        {
            delete poFrame;
        }
        CLuaScriptPath::SetBaseDirectory("");
        SendDialogTest::TearDown();
    }
    // "New connection" to a stand-in gateway at CAN port A of the address,
    // the connection dialog accepted.
    CMessageWindowBase* NewConnection(const char* pszAddress)
    {
        EXPECT_EQ(oSim.Start(pszAddress, 5001), 0);
        App().SetIPAddress(pszAddress);
        return OpenWindow(pszAddress);
    }
    // "New connection" to the running gateway, the dialog accepted.
    CMessageWindowBase* OpenWindow(const char* pszAddress)
    {
        oModals.Then([](FXTopWindow* poModal) {
            poModal->handle(nullptr, FXSEL(SEL_COMMAND, CConnectWindow::ID_APPLYSETTINGS), nullptr);
        });
        CMessageWindowBase* poWindow = poFrame->OpenConnection(pszAddress);
        EXPECT_NE(poWindow, nullptr);
        return poWindow;
    }
    // The window's send command; the dialog it opens presses "&SEND" once and closes.
    void SendFromWindow(CMessageWindowBase* poWindow)
    {
        oModals.Then([](FXTopWindow* poModal) {
            poModal->handle(nullptr, FXSEL(SEL_COMMAND, CSendDataWindow::ID_SEND), nullptr);
            FXApp::instance()->stopModal(poModal, 0);
        });
        Command(poWindow, CMessageWindowBase::ID_SENDWINDOW);
    }
};

TEST_F(SendWindowTest, SendCommandOpensTheDialogTheConnectionAsksFor)
{
    CSendDataWindow::Values().m_nIdentifier = 0x456;
    CSendDataWindow::Values().m_nByteCount = 2;
    struct Case
    {
        const char* pszAddress;
        bool bCANopen;
        const char* pszClass;
        const char* pszTitle;
        uint32_t nIdentifier;
        const char* pszData;
    };
    const Case kCases[] = {
        {"127.0.15.40", false, "CSendDataWindow", "Send CAN telegram", 0x456, "00 00"},
        // NMT "operational mode" to node 2, as a new CANopen dialog starts.
        {"127.0.15.41", true, "CSendDataWindowCANOpen", "Send CANOpen telegram", 0x000, "01 02"},
    };
    for (const Case& c : kCases)
    {
        App().SetUseCANOpenSend(c.bCANopen);
        oModals.m_vSeen.clear();
        CMessageWindowBase* poWindow = NewConnection(c.pszAddress);
        ASSERT_NE(poWindow, nullptr);
        ASSERT_EQ(poWindow->GetDevice()->GetCANopenSendWindow(), c.bCANopen);
        const uint64_t nBefore = oCAN.GetWrittenCount();
        SendFromWindow(poWindow);
        ASSERT_EQ(oModals.m_vSeen.size(), 2u) << c.pszClass;
        EXPECT_EQ(oModals.m_vSeen[1].strClass, c.pszClass);
        EXPECT_EQ(oModals.m_vSeen[1].strTitle, c.pszTitle);
        const CCorvexSimCANFrame oFrame = LastWritten(nBefore + 1);
        EXPECT_EQ(oFrame.m_nIdentifier, c.nIdentifier) << c.pszClass;
        EXPECT_EQ(oFrame.m_strData, Bytes(c.pszData)) << c.pszClass;
        oSim.Stop();
    }
}

TEST_F(SendWindowTest, SendScriptLoadErrorShowsInTheWindowsLuaErrorBox)
{
    oProgram.WriteFile("lua/send/broken.lua", "function runsend(h)\n");
    App().SetUseCANOpenSend(true);
    App().SetUseLuaSend(true);
    App().SetLuaSend("broken.lua");
    CMessageWindowBase* poWindow = NewConnection("127.0.15.42");
    ASSERT_NE(poWindow, nullptr);
    ASSERT_TRUE(poWindow->GetDevice()->IsLuaSendOn());
    std::unique_ptr<CSendDataWindowCANOpen> poDialog(new CSendDataWindowCANOpen(poWindow, poWindow->GetDevice()));
    poDialog->create();
    ASSERT_NE(poDialog->GetLuaSendButton(), nullptr);
    Command(poDialog.get(), CSendDataWindowCANOpen::ID_LUASEND);
    ASSERT_TRUE(PumpUntil([&] { return BoxesTitled("Lua error") > 0; }));
    const SModalSeen& oBox = oModals.m_vSeen.back();
    EXPECT_TRUE(oBox.Shows("broken.lua")) << (oBox.vTexts.empty() ? "" : oBox.vTexts[0]);
    EXPECT_TRUE(oBox.Shows("'end' expected"));
    poDialog.reset();
    TestApplication()->runWhileEvents();
    EXPECT_EQ(BoxesTitled("Lua error"), 1u);
}
TEST_F(SendWindowTest, SendScriptsThatCannotBeStoppedHoldNeitherTheDialogNorTheWindowNorQuitting)
{
    App().SetUseCANOpenSend(true);
    App().SetUseLuaSend(true);
    App().SetLuaSend("blocking.lua");
    CStdinPipe oStdin;
    ASSERT_TRUE(oStdin.IsValid());
    const char* const pszAddress = "127.0.15.43";
    std::vector<CMessageWindowBase*> vWindows;
    for (const SBlockingScript& c : kBlockingScripts)
    {
        const std::string strMarker = oProgram.Path(std::string("inside ") + c.pszName);
        oProgram.WriteFile("lua/send/blocking.lua", BlockingScriptText(c, strMarker));
        CMessageWindowBase* poWindow = vWindows.empty() ? NewConnection(pszAddress) : OpenWindow(pszAddress);
        ASSERT_NE(poWindow, nullptr) << c.pszName;
        vWindows.push_back(poWindow);
        const size_t nBoxes = BoxesTitled("Lua error");
        const size_t nLeft = CLuaSendThread::GetLeftCount();

        // The window's send command: the dialog starts the script and is
        // closed once the script is in its block.
        SBlockingContext oContext;
        oContext.m_poStdin = &oStdin;
        CSendDataWindowCANOpen* poDialog = nullptr;
        std::chrono::steady_clock::time_point tClosed;
        CSteps oSteps;
        oModals.Disarm();
        oSteps.Add(
            [&] {
                poDialog = dynamic_cast<CSendDataWindowCANOpen*>(FXApp::instance()->getModalWindow());
                return poDialog != nullptr && poDialog->shown();
            },
            [&] { Command(poDialog, CSendDataWindowCANOpen::ID_LUASEND); });
        oSteps.Add([&] { return access(strMarker.c_str(), F_OK) == 0; },
                   [&] {
                       oContext.m_pState = poDialog->GetLuaState();
                       oModals.Arm();
                       tClosed = std::chrono::steady_clock::now();
                       poDialog->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
                   });
        std::chrono::steady_clock::time_point tReturned;
        EXPECT_TRUE(ReturnsUnrescued(
            [&] {
                Command(poWindow, CMessageWindowBase::ID_SENDWINDOW);
                tReturned = std::chrono::steady_clock::now();
            },
            [&] { c.fnRescue(oContext); }))
            << c.pszName;
        oModals.Arm();
        EXPECT_LT(MillisecondsSince(tClosed, tReturned), CLOSE_BOUND.count()) << c.pszName;

        // A script left running is shown once in the window's "Lua error" box.
        const size_t nNewlyLeft = CLuaSendThread::GetLeftCount() - nLeft;
        if (c.bNeverComesBackInTime)
        {
            EXPECT_EQ(nNewlyLeft, 1u) << c.pszName;
        }
        ASSERT_TRUE(PumpUntil([&] { return BoxesTitled("Lua error") >= nBoxes + nNewlyLeft; })) << c.pszName;
        TestApplication()->runWhileEvents();
        EXPECT_EQ(BoxesTitled("Lua error"), nBoxes + nNewlyLeft) << c.pszName;
        if (nNewlyLeft > 0)
        {
            const SModalSeen& oBox = oModals.m_vSeen.back();
            EXPECT_TRUE(oBox.Shows("blocking.lua")) << (oBox.vTexts.empty() ? "" : oBox.vTexts[0]);
        }
    }

    // Closing the first window, then quitting with the others open.
    ASSERT_EQ(vWindows.size(), 3u);
    const auto tClose = std::chrono::steady_clock::now();
    vWindows[0]->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE), nullptr);
    EXPECT_LT(MillisecondsSince(tClose), CLOSE_BOUND.count());
    const auto tQuit = std::chrono::steady_clock::now();
    delete poFrame;
    poFrame = nullptr;
    EXPECT_LT(MillisecondsSince(tQuit), QUIT_BOUND.count());
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    for (const CCorvexSimCANFrame& oFrame : oCAN.GetWrittenFrames())
    {
        EXPECT_NE(oFrame.m_nIdentifier, AFTER_BLOCK_ID);
    }
}
}  // namespace
