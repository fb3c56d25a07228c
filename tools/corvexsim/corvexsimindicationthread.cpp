// Stand-in gateway: indication stream thread.
#include "corvexsimindicationthread.h"

#include "corvexsim.h"
#include "corvexsimframer.h"
#include "ludtracesite.h"

// m_strPayload is a working copy that the counter or m_fnBuild overwrites for each telegram.
CCorvexSimIndicationThread::CCorvexSimIndicationThread(CCorvexSim& oSim, const CCorvexSimIndicationStream& oStream)
    : CCorvexSimStreamThread(oSim, oStream.m_nConnection, oStream.m_nRate, oStream.m_nCount, WAIT_FOR_TARGETS),
      m_oStream(oStream),
      m_strPayload(oStream.m_strPayload)
{
    const int32_t nOffset = m_oStream.m_nCounterOffset;
    // An offset whose 4 bytes would pass the payload's end turns the counter off. With a 6-byte
    // payload, offset 2 is kept, but offset 3 needs 3 + 4 = 7 bytes and becomes -1.
    if (nOffset < 0 || static_cast<size_t>(nOffset) + 4 > m_strPayload.size())
    {
        m_oStream.m_nCounterOffset = -1;
    }
}

CCorvexSimIndicationThread::~CCorvexSimIndicationThread()
{
    // Stopped here, while m_oStream and m_strPayload still exist, since BuildBatch and OnBatchDone
    // use them.
    Stop();
}

uint64_t CCorvexSimIndicationThread::BuildBatch(uint64_t nCount, std::string& strBatch)
{
    uint64_t nBuilt = 0;
    // The size test comes before each telegram, so a batch can pass BATCH_BYTES by up to one
    // telegram.
    while (nBuilt < nCount && strBatch.size() < BATCH_BYTES)
    {
        // The sequence advances even for a skipped telegram. Its low 16 bits become the telegram
        // number, so sequence 70000 goes out as number 4464.
        const uint64_t nSequence = m_nSequence++;
        if (m_oStream.m_fnBuild)
        {
            m_oStream.m_fnBuild(nSequence, m_strPayload);
        }
        else if (m_oStream.m_nCounterOffset >= 0)
        {
            // Low 32 bits, little-endian: sequence 0x01020304 is written as 04 03 02 01.
            char* p = &m_strPayload[static_cast<size_t>(m_oStream.m_nCounterOffset)];
            for (int i = 0; i < 4; ++i)
            {
                p[i] = static_cast<char>((nSequence >> (8 * i)) & 0xFF);
            }
        }
        // A built payload too long for the length field is skipped, not cut;
        // it still counts, so that a faulty builder cannot stall the stream.
        if (!CCorvexSimFramer::AppendTelegram(strBatch, m_oStream.m_nCommand, static_cast<uint16_t>(nSequence),
                                              m_strPayload.data(), m_strPayload.size()))
        {
            LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                      "indication payload of " << m_strPayload.size() << " bytes is too long, skipped");
        }
        ++nBuilt;
    }
    return nBuilt;
}

void CCorvexSimIndicationThread::OnBatchDone(uint64_t nItems, size_t)
{
    // Atomic add into the sim's counter, which the indication thread shares with the sim.
    m_roSim.m_nIndicationsSent.fetch_add(nItems);
}
