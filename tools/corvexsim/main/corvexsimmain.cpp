// corvexsim: a stand-in Corvex gateway on the command line, for trying the
// program without hardware. Runs until SIGINT or SIGTERM; SIGUSR1 prints
// the counts of every port (as at the stop) and lets it run on.
//
// Notes: the signals are blocked before any thread starts and taken by
// sigwait in the main thread, so no handler runs inside a worker and the
// shutdown (stop streams, close clients, join threads) is ordinary code.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "corvexsimcanoptions.h"
#include "corvexsimkinds.h"
#include "corvexsimoptions.h"
#include "ludnew.h"

namespace
{
std::mutex g_oOutputMutex;

void PrintLine(const std::string& strLine)
{
    // One mutex serializes every printed line, so lines from the observers and from main never
    // interleave.
    std::lock_guard<std::mutex> oGuard(g_oOutputMutex);
    std::cout << strLine << std::endl;
}

const char* CommonCommandName(const CCorvexSim& oSim, uint16_t nCommand)
{
    // The commands that every device type shares are matched by asking the sim for the command
    // word of each base.
    const struct
    {
        uint8_t nBase;
        const char* pszName;
    } kNames[] = {
        {CCorvexSimDevice::BASE_OPEN, "OPEN"},
        {CCorvexSimDevice::BASE_CLOSE, "CLOSE"},
        {CCorvexSimDevice::BASE_RESTART, "RESTART"},
        {CCorvexSimDevice::BASE_INFO, "INFO"},
        {CCorvexSimDevice::BASE_STATUS, "STATUS"},
        {CCorvexSimDevice::BASE_READ_DIGITAL, "READ DIGITAL"},
        {CCorvexSimDevice::BASE_WRITE_DIGITAL, "WRITE DIGITAL"},
    };
    for (const auto& oName : kNames)
    {
        if (oSim.GetCommandWord(oName.nBase) == nCommand)
        {
            return oName.pszName;
        }
    }
    // What is not a shared command is named by CCorvexSimCAN on a CAN port. On other ports it is
    // named by the kinds table only when its high byte equals the device type; otherwise the name
    // is empty.
    if (oSim.GetDeviceType() == CCorvexSim::DEVICE_TYPE_CAN)
    {
        return CCorvexSimCAN::CommandName(nCommand);
    }
    return (nCommand >> 8) == oSim.GetDeviceType() ? CCorvexSimKinds::GetCommandName(nCommand) : "";
}

std::string DescribeRequest(const CCorvexSim& oSim, const CCorvexSimRequest& oRequest)
{
    std::ostringstream oText;
    oText << "[" << oSim.GetPort() << "] client " << oRequest.m_nConnection << ": ";
    // A whole request shows its payload. A discarded one shows the kept frame prefix, with its
    // size taken from the frame length so that the cut is visible.
    const bool bWhole = oRequest.m_bFrameOK && oRequest.m_bCheckOK;
    const std::string& strBytes = bWhole ? oRequest.m_strPayload : oRequest.m_strFrame;
    const size_t nSize = bWhole ? strBytes.size() : oRequest.m_nFrameLength;
    if (!oRequest.m_bFrameOK)
    {
        oText << "frame too short, discarded:";
    }
    else
    {
        oText << "0x" << std::hex << std::setw(4) << std::setfill('0') << oRequest.m_nCommand << std::dec << " "
              << CommonCommandName(oSim, oRequest.m_nCommand) << " #" << static_cast<uint16_t>(oRequest.m_nNumber);
        if (!oRequest.m_bCheckOK)
        {
            oText << " wrong check byte, discarded:";
        }
    }
    // At most 32 bytes are printed. Example: a 100-byte payload shows 32 bytes followed by "...
    // (100 bytes)".
    const size_t nShown = strBytes.size() < 32 ? strBytes.size() : 32;
    for (size_t i = 0; i < nShown; ++i)
    {
        oText << " " << std::hex << std::setw(2) << std::setfill('0')
              << static_cast<unsigned>(static_cast<uint8_t>(strBytes[i]));
    }
    if (nShown < nSize)
    {
        oText << std::dec << " ... (" << nSize << " bytes)";
    }
    return oText.str();
}

// The counts of every port: bus frames of the CAN ports, then requests,
// indications and drops of all.
void PrintCounts(const std::vector<std::unique_ptr<CCorvexSimCAN>>& oCANs,
                 const std::vector<std::unique_ptr<CCorvexSim>>& oSims)
{
    for (const auto& poCAN : oCANs)
    {
        std::ostringstream oText;
        oText << "corvexsim: port " << poCAN->GetSim().GetPort() << ": " << poCAN->GetTrafficGenerated()
              << " bus frames generated, " << poCAN->GetTrafficPassed() << " passed to clients, "
              << poCAN->GetWrittenCount() << " written by clients";
        PrintLine(oText.str());
    }
    for (const auto& poSim : oSims)
    {
        std::ostringstream oText;
        oText << "corvexsim: port " << poSim->GetPort() << ": " << poSim->GetLog().GetCount() << " requests, "
              << poSim->GetIndicationsSent() << " indications, " << poSim->GetDroppedTelegrams()
              << " telegrams dropped for clients that did not read";
        PrintLine(oText.str());
    }
}
}  // namespace

int main(int argc, char** argv)
{
    CCorvexSimOptions oOptions;
    CCorvexSimCANOptions oCANOptions;
    std::string strError;
    std::vector<std::string> oArguments(argv + 1, argv + argc);
    // The CAN options are extracted from the argument list before the general options are parsed
    // from it. Either failure prints the error and both usages and exits with 2.
    if (!oCANOptions.Extract(oArguments, strError) || !oOptions.Parse(oArguments, strError))
    {
        std::cerr << "corvexsim: " << strError << "\n"
                  << CCorvexSimOptions::Usage(argv[0]) << CCorvexSimCANOptions::Usage();
        return 2;
    }
    if (oOptions.m_bHelp)
    {
        std::cout << CCorvexSimOptions::Usage(argv[0]) << CCorvexSimCANOptions::Usage();
        return 0;
    }

    sigset_t oSignals;
    sigemptyset(&oSignals);
    sigaddset(&oSignals, SIGINT);
    sigaddset(&oSignals, SIGTERM);
    sigaddset(&oSignals, SIGUSR1);
    // The mask is set before any sim starts a thread, so every thread inherits it and the three
    // signals stay pending until sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &oSignals, nullptr);

    // The ports of --type first (they alone stream indications), then those
    // of the other kinds.
    std::vector<CCorvexSimKindOptions::CKindPort> oPorts;
    for (const uint16_t nPort : oOptions.m_oPorts)
    {
        oPorts.push_back({oOptions.m_nDeviceType, nPort});
    }
    oPorts.insert(oPorts.end(), oOptions.m_oKinds.m_oPorts.begin(), oOptions.m_oKinds.m_oPorts.end());
    std::vector<std::unique_ptr<CCorvexSim>> oSims;
    std::vector<std::unique_ptr<CCorvexSimKinds>> oKinds;
    // The CAN ports go before their sims (declared after them).
    std::vector<std::unique_ptr<CCorvexSimCAN>> oCANs;
    // Ports of the main type come first in oPorts, so an index below their number marks a main
    // port. Only main ports keep the given device info and get the indication stream.
    for (size_t nIndex = 0; nIndex < oPorts.size(); ++nIndex)
    {
        const uint16_t nPort = oPorts[nIndex].m_nPort;
        const int32_t nDeviceType = oPorts[nIndex].m_nDeviceType;
        const bool bMainPort = nIndex < oOptions.m_oPorts.size();
        std::unique_ptr<CCorvexSim> poSim(LUD_NEW CCorvexSim(nDeviceType));
        CCorvexSimDeviceInfo oInfo = oOptions.m_oInfo;
        if (!bMainPort)
        {
            // On a port of another kind the device ID is that kind's device type.
            oInfo.m_nDeviceID = static_cast<uint8_t>(nDeviceType);
        }
        poSim->SetDeviceInfo(oInfo);
        if (CCorvexSimKinds::IsKind(nDeviceType))
        {
            oKinds.emplace_back(LUD_NEW CCorvexSimKinds(*poSim));
            oOptions.m_oKinds.Apply(*oKinds.back());
        }
        poSim->SetStatusText(oOptions.m_strStatus);
        poSim->SetDigitalInputs(oOptions.m_nInputs);
        poSim->SetDigitalOutputs(oOptions.m_nOutputs);
        // The observers capture the raw pointer, which stays valid as long as the sim, since the
        // sim owns them.
        CCorvexSim* poRaw = poSim.get();
        if (!oOptions.m_bQuiet)
        {
            poSim->SetRequestObserver([poRaw](const CCorvexSimRequest& oRequest)
                                      { PrintLine(DescribeRequest(*poRaw, oRequest)); });
            poSim->AddConnectionObserver(
                [poRaw](uint32_t nConnection, bool bConnected)
                {
                    std::ostringstream oText;
                    oText << "[" << poRaw->GetPort() << "] client " << nConnection
                          << (bConnected ? " connected" : " disconnected");
                    PrintLine(oText.str());
                });
        }
        // Any port that cannot listen ends the program with 1; the sims made so far are destroyed
        // along with their vectors on return.
        const int nError = poSim->Start(oOptions.m_strAddress, nPort);
        if (nError != 0)
        {
            std::cerr << "corvexsim: cannot listen on " << oOptions.m_strAddress << ":" << nPort << ": "
                      << std::strerror(nError) << std::endl;
            return 1;
        }
        std::ostringstream oText;
        oText << "corvexsim: device type " << nDeviceType << " listening on " << oOptions.m_strAddress
              << ":" << poSim->GetPort();
        PrintLine(oText.str());
        if (nDeviceType == CCorvexSim::DEVICE_TYPE_CAN)
        {
            std::unique_ptr<CCorvexSimCAN> poCAN(LUD_NEW CCorvexSimCAN(*poSim));
            poCAN->SetMonitor(oCANOptions.m_bMonitor);
            poCAN->SetConfirmData(oCANOptions.m_bConfirmData);
            CCorvexSimCANGlobals oGlobals;
            oGlobals.m_nBaudrate = oCANOptions.m_nBaudrate;
            oGlobals.m_bTimestampOn = oCANOptions.m_bTimestamps;
            poCAN->SetGlobals(oGlobals);
            poCAN->GetCANopen().SetMode(oCANOptions.m_bCANopen ? 1 : 0);
            poCAN->SetRefusedBaudrates(oCANOptions.m_oRefusedBaudrates);
            poSim->GetDevice().SetOpenRefused(oCANOptions.m_bRefuseOpen);
            if (oCANOptions.m_bTraffic && !poCAN->StartTraffic(oCANOptions.m_oTraffic))
            {
                std::cerr << "corvexsim: cannot start the bus traffic" << std::endl;
                return 1;
            }
            oCANs.push_back(std::move(poCAN));
        }
        if (oOptions.m_nRate != 0 && bMainPort)
        {
            CCorvexSimIndicationStream oStream;
            oStream.m_nCommand = oOptions.m_nIndicationCommand;
            oStream.m_strPayload = oOptions.m_strIndicationPayload;
            oStream.m_nCounterOffset = oOptions.m_nCounterOffset;
            oStream.m_nRate = oOptions.m_nRate;
            oStream.m_nCount = oOptions.m_nIndicationCount;
            if (!poSim->StartIndications(oStream))
            {
                std::cerr << "corvexsim: cannot start the indication stream" << std::endl;
                return 1;
            }
        }
        oSims.push_back(std::move(poSim));
    }
    PrintLine("corvexsim: running; Ctrl+C ends it");

    int nSignal = 0;
    // SIGUSR1 prints the counts and waits again; any other signal taken ends the loop.
    while (sigwait(&oSignals, &nSignal) == 0 && nSignal == SIGUSR1)
    {
        PrintCounts(oCANs, oSims);
    }
    PrintLine(std::string("corvexsim: ") + (nSignal == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
    // The traffic stops first, so that the counts are final.
    for (const auto& poCAN : oCANs)
    {
        poCAN->StopTraffic();
    }
    // The counts are printed after the traffic has stopped and before the sims stop.
    PrintCounts(oCANs, oSims);
    for (const auto& poSim : oSims)
    {
        poSim->Stop();
    }
    // The CAN ports and kinds, which were built on a sim reference, are destroyed before the sims.
    oCANs.clear();
    oKinds.clear();
    oSims.clear();
    return 0;
}
