#pragma once
// TCustomConnection: the base of connection components. Connected is read
// through GetConnected and written through SetConnected, which runs
// DoConnect / DoDisconnect between the Before/After events.
#include <functional>
#include <string>
#include <vector>

#include "db/DataSet.h"

namespace Zavolant::Rtl { class TStrings; }

namespace Zavolant::Db {

class TCustomConnection;
using TConnectChangeEvent = std::function<void(TCustomConnection* Sender, bool Connecting)>;
using TConnectionNotifyEvent = std::function<void(TCustomConnection* Sender)>;
using TLoginEvent = std::function<void(TCustomConnection* Sender, Rtl::TStrings* LoginParams)>;

// The login dialog a GUI program may install: given the database name and
// the user name, fills user name and password; false cancels the connect.
extern std::function<bool(const std::string& DatabaseName, std::string& UserName, std::string& Password)>
    LoginDialogProc;

class TCustomConnection : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TCustomConnection)
public:
    explicit TCustomConnection(Rtl::TComponent* AOwner);
    ~TCustomConnection() override;

    bool Connected() const { return GetConnected(); }
    virtual void SetConnected(bool Value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    virtual bool LoginPrompt() const { return FLoginPrompt; }
    virtual void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }

    // Clients in registration order; datasets among them also in DataSets.
    // Virtual, so that a connection that does more at registration (asks for
    // free notification) does it whichever class the client calls through.
    // Registering again only replaces the event.
    virtual void RegisterClient(Rtl::TObject* Client, TConnectChangeEvent Event = nullptr);
    virtual void UnRegisterClient(Rtl::TObject* Client);
    int ClientCount() const { return static_cast<int>(FClients.size()); }
    Rtl::TObject* Clients(int Index) const { return FClients.at(static_cast<size_t>(Index)).Client; }
    int DataSetCount() const;
    TDataSet* DataSets(int Index) const;
    void Loaded() override;

    TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    TLoginEvent OnLogin;

protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual bool GetConnected() const { return false; }
    // Tells the registered clients' events that the connection opens or
    // closes, and registered datasets' data sources (deConnectChange, Info: bool*).
    void SendConnectEvent(bool Connecting);

private:
    struct ClientEntry {
        Rtl::TObject* Client;
        TConnectChangeEvent Event;
    };
    std::vector<ClientEntry> FClients;
    bool FLoginPrompt = true;
    bool FStreamedConnected = false;
};

}  // namespace Zavolant::Db
