// Frames per second over the local-socket channel between two processes, each
// way: this process in the server role, a copy of itself in the client role;
// then, as references in the same round, the same bytes over a bare
// QLocalSocket pair (one write a frame, reads only counted): once as the
// socket batches them, once with each frame flushed on its own.
//   ipc_bench [--frames N] [--size BYTES] [--runs R]
// The rounds interleave the channel and its references; prints the median and
// the 99th percentile (the slowest, for fewer than a hundred rounds) of the R
// rounds' rates, the ratios of the medians, and the load the run had
// (/proc/loadavg). Exits 1 when a frame is lost, duplicated, reordered or
// damaged.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// The texts of all frames, made before any clock starts, so that the figure
// is the channel's and not the making or checking of its texts (the bare
// references send one ready-made frame over and over).
const QVector<QString>& payloads(int frames, int size) {
    static QVector<QString> texts;
    if (texts.size() != frames) {
        texts.clear();
        texts.reserve(frames);
        for (int i = 0; i < frames; ++i) {
            texts.append(payload(i, size));
        }
    }
    return texts;
}

// Counts frames in order; any gap, repeat or damaged text counts as bad.
struct Checker {
    const QVector<QString>& expected;
    int next = 0;
    int bad = 0;
    void take(const QString& data) {
        if (next >= expected.size() || data != expected[next]) {
            ++bad;
        }
        ++next;
    }
};

int runClient(const QString& name, int frames, int size) {
    const QVector<QString>& texts = payloads(frames, size);
    IPCProxy proxy;
    proxy.setSocketName(name);
    Checker checker{texts};
    QObject::connect(&proxy, &IPCProxy::sig_ipc, [&](int type, const QString& data) {
        if (type == Go) {
            for (int i = 0; i < frames; ++i) {
                proxy.send(Frame, texts[i]);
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

// The reference's client: frames of the same length, one write each, then
// counts the bytes coming back and says when all have come.
int runBareClient(const QString& name, int frames, int size, bool flushEach) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(5000)) {
        return 2;
    }
    const QByteArray frame = payload(0, size).toUtf8() + "@VEKPC";
    const qint64 expected = qint64(frame.size()) * frames;
    qint64 received = 0;
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        received += socket.readAll().size();
        if (received == expected) {
            socket.write("D");
            socket.flush();
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, [] { QCoreApplication::exit(0); });
    for (int i = 0; i < frames; ++i) {
        socket.write(frame);
        if (flushEach) {
            socket.flush();
        }
    }
    QTimer::singleShot(120000, [] { std::exit(3); });
    return QCoreApplication::exec();
}

struct Rates {
    double up = 0;
    double down = 0;
};

Rates bareRun(QCoreApplication& app, int frames, int size, bool flushEach) {
    const QString name = QStringLiteral("corvala-ipc-bench-bare-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    QLocalServer server;
    server.listen(name);
    const qint64 expected = qint64(payload(0, size).toUtf8().size() + 6) * frames;
    const QByteArray frame = payload(0, size).toUtf8() + "@VEKPC";
    QLocalSocket* peer = nullptr;
    qint64 received = 0;
    QElapsedTimer timer;
    Rates rates;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        timer.start();
        QObject::connect(peer, &QLocalSocket::readyRead, [&] {
            const QByteArray bytes = peer->readAll();
            if (received == expected) {
                rates.down = frames * 1e9 / double(timer.nsecsElapsed());
                peer->disconnectFromServer();
                app.quit();
                return;
            }
            received += bytes.size();
            if (received == expected) {
                rates.up = frames * 1e9 / double(timer.nsecsElapsed());
                timer.start();
                for (int i = 0; i < frames; ++i) {
                    peer->write(frame);
                    if (flushEach) {
                        peer->flush();
                    }
                }
            }
        });
    });
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(app.applicationFilePath(),
                 {"--frames", QString::number(frames), "--size", QString::number(size),
                  flushEach ? "--flushed-client" : "--bare-client", name});
    app.exec();
    client.waitForFinished(5000);
    return rates;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

double median(const std::vector<double>& values) {
    return percentile(values, 0.5);
}

// Of rates, the 99th percentile from the slow end.
double slowP99(const std::vector<double>& values) {
    return percentile(values, 0.01);
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// One run of the channel both ways; false when a frame went wrong.
bool channelRun(QCoreApplication& app, int frames, int size, Rates* rates) {
    const QString name = QStringLiteral("corvala-ipc-bench-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    const QVector<QString>& texts = payloads(frames, size);
    IPCProxy proxy;
    proxy.setSocketName(name);
    proxy.open(true);

    Checker upstream{texts};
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
                    proxy.send(Frame, texts[i]);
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
        return false;
    }

    const auto rate = [&](qint64 ns) { return ns > 0 ? frames * 1e9 / double(ns) : 0.0; };
    rates->up = rate(upNs);
    rates->down = rate(downNs);
    return upstream.bad == 0 && upstream.next == frames && downBad == 0 &&
           client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int frames = 100000;
    int size = 200;
    int runs = 5;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--frames") {
            frames = args[i + 1].toInt();
        } else if (args[i] == "--size") {
            size = args[i + 1].toInt();
        } else if (args[i] == "--runs") {
            runs = args[i + 1].toInt();
        } else if (args[i] == "--client") {
            return runClient(args[i + 1], frames, size);
        } else if (args[i] == "--bare-client") {
            return runBareClient(args[i + 1], frames, size, false);
        } else if (args[i] == "--flushed-client") {
            return runBareClient(args[i + 1], frames, size, true);
        }
    }

    std::vector<double> up, down, bareUp, bareDown, flushedUp, flushedDown;
    bool ok = true;
    const QByteArray loadBefore = loadAverage();
    for (int r = 0; r < runs; ++r) {
        Rates channel;
        ok = channelRun(app, frames, size, &channel) && ok;
        const Rates bare = bareRun(app, frames, size, false);
        const Rates flushed = bareRun(app, frames, size, true);
        flushedUp.push_back(flushed.up);
        flushedDown.push_back(flushed.down);
        up.push_back(channel.up);
        down.push_back(channel.down);
        bareUp.push_back(bare.up);
        bareDown.push_back(bare.down);
    }
    std::printf("frames: %d of %d bytes each way, %d rounds (load before: %s, after: %s)\n", frames,
                size, runs, loadBefore.constData(), loadAverage().constData());
    std::printf("frames/s: median, p99 (slow end)\n");
    const auto row = [](const char* what, const std::vector<double>& rates) {
        std::printf("%-44s %9.0f %9.0f\n", what, median(rates), slowP99(rates));
    };
    row("channel client -> server", up);
    row("channel server -> client", down);
    row("bare pair up, batched by the socket", bareUp);
    row("bare pair down, batched by the socket", bareDown);
    row("bare pair up, each frame written and flushed", flushedUp);
    row("bare pair down, each frame written and flushed", flushedDown);
    std::printf("ratio of the medians to the batched pair: up %.2f, down %.2f\n",
                median(up) / median(bareUp), median(down) / median(bareDown));
    std::printf("ratio of the medians to the flushed pair: up %.2f, down %.2f\n",
                median(up) / median(flushedUp), median(down) / median(flushedDown));
    std::printf("%s\n", ok ? "no frame lost" : "FRAMES LOST OR DAMAGED");
    return ok ? 0 : 1;
}
