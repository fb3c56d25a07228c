// Receive path of a TCP/IP connection: framing by length prefix, the
// bounded receive buffer and the matching receive operations.
//
// Notes: the matching check after a block searches only where a terminator
// can newly end (the bytes before were searched already), so a long unread
// buffer is not scanned again for every block.
#include "ludtcpipbase.h"

#include <algorithm>
#include <cstring>

#include "ludtracesite.h"

namespace
{
// Start of the search for a terminator of nLength bytes after the buffer grew
// from nOldSize: an occurrence that lay wholly in the old bytes was found before.
size_t SearchStart(size_t nOldSize, size_t nLength)
{
    // With "\r\n" (2 bytes) and 10 old bytes, the search starts at 9, so a terminator whose first
    // byte was the last old byte is still found. With fewer old bytes than the terminator's length
    // minus one, it starts at 0.
    return nLength == 0 || nOldSize < nLength - 1 ? 0 : nOldSize - (nLength - 1);
}
}  // namespace

bool CLudTCPIPBase::SetFraming(uint32_t nLengthFieldSize, EByteOrder nByteOrder)
{
    // Only a field size of 0 (unframed), 1, 2 or 4 is accepted. Any other input returns false and
    // leaves the settings unchanged.
    if ((nLengthFieldSize != 0 && nLengthFieldSize != 1 && nLengthFieldSize != 2 && nLengthFieldSize != 4) ||
        (nByteOrder != BYTE_ORDER_NATIVE && nByteOrder != BYTE_ORDER_BIG_ENDIAN))
    {
        return false;
    }
    m_nByteOrder.store(nByteOrder);
    m_nLengthFieldSize.store(static_cast<int32_t>(nLengthFieldSize));
    return true;
}

void CLudTCPIPBase::ClearReceiveBuffer()
{
    // The clear is made under the receive mutex; Receive copes with a match that disappears this
    // way.
    CLudLock oLock(m_oReceiveMutex);
    m_strReceiveBuffer.clear();
}

uint64_t CLudTCPIPBase::FrameLength(const char* pField, uint32_t nFieldSize) const
{
    // The field counts the payload only, so the returned length includes the field. Big-endian
    // bytes 00 05 in a 2-byte field give 5 + 2 = 7. Every order other than big-endian is read
    // little-endian. The default case serves the 4-byte field, the only other size SetFraming lets
    // through.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pField);
    const bool bBigEndian = m_nByteOrder.load(std::memory_order_relaxed) == BYTE_ORDER_BIG_ENDIAN;
    uint64_t nValue;
    switch (nFieldSize)
    {
    case 1:
        nValue = p[0];
        break;
    case 2:
        nValue = bBigEndian ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
        break;
    default:
        nValue = bBigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                            : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        break;
    }
    // 64 bits: a 32-bit length plus its field cannot overflow.
    return nValue + nFieldSize;
}

bool CLudTCPIPBase::OnReceive(const char* pData, uint32_t nLength)
{
    const uint32_t nFieldSize = static_cast<uint32_t>(m_nLengthFieldSize.load(std::memory_order_relaxed));
    if (nFieldSize != 0)
    {
        return OnReceiveFramed(pData, nLength, nFieldSize);
    }
    // Unframed data goes into the buffer that the Receive calls match against, and the same block
    // is also passed to OnData. This path always returns true.
    AppendUnframed(pData, nLength);
    OnData(pData, nLength);
    return true;
}

void CLudTCPIPBase::AppendUnframed(const char* pData, uint32_t nLength)
{
    size_t nDropped = 0;
    {
        CLudLock oLock(m_oReceiveMutex);
        size_t nOldSize = m_strReceiveBuffer.size();
        // With limit L, L bytes buffered and a block of 100 bytes, nKeep is L/2-100, so the oldest
        // L/2+100 bytes go and L/2 remain after the append. A block of L/2 or more drops every old
        // byte and is still appended whole.
        if (nOldSize + nLength > MAX_RECEIVE_BUFFER)
        {
            // Down to half the limit, so that dropping stays rare.
            const size_t nKeep = MAX_RECEIVE_BUFFER / 2 > nLength ? MAX_RECEIVE_BUFFER / 2 - nLength : 0;
            nDropped = nOldSize > nKeep ? nOldSize - nKeep : 0;
            m_strReceiveBuffer.erase(0, nDropped);
            // The old size is lowered by the dropped bytes, so SearchStart still points just
            // before the new ones.
            nOldSize -= nDropped;
        }
        m_strReceiveBuffer.append(pData, nLength);
        if (m_nMatchMode == MATCH_TERMINATOR)
        {
            // A terminator that newly completes must end in this block, so a block without its
            // last byte cannot meet the match and the check is skipped.
            if (!m_strTerminator.empty() && std::memchr(pData, m_strTerminator.back(), nLength) != nullptr)
            {
                CheckMatching(nOldSize);
            }
        }
        else if (m_nMatchMode != MATCH_NONE)
        {
            CheckMatching(nOldSize);
        }
    }
    if (nDropped != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                  "Receive buffer full, " << nDropped << " unread bytes dropped, socket=0x" << std::hex
                                          << m_hSocket.load());
    }
}

bool CLudTCPIPBase::OnReceiveFramed(const char* pData, uint32_t nLength, uint32_t nFieldSize)
{
    uint64_t nFrame = 0;
    // First the frame begun in an earlier block, completed from this one.
    m_oReceiveMutex.Lock();
    // The buffer holds the start of a frame begun in an earlier block: part of the field, or the
    // field and part of the payload.
    while (!m_strReceiveBuffer.empty())
    {
        if (m_strReceiveBuffer.size() < nFieldSize)
        {
            // Only the bytes the length field still lacks are taken. With a 4-byte field, 1 byte
            // buffered and a block of 2, both bytes are taken; 3 is still below 4, so they are
            // kept and the method returns.
            const uint32_t nTake = std::min<uint32_t>(nFieldSize - static_cast<uint32_t>(m_strReceiveBuffer.size()), nLength);
            m_strReceiveBuffer.append(pData, nTake);
            pData += nTake;
            nLength -= nTake;
            if (m_strReceiveBuffer.size() < nFieldSize)
            {
                m_oReceiveMutex.Unlock();
                return true;
            }
        }
        nFrame = FrameLength(m_strReceiveBuffer.data(), nFieldSize);
        // nFrame stays above the limit, so the whole-frame loop is skipped and the method traces
        // the error and returns false, which ends the connection.
        if (nFrame > MAX_FRAME_LENGTH)
        {
            m_oReceiveMutex.Unlock();
            break;
        }
        if (m_strReceiveBuffer.size() < nFrame)
        {
            const uint64_t nMissing = nFrame - m_strReceiveBuffer.size();
            // At most the missing bytes are taken, so the buffer never holds bytes of the next
            // frame. With a frame of 7, 3 bytes buffered and a block of 10, 4 are taken and 6 go
            // on.
            const uint32_t nTake = nMissing < nLength ? static_cast<uint32_t>(nMissing) : nLength;
            m_strReceiveBuffer.append(pData, nTake);
            pData += nTake;
            nLength -= nTake;
            if (m_strReceiveBuffer.size() < nFrame)
            {
                m_oReceiveMutex.Unlock();
                return true;
            }
        }
        if (m_strReceiveBuffer.size() == nFrame)
        {
            // A buffer holding exactly one frame is swapped instead of copied. m_strFrame keeps
            // the bytes while OnData runs without the lock.
            m_strFrame.swap(m_strReceiveBuffer);
            m_strReceiveBuffer.clear();
        }
        else
        {
            m_strFrame.assign(m_strReceiveBuffer, 0, nFrame);
            m_strReceiveBuffer.erase(0, nFrame);
        }
        m_oReceiveMutex.Unlock();
        // OnData runs without the receive mutex held, and the mutex is taken again before the
        // buffer is looked at.
        OnData(m_strFrame.data(), static_cast<uint32_t>(nFrame));
        m_oReceiveMutex.Lock();
        // Reset, so that after the loop a zero means the buffer was used up rather than over the
        // limit.
        nFrame = 0;
    }
    // A nonzero nFrame here comes only from the over-limit break, which has unlocked already.
    if (nFrame == 0)
    {
        m_oReceiveMutex.Unlock();
        // Then every frame that lies whole in the block, straight from it.
        while (nLength >= nFieldSize)
        {
            // Frames lying whole in the block go to OnData straight from it, without a copy. With
            // a 2-byte field and a block of 12 holding a 7-byte frame and then a start that claims
            // 9 bytes, the first frame is delivered, 9 > 5 breaks the loop, and the 5 bytes are
            // kept.
            nFrame = FrameLength(pData, nFieldSize);
            if (nFrame > MAX_FRAME_LENGTH || nFrame > nLength)
            {
                break;
            }
            OnData(pData, static_cast<uint32_t>(nFrame));
            pData += nFrame;
            nLength -= static_cast<uint32_t>(nFrame);
            nFrame = 0;
        }
    }
    if (nFrame > MAX_FRAME_LENGTH)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Frame too long, length=" << nFrame << ", limit=" << MAX_FRAME_LENGTH << ", socket=0x" << std::hex
                                            << m_hSocket.load());
        return false;
    }
    if (nLength > 0)
    {
        // The unfinished rest waits for the next block.
        CLudLock oLock(m_oReceiveMutex);
        // The buffer is empty here, so the rest becomes the start of the next frame.
        m_strReceiveBuffer.append(pData, nLength);
    }
    return true;
}

void CLudTCPIPBase::CheckMatching(size_t nOldSize)
{
    // The caller holds m_oReceiveMutex. A match disarms the mode, so later blocks skip the check,
    // and signals the waiting Receive. For MATCH_COUNT, 10 wanted, 6 buffered and a block of 5
    // give 11 and meet it.
    bool bMet = false;
    switch (m_nMatchMode)
    {
    case MATCH_COUNT:
        bMet = m_strReceiveBuffer.size() >= m_nWantedCount;
        break;
    case MATCH_TERMINATOR:
        bMet = m_strReceiveBuffer.find(m_strTerminator, SearchStart(nOldSize, m_strTerminator.size())) !=
               std::string::npos;
        break;
    case MATCH_ANY:
        // List order decides, not the position in the buffer.
        for (const std::string& strCandidate : m_vecTerminators)
        {
            if (m_strReceiveBuffer.find(strCandidate, SearchStart(nOldSize, strCandidate.size())) != std::string::npos)
            {
                // The candidate that was found is kept, so Receive cuts at that terminator.
                m_strTerminator = strCandidate;
                bMet = true;
                break;
            }
        }
        break;
    default:
        break;
    }
    if (bMet)
    {
        m_nMatchMode = MATCH_NONE;
        m_oMatching.Signal();
    }
}

CLudTCPIPBase::EResult CLudTCPIPBase::Receive(EMatchMode nMode, uint32_t nCount, const std::string& strTerminator,
                                              const std::vector<std::string>& vecTerminators, std::string& strResult,
                                              uint32_t nTimeout)
{
    // The event is reset before the mode is armed, so an earlier signal cannot end this wait. The
    // check from 0 searches the whole buffer, whose bytes were never searched for these
    // terminators.
    m_oMatching.Reset();
    {
        CLudLock oLock(m_oReceiveMutex);
        m_nWantedCount = nCount;
        m_strTerminator = strTerminator;
        m_vecTerminators = vecTerminators;
        m_nMatchMode = nMode;
        CheckMatching(0);
    }
    // The wait is made without the lock, so the read thread can append and check meanwhile.
    bool bMet = m_oMatching.Wait(nTimeout);
    CLudLock oLock(m_oReceiveMutex);
    if (!bMet)
    {
        // Met between the end of the wait and the lock: the match counts.
        bMet = m_nMatchMode == MATCH_NONE;
        // The mode is disarmed, so blocks arriving after the time-out no longer check or signal.
        m_nMatchMode = MATCH_NONE;
    }
    if (bMet)
    {
        size_t nTake = std::string::npos;
        if (nMode == MATCH_COUNT)
        {
            if (m_strReceiveBuffer.size() >= nCount)
            {
                nTake = nCount;
            }
        }
        else
        {
            // The result ends with the first occurrence of the terminator. With "ab\r\ncd" and
            // "\r\n", it is "ab\r\n" and "cd" stays buffered.
            const size_t nPosition = m_strReceiveBuffer.find(m_strTerminator);
            if (nPosition != std::string::npos)
            {
                nTake = nPosition + m_strTerminator.size();
            }
        }
        // A ClearReceiveBuffer in between can have taken the match away.
        if (nTake != std::string::npos)
        {
            strResult.assign(m_strReceiveBuffer, 0, nTake);
            m_strReceiveBuffer.erase(0, nTake);
            return RESULT_OK;
        }
    }
    // On a time-out or a lost match, the caller gets every buffered byte, the buffer is emptied,
    // and the result is RESULT_TIMEOUT.
    strResult.swap(m_strReceiveBuffer);
    m_strReceiveBuffer.clear();
    return RESULT_TIMEOUT;
}

CLudTCPIPBase::EResult CLudTCPIPBase::ReceiveCount(uint32_t nCount, std::string& strResult, uint32_t nTimeout)
{
    // Each wrapper fills in only the inputs its mode reads.
    return Receive(MATCH_COUNT, nCount, std::string(), std::vector<std::string>(), strResult, nTimeout);
}

CLudTCPIPBase::EResult CLudTCPIPBase::ReceiveTerminated(const std::string& strTerminator, std::string& strResult,
                                                        uint32_t nTimeout)
{
    return Receive(MATCH_TERMINATOR, 0, strTerminator, std::vector<std::string>(), strResult, nTimeout);
}

CLudTCPIPBase::EResult CLudTCPIPBase::ReceiveAny(const std::vector<std::string>& vecTerminators, std::string& strResult,
                                                 uint32_t nTimeout)
{
    return Receive(MATCH_ANY, 0, std::string(), vecTerminators, strResult, nTimeout);
}
