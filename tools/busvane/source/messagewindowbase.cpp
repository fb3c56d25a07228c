// Base of the message windows.
#include "messagewindowbase.h"

#include <cstring>

#include "candevice.h"
#include "connectionsignoff.h"
#include "connectwindow.h"
#include "corvexinfobox.h"
#include "fxmessagechannel.h"
#include "linecolors.h"
#include "ludcolorlist.h"
#include "ludnew.h"
#include "messagewindowrefreshthread.h"
#include "messagewindowtitle.h"
#include "senddatawindow.h"
#include "senddatawindowcanopen.h"
#include "translation.h"

using namespace FX;

// Each command has an update handler except the two error boxes, which come only through
// PostError, and ID_UPDATEVIEW, which arrives as SEL_IO_READ through the update channel, the same
// channel and selector the refresh thread is given.
FXDEFMAP(CMessageWindowBase) CMessageWindowBaseMap[] = {
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_SENDWINDOW, CMessageWindowBase::onCmdSendWindow),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_SENDWINDOW, CMessageWindowBase::onUpdEnabled),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_SETTINGS, CMessageWindowBase::onCmdSettings),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_SETTINGS, CMessageWindowBase::onUpdEnabled),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_SUSPEND, CMessageWindowBase::onCmdSuspend),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_SUSPEND, CMessageWindowBase::onUpdSuspend),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_RESUME, CMessageWindowBase::onCmdResume),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_RESUME, CMessageWindowBase::onUpdResume),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_INFO, CMessageWindowBase::onCmdInfo),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_INFO, CMessageWindowBase::onUpdEnabled),
    FXMAPFUNC(SEL_IO_READ, CMessageWindowBase::ID_UPDATEVIEW, CMessageWindowBase::onUpdateView),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_CLEARWINDOW, CMessageWindowBase::onCmdClearWindow),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_CLEARWINDOW, CMessageWindowBase::onUpdEnabled),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_LUARESTART, CMessageWindowBase::onCmdLuaRestart),
    FXMAPFUNC(SEL_UPDATE, CMessageWindowBase::ID_LUARESTART, CMessageWindowBase::onUpdLuaRestart),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_LUAERROR, CMessageWindowBase::onCmdLuaError),
    FXMAPFUNC(SEL_COMMAND, CMessageWindowBase::ID_DATAFILEERROR, CMessageWindowBase::onCmdDataFileError),
};

FXIMPLEMENT_ABSTRACT(CMessageWindowBase, FXMDIChild, CMessageWindowBaseMap, ARRAYNUMBER(CMessageWindowBaseMap))

namespace
{
// Kept untranslated here; AttachConnection translates it when the line is added.
const char* const CONNECTED_TEXT = TranslateLater("Corvex device succesfully connected.");
}

// The list, both channels and the refresh thread all exist before a view's constructor calls
// AttachConnection, so the first line's NotifyChange already finds a thread to signal.
CMessageWindowBase::CMessageWindowBase(CCANDevice* poDevice, FXMDIClient* poClient, FXIcon* poIcon, FXPopup* poMenu)
    : FXMDIChild(poClient, Translate("<unsaved data>"), poIcon, poMenu, MDI_TRACKING, 20, 20, 750, 400),
      m_pCANDevice(poDevice)
{
    FXHorizontalFrame* poFrame = LUD_NEW FXHorizontalFrame(
        this, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    m_poList = LUD_NEW LudColorList(poFrame, nullptr, 0, LIST_SINGLESELECT | LAYOUT_FILL_X | LAYOUT_FILL_Y);
    m_poUpdateChannel = LUD_NEW FXMessageChannel(getApp());
    m_poScriptChannel = LUD_NEW FXMessageChannel(getApp());
    if (m_pCANDevice != nullptr)
    {
        // Only the address at first; UpdateTitle later adds the rate and the received count.
        setTitle(CMessageWindowTitle::Address(m_pCANDevice->GetHost(), m_pCANDevice->GetPort()).c_str());
    }
    m_poList->setTextColor(CLineColors::Black());
    m_poList->setSelTextColor(CLineColors::Black());
    m_poList->setBackColor(CLineColors::White());
    CMessageWindowRefreshThread::FTitleCounts fnCounts;
    CMessageWindowRefreshThread::FWatch fnWatch;
    // Without a connection, fnCounts and fnWatch stay default-constructed and the thread gets no
    // counts to read.
    if (m_pCANDevice != nullptr)
    {
        // The thread ends before the connection leaves the window.
        CCANDevice* poDevice = m_pCANDevice;
        // The lambdas capture the connection pointer, not this, and run on the refresh thread,
        // which reads the counts from there.
        fnCounts = [poDevice] {
            CMessageWindowRefreshThread::CTitleCounts oCounts;
            oCounts.m_nRate = poDevice->GetCurrentRate();
            oCounts.m_nReceived = poDevice->GetReceivedCount();
            return oCounts;
        };
        fnWatch = [poDevice] { poDevice->WatchInterpreter(); };
    }
    m_poRefreshThread.reset(LUD_NEW CMessageWindowRefreshThread(
        m_poUpdateChannel, this, FXSEL(SEL_IO_READ, ID_UPDATEVIEW), fnCounts, fnWatch));
    // Started last, once every member it is given exists.
    m_poRefreshThread->Start();
}

CMessageWindowBase::~CMessageWindowBase()
{
    // With the view's destructor or close() already done, m_bDetached makes this return at once.
    // m_pCANDevice is null when the sign-off took the connection, so the delete below does
    // nothing; otherwise it deletes the connection disconnected in DetachConnection.
    DetachConnection();
    delete m_pCANDevice;
    m_pCANDevice = nullptr;
    // The channels go only after the refresh thread, which sends through the update channel, has
    // ended in DetachConnection.
    delete m_poUpdateChannel;
    delete m_poScriptChannel;
}

void CMessageWindowBase::AttachConnection()
{
    // Added before SetWindow, so this is the first line, ahead of any received one; a window
    // without a connection shows it too.
    AddLine(Translate(CONNECTED_TEXT), CLineColors::White(), -1);
    if (m_pCANDevice != nullptr)
    {
        m_pCANDevice->SetWindow(this);
    }
}

void CMessageWindowBase::DetachConnection()
{
    // close(), the view's destructor and this class's destructor all call it; only the first call
    // does the work.
    if (m_bDetached)
    {
        return;
    }
    m_bDetached = true;
    if (m_pCANDevice != nullptr)
    {
        // First, so the receiving threads stop adding lines before the thread and the connection
        // go.
        m_pCANDevice->ClearWindow();
        // An interpreter script that does not end would keep the receiving
        // thread, and so the sign-off and the disconnect, waiting.
        m_pCANDevice->StopInterpreter();
        // Signs off, so that the gateway frees its session at once.
        m_pCANDevice->StartSignOff();
    }
    // Before the connection may go: the thread reads its counts.
    m_poRefreshThread.reset();
    // Reached only after the thread has ended, so nothing reads the connection's counts once it is
    // handed over or disconnected.
    if (m_pCANDevice == nullptr)
    {
        return;
    }
    // The window drops its pointer, so the destructor does not delete what the sign-off now owns.
    // Without a sign-off the connection is disconnected here and deleted by the destructor.
    if (m_poSignOff != nullptr)
    {
        m_poSignOff->Take(m_pCANDevice);
        m_pCANDevice = nullptr;
    }
    else
    {
        m_pCANDevice->Disconnect();
    }
}

FXbool CMessageWindowBase::close(FXbool notify)
{
    // The connection is out of the window before the base close runs.
    DetachConnection();
    return FXMDIChild::close(notify);
}

void CMessageWindowBase::SetListFont(FXFont* poFont)
{
    m_poFont = poFont;
    m_poList->setFont(poFont);
}

void CMessageWindowBase::NotifyChange()
{
    if (m_poRefreshThread)
    {
        m_poRefreshThread->NotifyChange();
    }
}

// The counts are read once and serve both the title and SetTitleShown, so the refresh thread
// compares against exactly what the title shows. bGrouped is only passed on to the title format.
void CMessageWindowBase::UpdateTitle(bool bGrouped)
{
    if (m_pCANDevice == nullptr)
    {
        return;
    }
    CMessageWindowRefreshThread::CTitleCounts oShown;
    oShown.m_nRate = m_pCANDevice->GetCurrentRate();
    oShown.m_nReceived = m_pCANDevice->GetReceivedCount();
    setTitle(CMessageWindowTitle::Format(m_pCANDevice->GetHost(), m_pCANDevice->GetPort(), oShown.m_nRate,
                                         oShown.m_nReceived, bGrouped)
                 .c_str());
    if (m_poRefreshThread)
    {
        m_poRefreshThread->SetTitleShown(oShown);
    }
}

void CMessageWindowBase::ClearView()
{
    m_poList->clearItems();
}

void CMessageWindowBase::PostScriptError(const char* pszText)
{
    PostError(ID_LUAERROR, pszText);
}

void CMessageWindowBase::PostDataFileError(const char* pszText)
{
    PostError(ID_DATAFILEERROR, pszText);
}

void CMessageWindowBase::PostError(FXSelector nId, const char* pszText)
{
    // A null text is sent as an empty one; the length counts the terminating zero, so the bytes
    // that reach the handler end in one.
    const char* pszShown = pszText != nullptr ? pszText : "";
    m_poScriptChannel->message(this, FXSEL(SEL_COMMAND, nId), pszShown, static_cast<FXint>(std::strlen(pszShown) + 1));
}

void CMessageWindowBase::SetCapturing(bool bOn)
{
    if (m_pCANDevice == nullptr)
    {
        return;
    }
    // Saved before the change, so it can be put back when ApplyFilterAndConfig returns a nonzero
    // result.
    const bool bOld = m_pCANDevice->GetMonitor();
    m_pCANDevice->SetMonitor(bOn);
    const int32_t nResult = m_pCANDevice->ApplyFilterAndConfig();
    if (nResult == 0)
    {
        return;
    }
    // SET_CONFIG did not reach the gateway: it keeps capturing as before.
    m_pCANDevice->SetMonitor(bOld);
    const std::string strText = m_pCANDevice->GetErrorText(nResult);
    // RESULT_HIGHSPEED_FILTER gets an information box, any other nonzero result an error box; in
    // both cases the old flag has been restored.
    if (nResult == CCANDevice::RESULT_HIGHSPEED_FILTER)
    {
        FXMessageBox::information(this, MBOX_OK, Translate("Config info"), "%s", strText.c_str());
    }
    else
    {
        FXMessageBox::error(this, MBOX_OK, Translate("Error"), "%s", strText.c_str());
    }
}

long CMessageWindowBase::onCmdSettings(FXObject*, FXSelector, void*)
{
    if (m_pCANDevice != nullptr)
    {
        CConnectWindow oDialog(this, m_pCANDevice);
        oDialog.execute(PLACEMENT_OWNER);
    }
    // Queues an update with the refresh thread's selector, so onUpdateView runs after the dialog
    // has closed, with or without a connection.
    m_poUpdateChannel->message(this, FXSEL(SEL_IO_READ, ID_UPDATEVIEW));
    return 1;
}

long CMessageWindowBase::onCmdSuspend(FXObject*, FXSelector, void*)
{
    SetCapturing(false);
    return 1;
}

long CMessageWindowBase::onUpdSuspend(FXObject* poSender, FXSelector, void*)
{
    // Without a connection both Suspend and Resume are enabled; with one, only Suspend while
    // capturing and only Resume while not.
    const bool bEnabled = m_pCANDevice == nullptr || m_pCANDevice->GetMonitor();
    poSender->handle(this, FXSEL(SEL_COMMAND, bEnabled ? ID_ENABLE : ID_DISABLE), nullptr);
    return 1;
}

long CMessageWindowBase::onCmdResume(FXObject*, FXSelector, void*)
{
    SetCapturing(true);
    return 1;
}

long CMessageWindowBase::onUpdResume(FXObject* poSender, FXSelector, void*)
{
    const bool bDisabled = m_pCANDevice != nullptr && m_pCANDevice->GetMonitor();
    poSender->handle(this, FXSEL(SEL_COMMAND, bDisabled ? ID_DISABLE : ID_ENABLE), nullptr);
    return 1;
}

long CMessageWindowBase::onCmdSendWindow(FXObject*, FXSelector, void*)
{
    if (m_pCANDevice == nullptr)
    {
        return 1;
    }
    if (m_pCANDevice->GetCANopenSendWindow())
    {
        CSendDataWindowCANOpen oDialog(this, m_pCANDevice);
        oDialog.execute(PLACEMENT_OWNER);
    }
    else
    {
        CSendDataWindow oDialog(this, m_pCANDevice);
        oDialog.execute(PLACEMENT_OWNER);
    }
    return 1;
}

long CMessageWindowBase::onCmdInfo(FXObject*, FXSelector, void*)
{
    // The box is shown without a connection too, then with a null client.
    CCorvexInfoBox oBox(m_pCANDevice != nullptr ? m_pCANDevice->GetClient() : nullptr, this);
    oBox.execute(PLACEMENT_OWNER);
    return 1;
}

long CMessageWindowBase::onUpdateView(FXObject*, FXSelector, void*)
{
    if (m_poRefreshThread)
    {
        // The refresh thread hears of the update before UpdateView takes the lines; onCmdSettings
        // reaches this handler as well.
        m_poRefreshThread->UpdateTaken();
    }
    UpdateView();
    return 1;
}

long CMessageWindowBase::onCmdClearWindow(FXObject*, FXSelector, void*)
{
    ClearView();
    return 1;
}

long CMessageWindowBase::onCmdLuaRestart(FXObject*, FXSelector, void*)
{
    if (m_pCANDevice != nullptr)
    {
        m_pCANDevice->ReloadInterpreter();
    }
    return 1;
}

long CMessageWindowBase::onUpdLuaRestart(FXObject* poSender, FXSelector, void*)
{
    const bool bEnabled = m_pCANDevice != nullptr && m_pCANDevice->IsLuaInterpreterOn();
    poSender->handle(this, FXSEL(SEL_COMMAND, bEnabled ? ID_ENABLE : ID_DISABLE), nullptr);
    return 1;
}

long CMessageWindowBase::onCmdLuaError(FXObject*, FXSelector, void* ptr)
{
    // A null pointer shows an empty text; the text is an argument to "%s", never the format
    // itself, so percent signs in it are shown as they are.
    const char* pszText = ptr != nullptr ? static_cast<const char*>(ptr) : "";
    FXMessageBox::error(this, MBOX_OK, Translate("Lua error"), "%s", pszText);
    return 1;
}

long CMessageWindowBase::onCmdDataFileError(FXObject*, FXSelector, void* ptr)
{
    // Same rule as the script error: null becomes empty text and the text is passed through "%s".
    FXMessageBox::error(this, MBOX_OK, Translate("Error"), "%s", ptr != nullptr ? static_cast<const char*>(ptr) : "");
    return 1;
}

long CMessageWindowBase::onUpdEnabled(FXObject* poSender, FXSelector, void*)
{
    // Send, settings, info and clear stay enabled even without a connection; the send and settings
    // handlers then leave the connection alone.
    poSender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
    return 1;
}
