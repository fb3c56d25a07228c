// A line sink between a connection and its message window that checks the
// stand-in gateway's counting bus traffic on its way into the window: every
// frame line must carry the next sequence number (little-endian in its 8
// data bytes) and the identifier that belongs to it (counting from 0x100,
// wrapping within the standard range). Every line goes on to the window.
// Used by the full-load benchmark and the load test.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "messagelinesink.h"

class CCountingCheck : public CMessageLineSink
{
public:
    static constexpr uint32_t FIRST_IDENTIFIER = 0x100;
    static constexpr uint32_t STANDARD_RANGE = 0x800;

    explicit CCountingCheck(CMessageLineSink* poWindow) : m_poWindow(poWindow) {}

    // The connection's receiving thread (under its window lock).
    void AddLine(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup) override
    {
        uint64_t nSequence = 0;
        if (nGroup >= 0)
        {
            if (!ReadSequence(pszText, nLength, nSequence) ||
                static_cast<uint32_t>(nGroup) != (FIRST_IDENTIFIER + nSequence) % STANDARD_RANGE)
            {
                Count(m_nBad);
            }
            else
            {
                Take(nSequence);
            }
        }
        m_poWindow->AddLine(pszText, nLength, nColor, nGroup);
    }
    void PostScriptError(const char* pszText) override { m_poWindow->PostScriptError(pszText); }

    // Any thread: frame lines in sequence, numbers skipped, lines that were
    // unreadable, out of order or carried the wrong identifier.
    uint64_t GetFrames() const { return m_nFrames.load(std::memory_order_relaxed); }
    uint64_t GetMissing() const { return m_nMissing.load(std::memory_order_relaxed); }
    uint64_t GetBad() const { return m_nBad.load(std::memory_order_relaxed); }

    // The 8 data bytes of a printed frame line ("... (0x0123) :  0x01  0x02 ...").
    static bool ReadSequence(const char* pszText, size_t nLength, uint64_t& nSequence)
    {
        static const char kDataStart[] = ") : ";
        const char* pEnd = pszText + nLength;
        const char* p = pszText;
        while (pEnd - p >= 4 && std::memcmp(p, kDataStart, 4) != 0)
        {
            ++p;
        }
        // Then each byte reads " 0xHH ".
        if (pEnd - p < 4 + 8 * 6)
        {
            return false;
        }
        p += 4;
        nSequence = 0;
        for (int i = 0; i < 8; ++i, p += 6)
        {
            const int nHigh = HexDigit(p[3]);
            const int nLow = HexDigit(p[4]);
            if (p[0] != ' ' || p[1] != '0' || p[2] != 'x' || nHigh < 0 || nLow < 0)
            {
                return false;
            }
            nSequence |= static_cast<uint64_t>(nHigh * 16 + nLow) << (8 * i);
        }
        return true;
    }

private:
    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
        {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f')
        {
            return c - 'a' + 10;
        }
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }
    // Only the receiving thread writes the counters.
    static void Count(std::atomic<uint64_t>& nCounter, uint64_t n = 1)
    {
        nCounter.store(nCounter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    void Take(uint64_t nSequence)
    {
        if (m_bStarted && nSequence < m_nNext)
        {
            Count(m_nBad);
            return;
        }
        if (m_bStarted)
        {
            Count(m_nMissing, nSequence - m_nNext);
        }
        m_bStarted = true;
        m_nNext = nSequence + 1;
        Count(m_nFrames);
    }

    CMessageLineSink* m_poWindow;
    bool m_bStarted = false;
    uint64_t m_nNext = 0;
    std::atomic<uint64_t> m_nFrames{0};
    std::atomic<uint64_t> m_nMissing{0};
    std::atomic<uint64_t> m_nBad{0};
};
