/*
 * Runs the connect and disconnect sequence around the DoConnect and DoDisconnect of a concrete
 * connection, and keeps the list of clients to be told. SetConnected drives both directions;
 * SendConnectEvent passes the change to each client's event and to clients that are datasets.
 */
#include "db/Connection.h"

#include <algorithm>

namespace Zavolant::Db {

ZV_IMPLEMENT_CLASS(TCustomConnection, Rtl::TComponent)

std::function<bool(const std::string& DatabaseName, std::string& UserName, std::string& Password)> LoginDialogProc;

TCustomConnection::TCustomConnection(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {}

// Concrete connections disconnect in their own destructors; here the
// clients are only forgotten.
TCustomConnection::~TCustomConnection() { FClients.clear(); }

void TCustomConnection::Loaded() {
    Rtl::TComponent::Loaded();
    if (FStreamedConnected) SetConnected(true);
}

void TCustomConnection::SetConnected(bool Value) {
    // While the component is being read its other properties may not be set yet, so opening waits
    // for Loaded.
    if (ComponentState().Contains(Rtl::csReading) && Value) {
        FStreamedConnected = true;
        return;
    }
    if (Value == GetConnected()) return;
    if (Value) {
        if (BeforeConnect) BeforeConnect(this);
        DoConnect();
        SendConnectEvent(true);
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect) BeforeDisconnect(this);
        // Clients are told before DoDisconnect, while the connection is still open; on connecting
        // they are told after DoConnect.
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect) AfterDisconnect(this);
    }
}

void TCustomConnection::RegisterClient(Rtl::TObject* Client, TConnectChangeEvent Event) {
    auto it = std::find_if(FClients.begin(), FClients.end(), [&](const ClientEntry& e) { return e.Client == Client; });
    if (it != FClients.end()) {
        it->Event = std::move(Event);
        return;
    }
    FClients.push_back({Client, std::move(Event)});
}

void TCustomConnection::UnRegisterClient(Rtl::TObject* Client) {
    auto it = std::find_if(FClients.begin(), FClients.end(), [&](const ClientEntry& e) { return e.Client == Client; });
    if (it != FClients.end()) FClients.erase(it);
}

int TCustomConnection::DataSetCount() const {
    return static_cast<int>(std::count_if(FClients.begin(), FClients.end(), [](const ClientEntry& e) {
        return dynamic_cast<TDataSet*>(e.Client) != nullptr;
    }));
}

// Index counts datasets only: with clients dataset A, another object and dataset B, index 1 gives
// B.
TDataSet* TCustomConnection::DataSets(int Index) const {
    int n = 0;
    for (const ClientEntry& e : FClients)
        if (auto* ds = dynamic_cast<TDataSet*>(e.Client)) {
            if (n == Index) return ds;
            ++n;
        }
    Rtl::ListIndexError(Index);
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
    // A client may unregister while it is told.
    auto registered = [this](Rtl::TObject* Client) {
        return std::any_of(FClients.begin(), FClients.end(), [&](const ClientEntry& c) { return c.Client == Client; });
    };
    // Handlers may change FClients, which would invalidate iterators into it, so the loop walks a
    // copy.
    std::vector<ClientEntry> clients = FClients;
    for (const ClientEntry& e : clients) {
        if (e.Event) e.Event(this, Connecting);
        // The client's own event may have unregistered it, and the pointer may then no longer be
        // valid for the cast below.
        if (!registered(e.Client)) continue;
        if (auto* ds = dynamic_cast<TDataSet*>(e.Client)) ds->DataEvent(deConnectChange, &Connecting);
    }
}

}  // namespace Zavolant::Db
