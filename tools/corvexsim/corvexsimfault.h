// Stand-in gateway: how the answer to one command word is spoiled on purpose,
// and how the outgoing byte stream is cut into writes, for testing clients.
#pragma once

#include <cstdint>
#include <string>

// Several faults may be combined; an all-default fault changes nothing.
class CCorvexSimFault
{
public:
    // 0..255: replaces the return byte the handler chose.
    int32_t m_nReturnByte = -1;
    // The answer (or the close) goes out this much later; later answers of the
    // same connection may overtake it.
    uint32_t m_nDelayMs = 0;
    // The command is carried out, but nothing is answered.
    bool m_bNoReply = false;
    // The check byte of the answer is wrong.
    bool m_bWrongCheck = false;
    // The answer carries (request word XOR 0x00FF) OR 0x8000.
    bool m_bWrongCommand = false;
    // 0..0xFFFF: the answer carries this command word (before m_bWrongCommand).
    int32_t m_nReplyCommand = -1;
    // 0..0xFFFF: the answer carries this telegram number.
    int32_t m_nReplyNumber = -1;
    // The answer has no payload at all, not even the return byte.
    bool m_bEmptyPayload = false;
    // The answer goes out twice, in one write.
    bool m_bDuplicate = false;
    // Instead of answering, the gateway closes the connection (after the
    // bytes already queued for it are written).
    bool m_bClose = false;
    // Raw bytes written in the same write right before the answer (for
    // example an indication), to merge several telegrams in one write.
    std::string m_strBefore;
    // After the answer, this many confirmations that no request waits for:
    // the answer's command word, numbers counting up from the request's
    // number + 0x8000 (far from the numbers the client takes next), each
    // with m_nFloodPayloadBytes payload bytes (return byte 0, then filler).
    // They go out as fast as the client reads; its further requests are
    // taken up only once all are queued, so their answers come behind them.
    // With a delay, the flood does not wait for the answer.
    uint64_t m_nFloodCount = 0;
    uint16_t m_nFloodPayloadBytes = 1;
    // Number of requests it applies to, then it is gone; -1: until cleared.
    int32_t m_nTimes = -1;

    static CCorvexSimFault ReturnByte(uint8_t nByte)
    {
        CCorvexSimFault o;
        o.m_nReturnByte = nByte;
        return o;
    }
    static CCorvexSimFault Delay(uint32_t nMilliseconds)
    {
        CCorvexSimFault o;
        o.m_nDelayMs = nMilliseconds;
        return o;
    }
    static CCorvexSimFault NoReply()
    {
        CCorvexSimFault o;
        o.m_bNoReply = true;
        return o;
    }
    static CCorvexSimFault WrongCheck()
    {
        CCorvexSimFault o;
        o.m_bWrongCheck = true;
        return o;
    }
    static CCorvexSimFault WrongCommand()
    {
        CCorvexSimFault o;
        o.m_bWrongCommand = true;
        return o;
    }
    static CCorvexSimFault EmptyPayload()
    {
        CCorvexSimFault o;
        o.m_bEmptyPayload = true;
        return o;
    }
    static CCorvexSimFault Duplicate()
    {
        CCorvexSimFault o;
        o.m_bDuplicate = true;
        return o;
    }
    static CCorvexSimFault Close()
    {
        CCorvexSimFault o;
        o.m_bClose = true;
        return o;
    }
    static CCorvexSimFault Flood(uint64_t nCount, uint16_t nPayloadBytes)
    {
        CCorvexSimFault o;
        o.m_nFloodCount = nCount;
        o.m_nFloodPayloadBytes = nPayloadBytes;
        return o;
    }
};

// The unsolicited confirmations a flood still owes one connection; the
// serving thread queues them batch by batch as the connection drains, so
// a flood of any size holds little memory in the gateway.
class CCorvexSimFlood
{
public:
    uint64_t m_nLeft = 0;
    uint16_t m_nCommand = 0;
    uint16_t m_nNextNumber = 0;
    std::string m_strPayload;
};

// How every connection's outgoing bytes are split into send calls.
class CCorvexSimStreamCut
{
public:
    enum EMode : int32_t
    {
        // As much as the socket takes per call: everything queued goes out
        // together, so telegrams queued together share one write.
        WHOLE = 0,
        // Pieces of exactly m_nPieceSize bytes (1: byte by byte).
        FIXED = 1,
        // Pieces of 1..m_nPieceSize bytes, cut at random points.
        RANDOM = 2,
    };

    EMode m_eMode = WHOLE;
    size_t m_nPieceSize = 1;
    // Pause after each piece, so that the pieces arrive as separate reads.
    uint32_t m_nGapMicroseconds = 0;
    uint32_t m_nSeed = 1;
};
