// The base of both message windows: an MDI child with the list of lines of
// one connection, which it owns; the refresh thread; the connection's
// commands (send, settings, suspend, resume, info, clear, reload of the
// interpreter script) and the script error box.
//
// Notes:
// - Lifetime. Every way of closing the window (its close box, the window
//   menu, the main window's close button, closing all, quitting) ends in
//   close() or the destructor. Both first detach the window from its
//   connection under the connection's window lock and send CLOSE; then the
//   refresh thread stops; only then does the view's part go. So no line can
//   reach a view that is gone. The views call DetachConnection first thing
//   in their destructors.
// - Signing off. With a sign-off (CConnectionSignOff, the main window's)
//   the connection goes to it and the window goes at once, whether or not
//   the gateway answers CLOSE; the sign-off waits for the answer, drops the
//   link and deletes the connection. Without one, the window waits for the
//   answer itself and deletes the connection.
// - Receiving threads only take the view's line lock (held for a copy into
//   a reused record) and set the refresh thread's flag; the list is touched
//   on the GUI thread alone, in UpdateView, which takes the line lock ahead
//   of the receiving threads.
// - Suspend and resume keep the monitor flag when the gateway's
//   configuration was not changed, so the menu always shows the state the
//   gateway has.
// - The errors of the connection's scripts ("Lua error") and of its data
//   file ("Error") come from any thread through one channel.
#pragma once

#include <fx.h>

#include <memory>
#include <mutex>

#include "connectioncommands.h"
#include "linelock.h"
#include "messagelinesink.h"
#include "messagewindowrefreshthread.h"

class CCANDevice;
class CConnectionSignOff;
class FXMessageChannel;
class LudColorList;

class CMessageWindowBase : public FX::FXMDIChild, public CMessageLineSink
{
    FXDECLARE_ABSTRACT(CMessageWindowBase)

protected:
    CMessageWindowBase() = default;

public:
    enum
    {
        ID_SENDWINDOW = CConnectionCommands::ID_SENDWINDOW,
        ID_SETTINGS = CConnectionCommands::ID_SETTINGS,
        ID_SUSPEND = CConnectionCommands::ID_SUSPEND,
        ID_RESUME = CConnectionCommands::ID_RESUME,
        ID_INFO = CConnectionCommands::ID_INFO,
        ID_UPDATEVIEW = CConnectionCommands::ID_UPDATEVIEW,
        ID_CLEARWINDOW = CConnectionCommands::ID_CLEARWINDOW,
        ID_LUARESTART = CConnectionCommands::ID_LUARESTART,
        ID_LUAERROR = CConnectionCommands::ID_LUAERROR,
        ID_DATAFILEERROR = CConnectionCommands::ID_DATAFILEERROR,
        ID_LAST = CConnectionCommands::ID_LAST
    };

    // Takes over the connection (may be null). The view's constructor
    // attaches the window to it once the view can take lines.
    CMessageWindowBase(CCANDevice* poDevice, FX::FXMDIClient* poClient, FX::FXIcon* poIcon, FX::FXPopup* poMenu);
    CMessageWindowBase(const CMessageWindowBase&) = delete;
    CMessageWindowBase& operator=(const CMessageWindowBase&) = delete;
    ~CMessageWindowBase() override;

    // Detaches the connection and signs it off first.
    FX::FXbool close(FX::FXbool notify = FALSE) override;
    // Where the connection goes to be signed off when the window closes;
    // before the window is closed, and the sign-off outlives the window.
    void SetSignOff(CConnectionSignOff* poSignOff) { m_poSignOff = poSignOff; }

    void SetListFont(FX::FXFont* poFont);
    CCANDevice* GetDevice() const { return m_pCANDevice; }
    LudColorList* GetList() const { return m_poList; }

    // GUI thread: moves the pending lines into the list and sets the title.
    virtual void UpdateView() = 0;
    // GUI thread: empties the view.
    virtual void ClearView();
    // Any thread.
    void PostScriptError(const char* pszText) override;
    void PostDataFileError(const char* pszText) override;

    // The send dialog of the connection: the CANopen one when its window
    // settings ask for it.
    long onCmdSendWindow(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSettings(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSuspend(FX::FXObject*, FX::FXSelector, void*);
    long onUpdSuspend(FX::FXObject*, FX::FXSelector, void*);
    long onCmdResume(FX::FXObject*, FX::FXSelector, void*);
    long onUpdResume(FX::FXObject*, FX::FXSelector, void*);
    long onCmdInfo(FX::FXObject*, FX::FXSelector, void*);
    long onUpdateView(FX::FXObject*, FX::FXSelector, void*);
    long onCmdClearWindow(FX::FXObject*, FX::FXSelector, void*);
    // Reloads the connection's interpreter script; enabled while it is on.
    long onCmdLuaRestart(FX::FXObject*, FX::FXSelector, void*);
    long onUpdLuaRestart(FX::FXObject*, FX::FXSelector, void*);
    long onCmdLuaError(FX::FXObject*, FX::FXSelector, void*);
    long onCmdDataFileError(FX::FXObject*, FX::FXSelector, void*);
    long onUpdEnabled(FX::FXObject*, FX::FXSelector, void*);

protected:
    // The end of a view's constructor: the first line, then the window
    // takes the connection's lines.
    void AttachConnection();
    // Idempotent: the connection no longer adds lines, has sent CLOSE, and
    // is the sign-off's (or disconnected); the refresh thread has ended.
    void DetachConnection();
    // The refresh thread's flag: lines are waiting (any thread).
    void NotifyChange();
    // The title with the connection's counters; the refresh thread keeps
    // it up to date without lines while they differ from what it shows (an
    // interpreter script that shows nothing, a stopped script).
    void UpdateTitle(bool bGrouped);

    // Guards the view's pending lines; the GUI thread takes it ahead of the
    // receiving threads (CLineLock::CAhead).
    CLineLock m_oLineMutex;

private:
    // SetMonitor and ApplyFilterAndConfig; the old flag comes back and a
    // box says why when the gateway's configuration was not changed.
    void SetCapturing(bool bOn);
    // Any thread: an error text for the box of nId, through the script channel.
    void PostError(FX::FXSelector nId, const char* pszText);

    LudColorList* m_poList = nullptr;
    FX::FXFont* m_poFont = nullptr;
    CCANDevice* m_pCANDevice = nullptr;
    CConnectionSignOff* m_poSignOff = nullptr;
    FXMessageChannel* m_poUpdateChannel = nullptr;
    std::unique_ptr<CMessageWindowRefreshThread> m_poRefreshThread;
    // Carries the script and data file errors.
    FXMessageChannel* m_poScriptChannel = nullptr;
    bool m_bDetached = false;
};
