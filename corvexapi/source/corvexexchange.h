// One request of a device-kind client and what came back: the result code,
// whether a confirmation of the request arrived, and bounded readers of its
// reply bytes.
//
// Notes:
// - Several commands read their reply "whenever a confirmation arrived",
//   also when its return byte reports an error. The result code folds the
//   transport result and the return byte into one, so the base's request
//   pattern also tells whether a confirmation arrived (m_bArrived).
// - Every reader is measured against the payload that came: a short or
//   empty reply yields fewer bytes (or none), never bytes beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "corvexclient.h"
#include "gatewaytelegram.h"
#include "wirebytes.h"

class CCorvexExchange
{
public:
    CCorvexExchange() = default;
    CCorvexExchange(const CCorvexExchange&) = delete;
    CCorvexExchange& operator=(const CCorvexExchange&) = delete;

    // The base's request pattern (RunRequest) with base nBase of oClient's
    // device type.
    int32_t Run(CCorvexClient& oClient, uint16_t nBase, const void* pPayload, size_t nLength,
                const int32_t* pnWaitTime = nullptr);
    int32_t Run(CCorvexClient& oClient, uint16_t nBase, const std::string& strPayload)
    {
        return Run(oClient, nBase, strPayload.data(), strPayload.size());
    }

    int32_t GetResult() const { return m_nResult; }
    // True when sending and waiting succeeded: the confirmation answers this
    // request and its check byte is right (the return byte may be non-zero).
    bool HasArrived() const { return m_bArrived; }
    // The confirmation's payload; empty when none arrived.
    const std::string& GetPayload() const;
    size_t GetPayloadSize() const { return GetPayload().size(); }

    // Copies at most nMax bytes from payload offset nOffset into pBuffer and
    // returns how many; 0 when the payload ends at or before nOffset.
    size_t CopyReply(size_t nOffset, void* pBuffer, size_t nMax) const;
    // Little-endian values at nOffset; the caller checked the payload's size.
    uint16_t GetUInt16(size_t nOffset) const { return WireBytes::GetU16(GetPayload(), nOffset); }
    uint32_t GetUInt32(size_t nOffset) const { return WireBytes::GetU32(GetPayload(), nOffset); }

private:
    int32_t m_nResult = 0;
    bool m_bArrived = false;
    std::unique_ptr<CGatewayTelegram> m_poConfirmation;
};
