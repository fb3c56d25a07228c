// The connection dialog: the five settings panels of a connection (network,
// mask filter, range filter, globals, window) in a switcher. "&Accept"
// stores the panels into the connection, connects a new one, sends globals,
// filters, configuration and the CANopen choice, and reports failures. It
// closes unless the connect failed or the gateway refused the baud rate, and
// only when it closes are the panels' settings stored for the next new
// connection.
//
// Notes:
// - For an open connection the gateway's filter table is read back first; a
//   difference in any word is reported ("Filter error"). The table starts
//   zeroed and the check is skipped when the gateway does not answer, so a
//   failed request never reports a false difference.
// - The CANopen choice of the global panel is sent after the connection is
//   open (a new connection's panels are applied before it connects), and its
//   failure is shown like the other apply errors.
#pragma once

#include <fx.h>

#include <cstdint>

#include "programmerinfo.h"

class CBusvaneApp;
class CCANDevice;

class CConnectWindow : public FX::FXDialogBox, public CConfirmationSwitch
{
    FXDECLARE(CConnectWindow)

protected:
    CConnectWindow() = default;

public:
    enum
    {
        ID_APPLYSETTINGS = FX::FXDialogBox::ID_LAST,
        ID_LAST
    };

    // The connection is not owned.
    CConnectWindow(FX::FXWindow* poOwner, CCANDevice* poDevice);
    CConnectWindow(const CConnectWindow&) = delete;
    CConnectWindow& operator=(const CConnectWindow&) = delete;

    // Ticks the network panel's confirmation box (the global panel's time stamps need it).
    void SetConfirmationOn() override;
    CCANDevice* GetDevice() const { return m_poDevice; }

    CCANNetworkSettings* GetNetworkPanel() const { return m_poNetworkPanel; }
    CCANFilterSettings* GetMaskPanel() const { return m_poMaskPanel; }
    CCANFilterSettings* GetRangePanel() const { return m_poRangePanel; }
    CCANGlobalSettings* GetGlobalPanel() const { return m_poGlobalPanel; }
    CCANWindowSettings* GetWindowPanel() const { return m_poWindowPanel; }
    FX::FXSwitcher* GetSwitcher() const { return m_poSwitcher; }

    long onCmdApplySettings(FX::FXObject*, FX::FXSelector, void*);

private:
    // The read-back check of an open connection's filters.
    void CheckFilters();
    // Accept's steps; false when the dialog stays open.
    bool ApplySettings();

    CBusvaneApp* m_poApp = nullptr;
    CCANNetworkSettings* m_poNetworkPanel = nullptr;
    CCANGlobalSettings* m_poGlobalPanel = nullptr;
    CCANFilterSettings* m_poMaskPanel = nullptr;
    CCANFilterSettings* m_poRangePanel = nullptr;
    CCANWindowSettings* m_poWindowPanel = nullptr;
    CCANDevice* m_poDevice = nullptr;
    FX::FXSwitcher* m_poSwitcher = nullptr;
};
