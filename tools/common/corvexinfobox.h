// The device information box: asks a gateway for its INFO record once, when
// it is built, and shows device type, MAC address, hardware and firmware
// version in read-only fields.
#pragma once

#include <fx.h>

class CCorvexClient;

class CCorvexInfoBox : public FX::FXDialogBox
{
    FXDECLARE(CCorvexInfoBox)

protected:
    CCorvexInfoBox() = default;

public:
    // The texts, in the order of the fields' data targets.
    enum EText
    {
        TEXT_HARDWARE,
        TEXT_FIRMWARE,
        TEXT_MAC,
        TEXT_DEVICE_TYPE,
        TEXT_COUNT
    };

    // The client may be null (the fields then stay empty).
    CCorvexInfoBox(CCorvexClient* poClient, FX::FXWindow* poOwner);
    CCorvexInfoBox(const CCorvexInfoBox&) = delete;
    CCorvexInfoBox& operator=(const CCorvexInfoBox&) = delete;
    ~CCorvexInfoBox() override;

    // Reads INFO from the gateway and fills the texts. Without a client, a
    // connection or an answer, the texts not filled stay as they are.
    void UpdateInfo();

    const FX::FXString& GetText(EText eText) const { return m_astrTexts[eText]; }

private:
    CCorvexClient* m_poClient = nullptr;
    FX::FXString m_astrTexts[TEXT_COUNT];
    FX::FXDataTarget* m_apoTargets[TEXT_COUNT] = {};
};
