#pragma once

#include <QString>

// The system-wide names through which the two processes of the shared-memory
// channel find each other. Both must use the same set; the defaults are those
// of the product.
struct RpcNames {
    QString segment = QStringLiteral("VEK_SHARED_MEMORY");
    QString clientRead = QStringLiteral("VEK_RPC_CLIENT_READ_SEMAPHORE");
    QString clientWrite = QStringLiteral("VEK_RPC_CLIENT_WRITE_SEMAPHORE");
    QString svrRead = QStringLiteral("VEK_RPC_SVR_READ_SEMAPHORE");
    QString svrWrite = QStringLiteral("VEK_RPC_SVR_WRITE_SEMAPHORE");

    // The same set with suffix appended to every name, for a channel of its own.
    RpcNames withSuffix(const QString& suffix) const {
        RpcNames out = *this;
        for (QString* name :
             {&out.segment, &out.clientRead, &out.clientWrite, &out.svrRead, &out.svrWrite}) {
            name->append(suffix);
        }
        return out;
    }
};
