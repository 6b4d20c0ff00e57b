#pragma once
// A raw Firebird client for the benchmarks' baselines: an attachment through
// the server's object-oriented API (firebird/Interface.h), read-committed
// transactions as the driver starts them, and input messages built from a
// list of types. Derived baselines add their own loops.
#include <firebird/Interface.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "dbx/Driver.h"

namespace ZavolantBench {

namespace fb = ::Firebird;

class TFbClient {
public:
    explicit TFbClient(const Zavolant::Dbx::TDriverParams& Params)
        : FMaster(fb::fb_get_master_interface()), FStatus(FMaster->getStatus()), FUtil(FMaster->getUtilInterface()) {
        FProvider = FMaster->getDispatcher();
        fb::IXpbBuilder* dpb = FUtil->getXpbBuilder(&FStatus, fb::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&FStatus, isc_dpb_user_name, Params.Value("User_Name").c_str());
        dpb->insertString(&FStatus, isc_dpb_password, Params.Value("Password").c_str());
        dpb->insertString(&FStatus, isc_dpb_lc_ctype, "UTF8");
        const std::string db = Params.Value("HostName") + "/" + Params.Value("Port") + ":" + Params.Value("Database");
        FAttachment =
            FProvider->attachDatabase(&FStatus, db.c_str(), dpb->getBufferLength(&FStatus), dpb->getBuffer(&FStatus));
        dpb->dispose();
    }
    ~TFbClient() {
        FAttachment->detach(&FStatus);
        FProvider->release();
        FStatus.dispose();
    }
    TFbClient(const TFbClient&) = delete;
    TFbClient& operator=(const TFbClient&) = delete;

    // Read committed, as the driver's transactions.
    fb::ITransaction* Start() {
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait, isc_tpb_read_committed,
                                     isc_tpb_rec_version};
        return FAttachment->startTransaction(&FStatus, sizeof tpb, tpb);
    }

    // The message as the program sends it: nullable fields of the given types
    // and lengths (VARCHARs in UTF8), and each field's offset in it.
    // Scales, when given, per field (a NUMERIC's negative scale).
    fb::IMessageMetadata* InputMessage(const std::vector<unsigned>& Types, const std::vector<unsigned>& Lengths,
                                       std::vector<unsigned>& Offsets, const std::vector<int>& Scales = {}) {
        const unsigned count = static_cast<unsigned>(Types.size());
        fb::IMetadataBuilder* b = FMaster->getMetadataBuilder(&FStatus, count);
        for (unsigned i = 0; i < count; ++i) {
            b->setType(&FStatus, i, Types[i] | 1u);
            b->setLength(&FStatus, i, Lengths[i]);
            if (Types[i] == SQL_VARYING) b->setCharSet(&FStatus, i, 4);
            if (i < Scales.size() && Scales[i] != 0) b->setScale(&FStatus, i, Scales[i]);
        }
        fb::IMessageMetadata* meta = b->getMetadata(&FStatus);
        b->release();
        Offsets.resize(count);
        for (unsigned i = 0; i < count; ++i) Offsets[i] = meta->getOffset(&FStatus, i);
        return meta;
    }

    // Marks every field of Message not null.
    void ClearNulls(fb::IMessageMetadata* Meta, std::vector<unsigned char>& Message) {
        for (unsigned i = 0, n = Meta->getCount(&FStatus); i < n; ++i)
            *reinterpret_cast<short*>(&Message[Meta->getNullOffset(&FStatus, i)]) = 0;
    }

protected:
    fb::IMaster* FMaster;
    fb::ThrowStatusWrapper FStatus;
    fb::IUtil* FUtil;
    fb::IProvider* FProvider;
    fb::IAttachment* FAttachment = nullptr;
};

// Called from a catch (...) block: says what failed (a Firebird status or any
// other exception) and gives the program's exit code.
inline int ReportFailure() {
    try {
        throw;
    } catch (const fb::FbException& e) {
        char text[1024];
        fb::fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "Firebird: %s\n", text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

}  // namespace ZavolantBench
