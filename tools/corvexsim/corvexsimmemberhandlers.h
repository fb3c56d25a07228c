// Stand-in gateway: a device part's table of command handlers. Each row names
// the command word, the least payload a request must bring, an optional
// precondition and the member that serves it; the table is entered into a
// sim and taken out again in one place, so that every handler sees only
// requests it can read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvexsim.h"
#include "corvexsimdevice.h"

template <class TOwner>
class CCorvexSimMemberHandler
{
public:
    using FMember = void (TOwner::*)(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    // False, with the reply's return byte set, when the owner refuses the request.
    using FGuard = bool (TOwner::*)(CCorvexSimReply& oReply) const;

    uint16_t m_nWord;
    // A shorter request is answered with CCorvexSimDevice::RETURN_FAILED
    // and the member is not called.
    size_t m_nMinimumPayload;
    FMember m_fnMember;
    // Asked first, when set.
    FGuard m_fnGuard = nullptr;
};

template <class TOwner>
void InstallMemberHandlers(CCorvexSim& oSim, TOwner& oOwner,
                           const std::vector<CCorvexSimMemberHandler<TOwner>>& oTable)
{
    for (const CCorvexSimMemberHandler<TOwner>& oRow : oTable)
    {
        oSim.SetHandler(oRow.m_nWord,
                        [&oOwner, oRow](const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
                        {
                            if (oRow.m_fnGuard != nullptr && !(oOwner.*oRow.m_fnGuard)(oReply))
                            {
                                return;
                            }
                            if (oRequest.m_strPayload.size() < oRow.m_nMinimumPayload)
                            {
                                oReply.m_nReturn = CCorvexSimDevice::RETURN_FAILED;
                                return;
                            }
                            (oOwner.*oRow.m_fnMember)(oRequest, oReply);
                        });
    }
}

template <class TOwner>
void RemoveMemberHandlers(CCorvexSim& oSim, const std::vector<CCorvexSimMemberHandler<TOwner>>& oTable)
{
    for (const CCorvexSimMemberHandler<TOwner>& oRow : oTable)
    {
        oSim.RemoveHandler(oRow.m_nWord);
    }
}
