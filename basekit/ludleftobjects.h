// Objects left to the end of the process: each is still used by a thread
// that nobody waits for any more (a script or a callback that did not come
// back), so it is never deleted, only kept where the end of the process
// finds it.
//
// Notes: hold the list in a ULudNeverDestroyed, since such a thread may
// still come back while the process's static objects are destroyed.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

template <class T>
class CLudLeftObjects
{
public:
    // Any thread.
    void Keep(T* poObject)
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_vObjects.push_back(poObject);
    }
    // How many were kept so far.
    size_t GetCount()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_vObjects.size();
    }

private:
    std::mutex m_oMutex;
    std::vector<T*> m_vObjects;
};
