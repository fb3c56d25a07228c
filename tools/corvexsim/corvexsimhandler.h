// Stand-in gateway: the table of command handlers (command word -> handler)
// through which the common commands and any later device commands are served.
//
// Notes: handlers are held through shared pointers, so that the serving
// thread can take one under the lock and call it outside, and a handler may be
// replaced while another thread is inside the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CCorvexSimRequest;

// What a handler answers; the sim builds the confirmation from it (request
// word OR 0x8000, request number, return byte, data).
class CCorvexSimReply
{
public:
    // 0 = success; the client turns other values into device result codes.
    uint8_t m_nReturn = 0;
    // Reply data after the return byte.
    std::string m_strData;
    // False: the command is answered by nothing (as a write without
    // confirmation is).
    bool m_bSend = true;
};

// Runs in the sim's serving thread; must not block for long.
using FCorvexSimHandler = std::function<void(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)>;

class CCorvexSimHandlerRegistry
{
public:
    CCorvexSimHandlerRegistry() = default;
    CCorvexSimHandlerRegistry(const CCorvexSimHandlerRegistry&) = delete;
    CCorvexSimHandlerRegistry& operator=(const CCorvexSimHandlerRegistry&) = delete;

    // Replaces a handler of the same word; an empty function removes it.
    void Set(uint16_t nCommand, FCorvexSimHandler fnHandler);
    void Remove(uint16_t nCommand);
    bool Has(uint16_t nCommand) const;
    // The handler, or null when the word has none.
    std::shared_ptr<const FCorvexSimHandler> Find(uint16_t nCommand) const;

private:
    mutable std::mutex m_oMutex;
    std::map<uint16_t, std::shared_ptr<const FCorvexSimHandler>> m_oHandlers;
};
