// Trace.ini: moves a trace server's settings to and from the ini file.
#pragma once

#include "ludoptionexchange.h"

class CLudTraceServer;

class CLudTraceConfig : public CLudOptionExchange
{
public:
    CLudTraceConfig(CLudTraceServer* poServer, const std::string& strFileName);

    void DoExchange(CLudIniDocument& oDocument) override;

private:
    void ExchangeLevels(CLudIniDocument& oDocument);

    CLudTraceServer* m_poServer;
};
