// The send command of a message window on a real display against the
// stand-in gateway: it opens the CAN send dialog or, with the connection's
// CANopen send window, the CANopen one, whose sends reach the gateway; a
// send script's load error shows in the window's "Lua error" box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
}  // namespace
