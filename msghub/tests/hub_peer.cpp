// A paired process for the hub tests: a whole hub in the client role, on the
// stand-in runtime beside this program, connecting to the socket named by the
// first argument and logging in. Its process ends when the connection goes
// away, as any client-role process does. Further arguments:
//   kickout  once logged in and the session list has gone out, the runtime
//            reports this account logged in elsewhere
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <talkglue/INimClient.h>

#include "IPCProxy.h"
#include "MsgHub.h"
#include "NimControl.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hub_peer SOCKET-NAME [kickout]\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const bool kickout = argc > 2 && QByteArray(argv[2]) == "kickout";

    NimControl ctl;
    if (!ctl.loaded()) {
        std::fprintf(stderr, "hub_peer: no stand-in runtime\n");
        return 2;
    }
    ctl.reset();

    MsgHub* hub = MsgHub::ins();
    hub->ipcProxy()->setSocketName(QString::fromLocal8Bit(argv[1]));
    if (!hub->initNIM(QStringLiteral("peer-app-key"))) {
        std::fprintf(stderr, "hub_peer: IM client did not start\n");
        return 2;
    }
    if (kickout) {
        // Queued behind the hub's own handling of the same event.
        QObject::connect(
            QNIM::insIMClient(), &QNIM::INimClient::sig_client, &app,
            [&ctl](QNIM::NIMNotification n, const QString&) {
                if (n == QNIM::RecentSessions) {
                    Json::Value event;
                    event["json"]["client_type"] = 2;
                    event["json"]["reason_code"] = 1;
                    ctl.fire("nim_client_reg_kickout_cb", event);
                }
            },
            Qt::QueuedConnection);
    }
    hub->initIPC(false);
    hub->login(QStringLiteral("peer-account"));

    // Never outlive a test that forgot this process.
    QTimer::singleShot(60000, [] { std::exit(3); });
    return app.exec();
}
