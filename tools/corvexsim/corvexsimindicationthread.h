// Stand-in gateway: the indication thread, which pushes a stream of
// indications to one or all clients at a given rate or as fast as they read.
//
// Notes: telegrams are written straight into the reused batch buffer of the
// shared stream loop (corvexsimstreamthread.h), which paces the stream and
// queues each batch on every target with one call: no allocation per
// telegram, and the serving thread writes many telegrams per send call.
#pragma once

#include <cstdint>
#include <string>

#include "corvexsimindicationstream.h"
#include "corvexsimstreamthread.h"
#include "ludtrace.h"

class CCorvexSim;

class CCorvexSimIndicationThread : public CCorvexSimStreamThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimIndicationThread") {}
        ~CClassTrace() override = default;
    };

    CCorvexSimIndicationThread(CCorvexSim& oSim, const CCorvexSimIndicationStream& oStream);
    ~CCorvexSimIndicationThread() override;

protected:
    uint64_t BuildBatch(uint64_t nCount, std::string& strBatch) override;
    void OnBatchDone(uint64_t nItems, size_t nReached) override;

private:
    CClassTrace m_oTrace;
    CCorvexSimIndicationStream m_oStream;
    std::string m_strPayload;
    uint64_t m_nSequence = 0;
};
