// ludframedemo: a program on the application frame. It traces its start and
// end into Trace<date>.log beside the executable as Trace.ini says, and
// shows the options and the signal handling of the frame.
//
//   ludframedemo [-trace <text>] [-wait] [-abort] [-noinit] [free arguments]
//     -trace  writes the text as an ERROR trace
//     -wait   waits until SIGINT or SIGTERM ends the program (exit code 0)
//     -abort  raises SIGABRT (exit code 3)
//     -noinit InitInstance fails: the start message is written, Main is skipped
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "ludapplication.h"
#include "ludtracesite.h"

class CFrameDemo : public CLudApplication
{
public:
    CFrameDemo() : CLudApplication(nullptr, nullptr, nullptr) {}

    void EvaluateOptions(CLudOptionParser& oParser) override
    {
        ReadOption(oParser, "trace", true, m_strTrace, std::string());
        ReadOption(oParser, "wait", false, m_bWait, false);
        ReadOption(oParser, "abort", false, m_bAbort, false);
        ReadOption(oParser, "noinit", false, m_bNoInit, false);
        if (oParser.IsReadMode())
        {
            std::string strArgument;
            while (oParser.GetOption(nullptr, true, strArgument))
            {
                m_strArguments += "[" + strArgument + "]";
            }
        }
    }

    bool InitInstance() override { return !m_bNoInit && CLudApplication::InitInstance(); }

    void Main() override
    {
        std::cout << GetName() << " arguments: " << m_strArguments << std::endl;
        if (!m_strTrace.empty())
        {
            LUD_TRACE(m_oTrace, CLudTrace::ERROR, m_strTrace);
        }
        if (m_bAbort)
        {
            raise(SIGABRT);
        }
        if (m_bWait)
        {
            std::cout << "waiting for a signal" << std::endl;
            for (;;)
            {
                pause();
            }
        }
    }

private:
    std::string m_strTrace;
    std::string m_strArguments;
    bool m_bWait = false;
    bool m_bAbort = false;
    bool m_bNoInit = false;
};

int main(int argc, char** argv)
{
    CFrameDemo oApplication;
    return oApplication.Run(argc, argv) ? 0 : 1;
}
