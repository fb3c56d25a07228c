// A fixed number of server connection slots of which a set number is kept
// listening on one local address and port, so that a server accepts up to
// that many clients at the same time. Connections are created on demand in
// slot order by the derived class and stay with their slot.
//
// Notes:
// - m_oMutex guards the slots. It admits re-entry by its holder: a trace made
//   while it is held can register a channel, which asks the derived container
//   for levels under the same lock.
// - A slot change and the listening it starts happen in one hold of the lock,
//   so no other thread can pick a slot whose connection is still busy
//   reporting that its client left.
// - The most derived destructor calls CloseConnections first: the connections'
//   threads report into the container's virtual functions while they end.
// - With a spare slot a client that may give way (CanGiveWay: in the trace
//   monitor, one that has not logged in) never keeps a new one out: while
//   every slot is taken and such a client holds one, the spare slot listens,
//   and the client that came first of those makes room for the new one
//   (MakeRoom). Clients that may not give way are never sent away: while
//   only they hold the slots nothing listens, and a new client waits until
//   one leaves. The listening a spare slot began for a client that may no
//   longer give way is stopped again (StopSurplusListening), outside the
//   lock, since stopping waits for the slot's connect thread, which may be
//   waiting for the lock; the destructor waits for such a stop to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ludmutex.h"

class CLudTelegramConnection;

class CLudServerContainer
{
public:
    enum ESlotState : int32_t
    {
        SLOT_FREE = 0,
        SLOT_LISTENING = 1,
        SLOT_CONNECTED = 2,
    };

    class CSlot
    {
    public:
        CLudTelegramConnection* m_poConnection = nullptr;
        int32_t m_nState = SLOT_FREE;
        // When its client came, in the order of all clients; 0 before the first.
        uint64_t m_nClientOrder = 0;
    };

    // Time-outs of the disconnects that prepare a slot for listening.
    static constexpr uint32_t REUSE_DISCONNECT_MS = 120;
    static constexpr uint32_t FAILED_LISTEN_DISCONNECT_MS = 110;

    // With bReserve one extra slot, the first, listens as UDP. With bSpare
    // one more slot, which serves no further client but listens for one
    // that takes the place of a client that may give way.
    CLudServerContainer(uint32_t nMaxConnections, uint32_t nListening, const std::string& strIPAddress, uint16_t nPort,
                        bool bReserve, bool bSpare = false);
    CLudServerContainer(const CLudServerContainer&) = delete;
    CLudServerContainer& operator=(const CLudServerContainer&) = delete;
    virtual ~CLudServerContainer();

    // A new connection with the number, disconnected; the container starts its listening.
    virtual CLudTelegramConnection* CreateNewClass(int32_t nNumber) = 0;
    // Called by a connection when a client came (before it reads) or left.
    virtual void OnSlotState(int32_t nNumber, bool bConnected);

    // Brings the number of listening slots up to the listening count.
    void AwaitConnectionFromClient();
    // Asked by the connection with the number before it takes a client:
    // true when there is room for it, after the client that came first of
    // those that may give way was sent away when every slot is taken.
    bool MakeRoom(int32_t nNumber);
    // Stops the slots that listen beyond what the clients now allow (a
    // client that might have given way does no longer); not with the lock held.
    void StopSurplusListening();

    // The connection of the slot, or null (also for an index outside the slots).
    CLudTelegramConnection* GetConnection(size_t nIndex);
    int32_t GetSlotState(size_t nIndex);
    // The slots, the reserve and the spare one included.
    size_t GetSlotCount() const { return m_oSlots.size(); }
    uint32_t GetListeningCount() const { return m_nListening; }
    const std::string& GetIPAddress() const { return m_strIPAddress; }
    uint16_t GetPort() const { return m_nPort; }

protected:
    // With m_oMutex held.
    CLudTelegramConnection* GetConnectionUnlocked(size_t nIndex) const;
    // With m_oMutex held: how many slots should listen while nConnected hold clients.
    uint32_t ListeningDue(uint32_t nConnected) const;
    // The slot whose connection has the number, or null; with m_oMutex held.
    CSlot* FindSlot(int32_t nNumber);
    // Ends and deletes every connection; later reports of their threads find no slot.
    void CloseConnections();

    CLudMutex m_oMutex;
    std::vector<CSlot> m_oSlots;

private:
    uint32_t m_nSlots;
    uint32_t m_nListening;
    std::string m_strIPAddress;
    uint16_t m_nPort;
    bool m_bReserve;
    int32_t m_nNextNumber = 0;
    uint64_t m_nClients = 0;
    bool m_bClosing = false;
    // StopSurplusListening calls under way, which CloseConnections waits for.
    std::atomic<int32_t> m_nStopping{0};
};
