// The data file of a connection: printed lines appended to a file, written
// out at least once a second, every write, flush and close checked.
//
// Notes:
// - Lines go through the stream's buffer, so the receive path pays a system
//   call per block, not per line. The flush thread writes out what the
//   buffer holds every FLUSH_PERIOD_MS, so a crash or kill loses at most the
//   lines of the last second.
// - One lock guards the stream: a line is written whole under it, so lines
//   of the receiving thread and the GUI thread never mix. The flush runs
//   under it as well; it is the same write the buffer makes on its own when
//   it is full, once per period at most.
// - The first failure (of a write, a flush or the close) drops the stream:
//   no line is written after it, and the failure handler is called once, on
//   the thread that met it and outside the lock, with the file name and the
//   system's reason.
// - A file whose last line was torn off (a full disk, a size limit, a crash)
//   gets a line break first, so the first new line is not glued to the
//   fragment: "14" stays a line of its own.
// - A file-size limit (ulimit -f) would end the whole process with SIGXFSZ
//   at the write that passes it. Opening a data file ignores that signal, so
//   the write fails with EFBIG and is handled like a full disk.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ludthread.h"

class CDataFile
{
public:
    // File name, the system's reason.
    using FFailed = std::function<void(const std::string&, const std::string&)>;

    static constexpr uint32_t FLUSH_PERIOD_MS = 500;

    // fnFailed is called at the first failure of each opened file.
    explicit CDataFile(FFailed fnFailed);
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;
    ~CDataFile();

    // Closes the open file, then opens strName for appending (created when
    // missing; a torn last line is ended first). False with the system's
    // reason in strError when it cannot.
    bool Open(const std::string& strName, std::string& strError);
    // Any thread: the line and a line end; nothing when no file is open.
    void WriteLine(const char* pszLine, size_t nLength);
    // Any thread: writes out what the buffer holds.
    void Flush();
    // Ends the flush thread and closes the file; a failing close is reported.
    void Close();

private:
    class CFlushThread : public CLudThread
    {
    public:
        explicit CFlushThread(CDataFile& oFile) : m_oFile(oFile) {}
        ~CFlushThread() override { Stop(); }

    protected:
        void Run() override;

    private:
        CDataFile& m_oFile;
    };

    // Under m_oMutex: takes the stream out and returns the name.
    std::string DropFile(FILE*& pFile);
    // Outside the lock: closes what DropFile took and reports nError.
    void Fail(FILE* pFile, const std::string& strName, int nError);

    FFailed m_fnFailed;
    std::mutex m_oMutex;
    // Guarded by m_oMutex.
    FILE* m_pFile = nullptr;
    std::string m_strName;
    std::unique_ptr<CFlushThread> m_poFlushThread;
};
