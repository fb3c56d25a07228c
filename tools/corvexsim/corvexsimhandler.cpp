// Stand-in gateway: command word -> handler table.
#include "corvexsimhandler.h"

void CCorvexSimHandlerRegistry::Set(uint16_t nCommand, FCorvexSimHandler fnHandler)
{
    // An empty std::function would throw when called, so it is stored as a removal instead.
    if (!fnHandler)
    {
        Remove(nCommand);
        return;
    }
    // Allocated before locking, so the lock covers only the swap.
    auto poHandler = std::make_shared<const FCorvexSimHandler>(std::move(fnHandler));
    std::shared_ptr<const FCorvexSimHandler> poOld;
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        // operator[] creates the slot when the word has no handler yet.
        std::shared_ptr<const FCorvexSimHandler>& poSlot = m_oHandlers[nCommand];
        // The previous handler moves into poOld, which is destroyed after the guard is released. A
        // thread that got it from Find keeps it alive through its own shared pointer.
        poOld = std::move(poSlot);
        poSlot = std::move(poHandler);
    }
    // A replaced handler goes here, outside the lock.
}

void CCorvexSimHandlerRegistry::Remove(uint16_t nCommand)
{
    std::shared_ptr<const FCorvexSimHandler> poOld;
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        auto it = m_oHandlers.find(nCommand);
        if (it == m_oHandlers.end())
        {
            return;
        }
        poOld = std::move(it->second);
        m_oHandlers.erase(it);
    }
    // The old handler (and what it captured) goes here, outside the lock.
}

bool CCorvexSimHandlerRegistry::Has(uint16_t nCommand) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oHandlers.count(nCommand) != 0;
}

std::shared_ptr<const FCorvexSimHandler> CCorvexSimHandlerRegistry::Find(uint16_t nCommand) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    auto it = m_oHandlers.find(nCommand);
    // A copy of the shared pointer is returned, so the caller can run the handler after the lock
    // is released even if Set or Remove replaces it meanwhile.
    return it == m_oHandlers.end() ? nullptr : it->second;
}
