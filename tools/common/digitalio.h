// Digital input/output panel: shows and sets the digital inputs and outputs
// of a Corvex gateway over a gateway connection of its own, and for an
// analog/digital gateway (device type 7) its four analog input registers
// with their calibration. Reads once on command, writes the outputs on
// command, or reads periodically through a worker thread.
//
// Notes:
// - The panel connects lazily at the first read or write, to the address in
//   its field; it connects again when the address was changed (CLOSE and the
//   old link go first) or when the link has dropped. A connection whose OPEN
//   was refused is dropped, so the next command asks the gateway again.
// - Every request runs on the GUI thread; the reading thread only posts.
// - Successful connects store the address in the settings store (SETTINGS,
//   ipaddress) directly, not in the program's settings object: a new
//   connection of the program still starts from the address of its own.
#pragma once

#include <fx.h>

#include <cstdint>
#include <vector>

#include "digitaliocalibration.h"
#include "digitalioclient.h"

class CDigitalIOReadThread;
class FXMessageChannel;

class CDigitalIO : public FX::FXPacker
{
    FXDECLARE(CDigitalIO)

protected:
    CDigitalIO() = default;

public:
    enum
    {
        ID_READ = FX::FXPacker::ID_LAST,
        ID_WRITE,
        ID_READANALOG,
        ID_STARTREADING,
        ID_CALIBRATE,
        ID_CALIBRATE_LAST = ID_CALIBRATE + CDigitalIOCalibration::CHANNEL_COUNT - 1,
        ID_READCYCLE,
        ID_LAST
    };

    // Confirmation time-out of the panel's client.
    static constexpr int32_t CLIENT_TIMEOUT_MS = 1500;
    // Limits and first value of the reading period the user is asked for.
    static constexpr FX::FXint PERIOD_MIN_MS = 5;
    static constexpr FX::FXint PERIOD_MAX_MS = 30000;
    static constexpr FX::FXint PERIOD_DEFAULT_MS = 1000;

    // Counts of inputs and outputs above 32 are cut to 32.
    CDigitalIO(FX::FXComposite* poParent, const FX::FXString& strAddress, int32_t nDeviceType, int32_t nInputs,
               int32_t nOutputs, bool bAddressEditable);
    ~CDigitalIO() override;

    // Takes the address and the device type for the next command; a link
    // that is up is signed off (CLOSE) and dropped. Shows the analog section
    // exactly for device type 7.
    void SetConnection(const FX::FXString& strAddress, int32_t nDeviceType);
    void ShowAnalog(bool bShow);

    // API result codes, 0 on success.
    int32_t ConnectClient();
    int32_t ReadDigitalIO();
    int32_t WriteDigitalIO();
    int32_t ReadAnalogIO();
    void LoadCalibration();
    void SaveCalibration();
    // The "Error" box with the text of the result; nothing for 0.
    void ShowError(int32_t nResult);

    long onCmdRead(FX::FXObject*, FX::FXSelector, void*);
    long onCmdWrite(FX::FXObject*, FX::FXSelector, void*);
    long onCmdReadAnalog(FX::FXObject*, FX::FXSelector, void*);
    long onUpdReadWrite(FX::FXObject*, FX::FXSelector, void*);
    long onUpdReadAnalog(FX::FXObject*, FX::FXSelector, void*);
    long onCmdStartReading(FX::FXObject*, FX::FXSelector, void*);
    long onCmdCalibrate(FX::FXObject*, FX::FXSelector, void*);
    long onReadCycle(FX::FXObject*, FX::FXSelector, void*);

    CCorvexClientDIOCheck& GetClient() { return m_oClient; }
    const std::vector<FX::FXToggleButton*>& GetInputToggles() const { return m_oInputToggles; }
    const std::vector<FX::FXToggleButton*>& GetOutputToggles() const { return m_oOutputToggles; }
    uint32_t GetInputBits() const { return m_nInputBits; }
    uint32_t GetOutputBits() const { return m_nOutputBits; }
    uint32_t GetRawValue(int32_t nChannel) const { return m_anRaw[nChannel]; }
    double GetCalibratedValue(int32_t nChannel) const { return m_adCalibrated[nChannel]; }
    CDigitalIOCalibration& GetCalibration() { return m_oCalibration; }
    const FX::FXString& GetAddress() const { return m_strAddress; }
    const FX::FXString& GetDeviceTypeName() const { return m_strDeviceTypeName; }
    FX::FXTextField* GetAddressField() const { return m_poAddressField; }
    FX::FXTextField* GetDeviceTypeField() const { return m_poDeviceTypeField; }
    FX::FXTextField* GetInputBitsField() const { return m_poInputBitsField; }
    FX::FXTextField* GetOutputBitsField() const { return m_poOutputBitsField; }
    FX::FXTextField* GetRawField(int32_t nChannel) const { return m_apoRawFields[nChannel]; }
    FX::FXTextField* GetCalibratedField(int32_t nChannel) const { return m_apoCalibratedFields[nChannel]; }
    FX::FXVerticalFrame* GetAnalogSection() const { return m_poAnalogSection; }
    bool IsReading() const { return m_poReadThread != nullptr; }
    // The running reading thread's period in ms, 0 when none runs.
    int32_t GetReadingPeriod() const;

private:
    void BuildDeviceSection(bool bAddressEditable);
    void BuildRegisterSection(size_t nInputs, size_t nOutputs);
    void BuildAnalogSection();
    FX::FXToggleButton* NewToggle(FX::FXComposite* poParent);
    // Runs a gateway command under the wait cursor and reports its failure.
    void RunCommand(int32_t (CDigitalIO::*fnCommand)());
    void StopReading();
    bool IsConnected() const;

    CCorvexClientDIOCheck m_oClient{CLIENT_TIMEOUT_MS};
    std::vector<FX::FXToggleButton*> m_oInputToggles;
    std::vector<FX::FXToggleButton*> m_oOutputToggles;
    FX::FXuint m_nInputBits = 0;
    FX::FXuint m_nOutputBits = 0;
    FX::FXDataTarget m_oInputBitsTarget;
    FX::FXDataTarget m_oOutputBitsTarget;
    FX::FXuint m_anRaw[CDigitalIOCalibration::CHANNEL_COUNT] = {};
    FX::FXDataTarget m_aoRawTargets[CDigitalIOCalibration::CHANNEL_COUNT];
    FX::FXdouble m_adCalibrated[CDigitalIOCalibration::CHANNEL_COUNT] = {};
    FX::FXDataTarget m_aoCalibratedTargets[CDigitalIOCalibration::CHANNEL_COUNT];
    CDigitalIOCalibration m_oCalibration;
    FX::FXString m_strAddress;
    FX::FXDataTarget m_oAddressTarget;
    FX::FXString m_strDeviceTypeName;
    FX::FXDataTarget m_oDeviceTypeTarget;
    FXMessageChannel* m_poChannel = nullptr;
    CDigitalIOReadThread* m_poReadThread = nullptr;
    FX::FXVerticalFrame* m_poAnalogSection = nullptr;
    FX::FXIcon* m_poOnIcon = nullptr;
    FX::FXIcon* m_poOffIcon = nullptr;

    FX::FXTextField* m_poAddressField = nullptr;
    FX::FXTextField* m_poDeviceTypeField = nullptr;
    FX::FXTextField* m_poInputBitsField = nullptr;
    FX::FXTextField* m_poOutputBitsField = nullptr;
    FX::FXTextField* m_apoRawFields[CDigitalIOCalibration::CHANNEL_COUNT] = {};
    FX::FXTextField* m_apoCalibratedFields[CDigitalIOCalibration::CHANNEL_COUNT] = {};
};
