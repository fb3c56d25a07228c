// The data file of a connection: printed lines appended to a file, written
// out at least once a second, every write, flush and close checked.
//
// Notes:
// - Lines go through a buffer of the object's own, so the receive path pays
//   a system call per block, not per line. The flush thread writes out what
//   the buffer holds every FLUSH_PERIOD_MS, so a crash or kill loses at most
//   the lines of the last second.
// - Whole lines only. Every new connection proposes the same file, and two
//   programs may log into one file too, each writer with a buffer of its
//   own. The file is opened for appending (O_APPEND), and every write hands
//   the system whole lines only: a line that no longer fits sends the
//   buffer out first, and a line longer than the buffer goes out alone, in
//   one call. Each write so lands at the end of the file as a block of
//   whole lines, wherever the other writers' blocks fall. (A stream's buffer
//   goes out when full, in the middle of a line, and the writers' halves
//   interleave.)
// - One lock guards the buffer and the descriptor: a line is put into the
//   buffer whole under it, so lines of the receiving thread and the GUI
//   thread never mix. A full buffer and the flush are written under it too,
//   once per buffer or period at most, so the order of the lines stays.
// - The first failure (of a write, a flush or the close) drops the file:
//   no line is written after it, and the failure handler is called once, on
//   the thread that met it and outside the lock, with the file name and the
//   system's reason. A write cut short by a full disk or a size limit leaves
//   what fit; the next write meets the failure.
// - A file whose last line was torn off (a full disk, a size limit, a crash)
//   gets a line break first, so the first new line is not glued to the
//   fragment: "14" stays a line of its own.
// - A file-size limit (ulimit -f) would end the whole process with SIGXFSZ
//   at the write that passes it. Opening a data file ignores that signal, so
//   the write fails with EFBIG and is handled like a full disk.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Bytes the buffer holds: one write per this much of lines.
    static constexpr size_t BUFFER_SIZE = 64 * 1024;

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

    // Under m_oMutex: writes out what the buffer holds; 0, or the system's
    // error number.
    int WriteBuffer();
    // Under m_oMutex: takes the descriptor out and returns the name.
    std::string DropFile(int& hFile);
    // Outside the lock: closes what DropFile took and reports nError.
    void Fail(int hFile, const std::string& strName, int nError);

    FFailed m_fnFailed;
    std::mutex m_oMutex;
    // Guarded by m_oMutex. The buffer holds whole lines only; it is made at
    // the first Open and kept.
    int m_hFile = -1;
    std::string m_strName;
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_nBuffered = 0;
    std::unique_ptr<CFlushThread> m_poFlushThread;
};
