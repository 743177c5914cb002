// The round trip of one call over the shared-memory channel between two
// processes (a send returns once the other side has handled the call), next
// to its reference in the same run: a one-byte ping-pong over two pipes.
//   rpc_bench [--calls N] [--runs R]
// Each round trip is timed on its own (monotonic clock); prints the median and
// the 99th percentile of all N * R round trips for each, and the ratio of the
// medians. Exits 1 when a call is lost, refused or handled twice.
#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// The value below which fraction of the values lie.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

double nowUs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Each round trip, in microseconds, appended to out.
void pipePingPong(int rounds, std::vector<double>* out) {
    int there[2];
    int back[2];
    if (pipe(there) != 0 || pipe(back) != 0) {
        return;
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
    char byte = 'x';
    for (int i = 0; i < rounds; ++i) {
        const double start = nowUs();
        if (write(there[1], &byte, 1) != 1 || read(back[0], &byte, 1) != 1) {
            break;
        }
        out->push_back(nowUs() - start);
    }
    close(there[1]);
    close(back[0]);
    waitpid(child, nullptr, 0);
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
    pipes.reserve(size_t(calls) * size_t(runs));
    for (int r = 0; r < runs; ++r) {
        pipePingPong(calls, &pipes);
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
    rpc.reserve(size_t(calls) * size_t(runs));
    int sent = 0;
    int refused = 0;
    for (int r = 0; r < runs; ++r) {
        for (int i = 0; i < calls; ++i) {
            const double start = nowUs();
            if (server.invoke(function, sent)) {
                ++sent;
            } else {
                ++refused;
            }
            rpc.push_back(nowUs() - start);
        }
    }
    peer.closeWriteChannel();
    peer.waitForFinished(10000);
    const QList<QByteArray> counts = peer.readAllStandardOutput().trimmed().split(' ');
    const int handled = counts.value(0).toInt();
    const int bad = counts.value(1).toInt();

    std::printf("calls: %d a run, %d runs; round trips in us\n", calls, runs);
    std::printf("shared-memory RPC: median %.2f, p99 %.2f\n", percentile(rpc, 0.5),
                percentile(rpc, 0.99));
    std::printf("pipe ping-pong:    median %.2f, p99 %.2f\n", percentile(pipes, 0.5),
                percentile(pipes, 0.99));
    std::printf("ratio of the medians: %.2f\n", percentile(rpc, 0.5) / percentile(pipes, 0.5));
    std::printf("handled %d of %d, %d refused, %d out of order\n", handled, calls * runs, refused,
                bad);
    return handled == calls * runs && refused == 0 && bad == 0 ? 0 : 1;
}
