// The CAN client behind every CAN handle of the device table: it carries its
// handle and the C callbacks its user installed, and turns received CAN
// frames and CANopen indications into calls of them.
//
// Notes:
// - Indications come from the network: every field is read only when the
//   payload holds it, and no callback gets a pointer past the received
//   payload. Data and undefined indications shorter than their 5-byte head
//   are dropped as invalid; CANopen indications shorter than their layout
//   (SYNC 1, GUARD 2, EMCY 9, PDO 3 plus its length byte's count) are
//   dropped with a DEBUG trace; a PDO's length is at most 8.
// - The callback pointers are installed from one thread and read in the
//   read thread, so they are atomics; a setter's effect reaches the next
//   indication.
// - Callbacks run in the connection's read thread, one at a time per
//   client; a callback must not delete its own client (the device table
//   refuses to close a handle from its own callback), and a request that
//   waits for an answer on its own client is refused (the base client).
#pragma once

#include <atomic>
#include <cstdint>

#include "cancallbacks.h"
#include "corvexclientcan.h"

class CCorvexClientCANDll : public CCorvexClientCAN
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientCANDll") {}
        ~CClassTrace() override = default;
    };

    // Layout sizes of the CANopen indications.
    static constexpr size_t SYNC_SIZE = 1;
    static constexpr size_t GUARD_SIZE = 2;
    static constexpr size_t EMCY_SIZE = 9;
    static constexpr size_t EMCY_DESCRIPTION_SIZE = 5;
    static constexpr size_t PDO_HEADER_SIZE = 3;
    static constexpr uint8_t PDO_MAX_DATA = 8;

    CCorvexClientCANDll(int32_t nHandle, int32_t nTimeout);
    void SetName(const char* pszName) override;
    // Clears the callbacks, then ends the connection's threads.
    ~CCorvexClientCANDll() override;
    // Clears the callbacks, then asks the connection to end.
    void BeginShutdown() override;
    // Clears all seven: no callback starts any more (one under way goes on).
    void ClearCallbacks() override;

    // Installs the plain data callback and removes the timed one.
    void SetDataCallback(CANCallback pfnData);
    // Installs the timed data callback and removes the plain one.
    void SetDataCallbackEx(CANCallbackEx pfnDataEx);
    // Sets all five (null clears one).
    void SetCANopenCallbacks(CANopenPDOCallback pfnPDO, CANopenSYNCCallback pfnSYNC, CANopenEMCYCallback pfnEMCY,
                             CANopenGUARDCallback pfnGUARD, CANopenUndefinedCallback pfnUndefined);

    int32_t GetHandle() const { return m_nHandle.load(); }
    void SetHandle(int32_t nHandle) { m_nHandle.store(nHandle); }

    // With flag bit 2, the last 8 of nLength bytes at pData are the time
    // stamp: returns nLength - 8 (negative: no stamp, time untouched).
    // Without it, the time becomes 0 and 0 and nLength is returned.
    int32_t SplitTimestamp(int32_t nFlags, const uint8_t* pData, int32_t nLength, int32_t& nSeconds,
                           int32_t& nMicroseconds);

protected:
    // Always false: the base deletes (or reuses) the telegram.
    bool OnIndication(CGatewayTelegram* poTelegram) override;

private:
    // A data or undefined indication: identifier, flags, data, time stamp.
    struct SDataIndication
    {
        uint32_t m_nIdentifier = 0;
        int32_t m_nFlags = 0;
        const uint8_t* m_pData = nullptr;  // never null, never past the payload
        int32_t m_nLength = 0;
        int32_t m_nSeconds = 0;
        int32_t m_nMicroseconds = 0;
    };
    // False (traced "Invalid CAN-Telegram received.") when the payload is too short.
    bool DecodeDataIndication(const std::string& strPayload, SDataIndication& oIndication);

    void OnData(const std::string& strPayload);
    void OnSYNC(const std::string& strPayload);
    void OnEMCY(const std::string& strPayload);
    void OnPDO(const std::string& strPayload);
    void OnGUARD(const std::string& strPayload);
    void OnUndefined(const std::string& strPayload);

    CClassTrace m_oTrace;
    std::atomic<CANCallback> m_pfnData{nullptr};
    std::atomic<CANCallbackEx> m_pfnDataEx{nullptr};
    std::atomic<CANopenPDOCallback> m_pfnPDO{nullptr};
    std::atomic<CANopenSYNCCallback> m_pfnSYNC{nullptr};
    std::atomic<CANopenEMCYCallback> m_pfnEMCY{nullptr};
    std::atomic<CANopenGUARDCallback> m_pfnGUARD{nullptr};
    std::atomic<CANopenUndefinedCallback> m_pfnUndefined{nullptr};
    std::atomic<int32_t> m_nHandle;
};
