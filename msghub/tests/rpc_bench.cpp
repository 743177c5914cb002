// The round trip of one call over the shared-memory channel between two
// processes (a send returns once the other side has handled the call), next
// to its reference in the same run: a one-byte ping-pong over two pipes.
//   rpc_bench [--calls N] [--runs R]
// Prints min / median of R runs for each, and the ratio of the medians.
// Exits 1 when a call is lost, refused or handled twice.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RPCService.h"

namespace {

// Counts the calls it handles and checks they come in order.
class CountingService : public RPCService {
public:
    explicit CountingService(const RpcNames& names) : RPCService(names) { startReceiving(); }
    ~CountingService() override { stopReceiving(); }
    int handled() const { return handled_; }
    int bad() const { return bad_; }

protected:
    void ParseInvoke() override {
        if (last.object().value(QLatin1String("0")).toInt() != handled_) {
            ++bad_;
        }
        ++handled_;
    }

private:
    std::atomic<int> handled_{0};
    std::atomic<int> bad_{0};
};

// The other end: handles calls until its standard input ends, then prints
// how many came and how many out of order.
int runPeer(const QString& suffix) {
    CountingService service(RpcNames().withSuffix(suffix));
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof(line), stdin)) {
    }
    std::printf("%d %d\n", service.handled(), service.bad());
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Per round trip, in microseconds.
double pipePingPong(int rounds) {
    int there[2];
    int back[2];
    if (pipe(there) != 0 || pipe(back) != 0) {
        return 0;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(there[1]);
        close(back[0]);
        char byte;
        while (read(there[0], &byte, 1) == 1 && write(back[1], &byte, 1) == 1) {
        }
        _exit(0);
    }
    close(there[0]);
    close(back[1]);
    QElapsedTimer timer;
    timer.start();
    char byte = 'x';
    for (int i = 0; i < rounds; ++i) {
        if (write(there[1], &byte, 1) != 1 || read(back[0], &byte, 1) != 1) {
            break;
        }
    }
    const double us = timer.nsecsElapsed() / 1e3 / rounds;
    close(there[1]);
    close(back[0]);
    waitpid(child, nullptr, 0);
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 100000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--peer") {
            QCoreApplication app(argc, argv);
            return runPeer(QString::fromLocal8Bit(argv[i + 1]));
        }
        if (QByteArray(argv[i]) == "--calls") {
            calls = std::atoi(argv[i + 1]);
        } else if (QByteArray(argv[i]) == "--runs") {
            runs = std::atoi(argv[i + 1]);
        }
    }
    // The pipe reference first, while this process has one thread to fork.
    std::vector<double> pipes;
    for (int r = 0; r < runs; ++r) {
        pipes.push_back(pipePingPong(calls));
    }

    QCoreApplication app(argc, argv);
    const QString suffix = QStringLiteral("-bench-%1-%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    CountingService server(RpcNames().withSuffix(suffix));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    peer.start(app.applicationFilePath(), {"--peer", suffix});
    if (!peer.waitForReadyRead(10000)) {
        std::fprintf(stderr, "rpc_bench: the peer did not start\n");
        return 2;
    }
    peer.readLine();

    const QString function = QStringLiteral("Ping");
    std::vector<double> rpc;
    int sent = 0;
    int refused = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i) {
            if (server.invoke(function, sent)) {
                ++sent;
            } else {
                ++refused;
            }
        }
        rpc.push_back(timer.nsecsElapsed() / 1e3 / calls);
    }
    peer.closeWriteChannel();
    peer.waitForFinished(10000);
    const QList<QByteArray> counts = peer.readAllStandardOutput().trimmed().split(' ');
    const int handled = counts.value(0).toInt();
    const int bad = counts.value(1).toInt();

    const auto minimum = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    std::printf("calls: %d a run, %d runs\n", calls, runs);
    std::printf("shared-memory RPC round trip: %.2f / %.2f us (min / median)\n", minimum(rpc),
                median(rpc));
    std::printf("pipe ping-pong: %.2f / %.2f us (min / median)\n", minimum(pipes), median(pipes));
    std::printf("ratio of the medians: %.2f\n", median(rpc) / median(pipes));
    std::printf("handled %d of %d, %d refused, %d out of order\n", handled, calls * runs, refused,
                bad);
    return handled == calls * runs && refused == 0 && bad == 0 ? 0 : 1;
}
