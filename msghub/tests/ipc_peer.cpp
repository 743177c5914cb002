// A paired process for the channel tests: plays the client role on the socket
// named by the first argument, then runs the remaining arguments (or, for "-",
// the lines of standard input) as actions, one after the other:
//   send:TYPE:DATA  a frame through the channel's own framing
//   raw:TEXT        TEXT written to the socket as is
//   hex:HEX         bytes written to the socket as is
//   flood:BYTES     BYTES bytes "x" written to the socket, with no separator
//   sleep:MS        flush, then keep serving events for MS milliseconds
//   wait:N          serve events until N messages have been received in all
//   close           close the channel (which ends the process with 0)
//   exit:N          flush and end the process with N
// Every received message is printed as one line [type,"data"]. After the last
// action the process serves events until its connection goes away.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "IPCProxy.h"

namespace {

int received = 0;

void serveFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The channel writes the frames sent in one turn of the event loop at its end;
// bytes this process writes to the socket itself must come after them.
void writeChannelFrames() {
    QCoreApplication::sendPostedEvents();
}

void flush(QLocalSocket* socket) {
    writeChannelFrames();
    if (socket && socket->state() == QLocalSocket::ConnectedState) {
        socket->waitForBytesWritten(2000);
    }
}

void run(IPCProxy& proxy, QLocalSocket* socket, const QByteArray& action) {
    const int colon = action.indexOf(':');
    const QByteArray verb = colon < 0 ? action : action.left(colon);
    const QByteArray arg = colon < 0 ? QByteArray() : action.mid(colon + 1);
    if (verb == "send") {
        const int split = arg.indexOf(':');
        proxy.send(arg.left(split).toInt(), QString::fromUtf8(arg.mid(split + 1)));
    } else if (verb == "raw") {
        writeChannelFrames();
        socket->write(arg);
        flush(socket);
    } else if (verb == "hex") {
        writeChannelFrames();
        socket->write(QByteArray::fromHex(arg));
        flush(socket);
    } else if (verb == "flood") {
        const QByteArray chunk(1 << 20, 'x');
        writeChannelFrames();
        for (qint64 left = arg.toLongLong(); left > 0; left -= chunk.size()) {
            socket->write(chunk.constData(), qMin<qint64>(left, chunk.size()));
            flush(socket);
        }
    } else if (verb == "sleep") {
        flush(socket);
        serveFor(arg.toInt());
    } else if (verb == "wait") {
        QElapsedTimer timer;
        timer.start();
        while (received < arg.toInt()) {
            if (timer.hasExpired(10000)) {
                std::fprintf(stderr, "ipc_peer: timed out waiting for %s messages\n", arg.data());
                std::exit(4);
            }
            serveFor(5);
        }
    } else if (verb == "close") {
        proxy.close();
    } else if (verb == "exit") {
        flush(socket);
        std::fflush(stdout);
        std::exit(arg.toInt());
    } else {
        std::fprintf(stderr, "ipc_peer: unknown action %s\n", action.data());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ipc_peer SOCKET-NAME [ACTION...]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    // Raw arguments: the test controls every byte, whatever the locale.
    QList<QByteArray> actions;
    for (int i = 2; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-") {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty()) {
                    actions << QByteArray::fromStdString(line);
                }
            }
        } else {
            actions << QByteArray(argv[i]);
        }
    }

    IPCProxy proxy;
    proxy.setSocketName(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&proxy, &IPCProxy::sig_ipc, [](int type, const QString& data) {
        const QByteArray line =
            QJsonDocument(QJsonArray{type, data}).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        ++received;
    });
    proxy.open(false);
    QLocalSocket* socket = proxy.findChild<QLocalSocket*>();

    // Never outlive a test that forgot this process.
    QTimer::singleShot(60000, [] { std::exit(3); });
    QTimer::singleShot(0, [&] {
        for (const QByteArray& action : actions) {
            run(proxy, socket, action);
        }
        flush(socket);
    });
    return app.exec();
}
