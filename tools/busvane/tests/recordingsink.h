// Test helper: a line sink that records every line a connection hands it,
// with waits that poll against a deadline.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "messagelinesink.h"
#include "waituntil.h"

// All three vectors share one mutex, so calls may come from any thread while the test reads.
class CRecordingSink : public CMessageLineSink
{
public:
    struct SLine
    {
        std::string m_strText;
        FX::FXColor m_nColor;
        int32_t m_nGroup;
    };

    // Copies exactly nLength bytes, so the text needs no terminating NUL.
    void AddLine(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup) override
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oLines.push_back(SLine{std::string(pszText, nLength), nColor, nGroup});
    }
    void PostScriptError(const char* pszText) override
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oErrors.push_back(pszText);
    }
    void PostDataFileError(const char* pszText) override
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oDataFileErrors.push_back(pszText);
    }

    // Returns a copy, so the caller reads a snapshot while lines keep arriving.
    std::vector<SLine> Lines() const
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oLines;
    }
    std::vector<std::string> Errors() const
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oErrors;
    }
    std::vector<std::string> DataFileErrors() const
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oDataFileErrors;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oLines.size();
    }
    // True once at least nCount lines arrived.
    bool WaitForCount(size_t nCount, int nMilliseconds = TEST_WAIT_MS) const
    {
        // Each poll locks only inside Count, so AddLine is not held up for the whole wait; false
        // if the deadline passes first.
        return WaitUntil([&] { return Count() >= nCount; }, nMilliseconds);
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex m_oMutex;
    std::vector<SLine> m_oLines;
    std::vector<std::string> m_oErrors;
    std::vector<std::string> m_oDataFileErrors;
};
