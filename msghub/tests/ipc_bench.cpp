// Frames per second over the local-socket channel between two processes, each
// way: this process in the server role, a copy of itself in the client role.
//   ipc_bench [--frames N] [--size BYTES]
// Exits 1 when a frame is lost, duplicated, reordered or damaged.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

#include "IPCProxy.h"

namespace {

enum BenchCode { Hello = 0, Go = 1, Frame = 12, Done = 2 };

// Frame i carries its number, padded with a multi-byte filler to size bytes.
QString payload(int i, int size) {
    QByteArray bytes = QByteArray::number(i) + ':';
    while (bytes.size() + 2 <= size) {
        bytes += "\xC3\xA9";  // é
    }
    while (bytes.size() < size) {
        bytes += 'x';
    }
    return QString::fromUtf8(bytes);
}

// Counts frames in order; any gap, repeat or damaged text counts as bad.
struct Checker {
    int size = 0;
    int next = 0;
    int bad = 0;
    void take(const QString& data) {
        if (data != payload(next, size)) {
            ++bad;
        }
        ++next;
    }
};

int runClient(const QString& name, int frames, int size) {
    IPCProxy proxy;
    proxy.setSocketName(name);
    Checker checker{size};
    QObject::connect(&proxy, &IPCProxy::sig_ipc, [&](int type, const QString& data) {
        if (type == Go) {
            for (int i = 0; i < frames; ++i) {
                proxy.send(Frame, payload(i, size));
            }
        } else if (type == Frame) {
            checker.take(data);
            if (checker.next == frames) {
                proxy.send(Done, QString::number(checker.bad));
            }
        }
    });
    proxy.open(false);
    proxy.send(Hello, "");
    QTimer::singleShot(120000, [] { std::exit(3); });
    return QCoreApplication::exec();  // ends when the server closes the channel
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int frames = 100000;
    int size = 200;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--frames") {
            frames = args[i + 1].toInt();
        } else if (args[i] == "--size") {
            size = args[i + 1].toInt();
        } else if (args[i] == "--client") {
            return runClient(args[i + 1], frames, size);
        }
    }

    const QString name = QStringLiteral("corvala-ipc-bench-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    IPCProxy proxy;
    proxy.setSocketName(name);
    proxy.open(true);

    Checker upstream{size};
    QElapsedTimer timer;
    qint64 upNs = 0;
    qint64 downNs = 0;
    int downBad = -1;
    QObject::connect(&proxy, &IPCProxy::sig_ipc, [&](int type, const QString& data) {
        if (type == Hello) {
            timer.start();
            proxy.send(Go, "");
        } else if (type == Frame) {
            upstream.take(data);
            if (upstream.next == frames) {
                upNs = timer.nsecsElapsed();
                timer.start();
                for (int i = 0; i < frames; ++i) {
                    proxy.send(Frame, payload(i, size));
                }
            }
        } else if (type == Done) {
            downNs = timer.nsecsElapsed();
            downBad = data.toInt();
            app.quit();
        }
    });

    QProcess client;
    // The client role logs every read; that cost is part of the figure, the
    // text itself is not wanted here.
    client.setStandardErrorFile(QProcess::nullDevice());
    client.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    client.start(app.applicationFilePath(), {"--frames", QString::number(frames), "--size",
                                             QString::number(size), "--client", name});
    QTimer::singleShot(120000, &app, [&] {
        std::fprintf(stderr, "ipc_bench: timed out after %d of %d frames upstream\n", upstream.next,
                     frames);
        app.exit(2);
    });
    const int rc = app.exec();
    proxy.close();
    client.waitForFinished(5000);
    if (rc != 0) {
        return rc;
    }

    const auto rate = [&](qint64 ns) { return ns > 0 ? frames * 1e9 / double(ns) : 0.0; };
    std::printf("frames: %d of %d bytes each way\n", frames, size);
    std::printf("client -> server: %.0f frames/s (%.1f ms), %d bad\n", rate(upNs), upNs / 1e6,
                upstream.bad);
    std::printf("server -> client: %.0f frames/s (%.1f ms), %d bad\n", rate(downNs), downNs / 1e6,
                downBad);
    std::printf("client exit: %d\n", client.exitCode());
    const bool ok = upstream.bad == 0 && upstream.next == frames && downBad == 0 &&
                    client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    return ok ? 0 : 1;
}
