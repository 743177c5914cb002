// The round trip of one call over the shared-memory channel between two
// processes (a send returns once the other side has handled the call), next
// to its reference in the same run: a one-byte ping-pong over two pipes
// between two processes. Then what the channel costs while no call comes.
//   rpc_bench [--calls N] [--rounds R] [--busy] [--idle-ms MS]
// Each round times N pipe round trips, then N calls, each on its own
// (monotonic clock), so that both figures see the same moments of the
// machine; prints the median and the 99th percentile of all of them, the
// ratio of the medians and the load the run had (/proc/loadavg). With --busy
// the rounds run a second time with a busy loop on every core. Then both
// ends of the channel stay idle for MS ms (1000 by default): the CPU time
// and the wake-ups (context switches) of this end's receive thread and of the
// whole other process meanwhile. Exits 1 when a call is lost, refused or
// handled twice.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <signal.h>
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

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// The pipe reference: a child that echoes each byte back.
struct PipePeer {
    pid_t child = -1;
    int there = -1;
    int back = -1;

    bool start() {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return false;
        }
        child = fork();
        if (child == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            char byte;
            while (read(toChild[0], &byte, 1) == 1 && write(fromChild[1], &byte, 1) == 1) {
            }
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        there = toChild[1];
        back = fromChild[0];
        return child > 0;
    }

    void round(int trips, std::vector<double>* out) const {
        char byte = 'x';
        for (int i = 0; i < trips; ++i) {
            const double start = nowUs();
            if (write(there, &byte, 1) != 1 || read(back, &byte, 1) != 1) {
                return;
            }
            out->push_back(nowUs() - start);
        }
    }

    void stop() {
        close(there);
        close(back);
        waitpid(child, nullptr, 0);
    }
};

struct Figures {
    std::vector<double> rpc;
    std::vector<double> pipe;
    std::vector<double> roundRatios;
};

void printFigures(const char* what, const Figures& f, const QByteArray& loadBefore) {
    std::printf("%s (load before: %s, after: %s)\n", what, loadBefore.constData(),
                loadAverage().constData());
    std::printf("  shared-memory RPC: median %.2f us, p99 %.2f us\n", percentile(f.rpc, 0.5),
                percentile(f.rpc, 0.99));
    std::printf("  pipe ping-pong:    median %.2f us, p99 %.2f us\n", percentile(f.pipe, 0.5),
                percentile(f.pipe, 0.99));
    std::printf("  ratio of the medians: %.2f (per round: %.2f .. %.2f)\n",
                percentile(f.rpc, 0.5) / percentile(f.pipe, 0.5),
                *std::min_element(f.roundRatios.begin(), f.roundRatios.end()),
                *std::max_element(f.roundRatios.begin(), f.roundRatios.end()));
}

// CPU time (ms) and context switches of the task at path (a /proc task or
// process folder).
struct Usage {
    double cpuMs = 0;
    long switches = 0;
};

Usage usageOf(const QString& path) {
    Usage usage;
    QFile stat(path + "/stat");
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The fields after the command name, which is in parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const double tick = double(sysconf(_SC_CLK_TCK));
        usage.cpuMs = (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000 / tick;
    }
    QFile status(path + "/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
            }
        }
    }
    return usage;
}

// The sum over the threads of a process.
Usage processUsage(qint64 pid) {
    Usage sum = usageOf(QStringLiteral("/proc/%1").arg(pid));
    sum.switches = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        sum.switches += usageOf(tasks + "/" + task).switches;
    }
    return sum;
}

// The task folder of this process's receive thread (Qt names a thread after
// its class).
QString receiveTask() {
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "RPCService") {
            return tasks + "/" + task;
        }
    }
    return QString();
}

// Busy loops on every core, as long as they live.
std::vector<pid_t> occupyEveryCore() {
    std::vector<pid_t> children;
    for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN); ++i) {
        const pid_t child = fork();
        if (child == 0) {
            volatile unsigned long spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        children.push_back(child);
    }
    return children;
}

void release(const std::vector<pid_t>& children) {
    for (pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 20000;
    int rounds = 7;
    int idleMs = 1000;
    bool busy = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--peer" && i + 1 < argc) {
            QCoreApplication app(argc, argv);
            return runPeer(QString::fromLocal8Bit(argv[i + 1]));
        }
        if (arg == "--busy") {
            busy = true;
        } else if (i + 1 < argc && arg == "--calls") {
            calls = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--rounds") {
            rounds = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--runs") {
            rounds = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--idle-ms") {
            idleMs = std::atoi(argv[++i]);
        }
    }
    // The pipe's other end is forked while this process has one thread.
    PipePeer pipePeer;
    if (!pipePeer.start()) {
        std::fprintf(stderr, "rpc_bench: no pipe peer\n");
        return 2;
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
    int sent = 0;
    int refused = 0;
    const auto measure = [&](Figures* f) {
        f->rpc.reserve(size_t(calls) * size_t(rounds));
        f->pipe.reserve(size_t(calls) * size_t(rounds));
        for (int r = 0; r < rounds; ++r) {
            std::vector<double> pipe;
            std::vector<double> rpc;
            pipe.reserve(size_t(calls));
            rpc.reserve(size_t(calls));
            pipePeer.round(calls, &pipe);
            for (int i = 0; i < calls; ++i) {
                const double start = nowUs();
                if (server.invoke(function, sent)) {
                    ++sent;
                } else {
                    ++refused;
                }
                rpc.push_back(nowUs() - start);
            }
            f->roundRatios.push_back(percentile(rpc, 0.5) / percentile(pipe, 0.5));
            f->rpc.insert(f->rpc.end(), rpc.begin(), rpc.end());
            f->pipe.insert(f->pipe.end(), pipe.begin(), pipe.end());
        }
    };

    std::printf("%d round trips a round, %d rounds, interleaved\n", calls, rounds);
    Figures quiet;
    QByteArray load = loadAverage();
    measure(&quiet);
    printFigures("as the machine is", quiet, load);
    if (busy) {
        const std::vector<pid_t> loops = occupyEveryCore();
        // Long enough for the load to show in the load average's first figure.
        QThread::msleep(1000);
        Figures loaded;
        load = loadAverage();
        measure(&loaded);
        printFigures("with a busy loop on every core", loaded, load);
        release(loops);
    }

    // Idle: neither end calls. The receive threads should sleep throughout.
    const QString task = receiveTask();
    QThread::msleep(100);
    const Usage thisBefore = usageOf(task);
    const Usage peerBefore = processUsage(peer.processId());
    QThread::msleep(quint32(idleMs));
    const Usage thisAfter = usageOf(task);
    const Usage peerAfter = processUsage(peer.processId());
    std::printf(
        "idle %d ms: this end's receive thread %.0f ms CPU, %ld wake-ups; the other "
        "process %.0f ms CPU, %ld wake-ups\n",
        idleMs, thisAfter.cpuMs - thisBefore.cpuMs, thisAfter.switches - thisBefore.switches,
        peerAfter.cpuMs - peerBefore.cpuMs, peerAfter.switches - peerBefore.switches);

    peer.closeWriteChannel();
    peer.waitForFinished(10000);
    pipePeer.stop();
    const QList<QByteArray> counts = peer.readAllStandardOutput().trimmed().split(' ');
    const int handled = counts.value(0).toInt();
    const int bad = counts.value(1).toInt();
    std::printf("handled %d of %d, %d refused, %d out of order\n", handled, sent + refused, refused,
                bad);
    return handled == sent && refused == 0 && bad == 0 ? 0 : 1;
}
