// Directory lister: walks the entries of one directory and lists its files
// (optionally of the whole tree, as relative paths) or its subdirectories.
//
// Notes: Rewind takes a snapshot of the entries sorted by name, because the
// order in which Linux returns them is arbitrary. The snapshot starts with
// the entry "." (as a search on other platforms does), so that a loop over
// Next sees every real entry; "." and ".." are never listed otherwise. A
// symbolic link to a directory counts as a directory, but the recursive file
// listing does not descend into it (no cycles, no leaving the tree).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CLudDirectory
{
public:
    // A null path means ".".
    explicit CLudDirectory(const char* pszPath = nullptr);
    virtual ~CLudDirectory();

    // Starts the listing again; the current entry becomes the first one.
    void Rewind();
    // Moves to the next entry and returns its name; empty at the end.
    std::string Next();
    // Name of the current entry; empty at the end or without a listing.
    std::string GetCurrentName() const { return m_strCurrentName; }
    // True when a listing is open and the current entry is a directory.
    bool IsDirectory() const;

    // Appends the names of the subdirectories, then rewinds.
    void GetSubdirectories(std::vector<std::string>& vNames);
    // Appends the names of the files, then rewinds. Recursive adds the files
    // of each subdirectory as relative paths, subdirectory by subdirectory.
    void GetFiles(std::vector<std::string>& vNames, bool bRecursive);

    std::string GetPath() const { return m_strPath; }

private:
    struct SEntry
    {
        std::string strName;
        bool bDirectory;
        bool bLink;
    };

    void Close();
    const SEntry* GetCurrentEntry() const;

    std::string m_strPath;
    std::string m_strCurrentName;
    std::vector<SEntry> m_vEntries;
    size_t m_nCurrent = 0;
    bool m_bOpen = false;
};
