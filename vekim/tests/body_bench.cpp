// What one message body costs the GUI thread: for each body, a fresh chat page
// is shown with one ordinary message on it, then the body is added as a new
// message of the peer, and the clock runs until the page is laid out again
// (scrolled to the bottom, the new bubble in its row) and the bubble's text has
// been painted once. Everything runs on the GUI thread, so the thread's CPU
// time is what a user waits for; the wall time is printed beside it. The
// colour emoji font is put first as the program puts it, so that emoji cost
// what they cost users.
//
// Bodies are given as kind:count, kind one of
//   line    count characters on one line, no space in them
//   words   count characters on one line, short words between spaces
//   emoji   count emoji codes of the catalogue in a row
//   open    count "[" characters
//   mixed   count characters of words, codes, unknown codes and brackets
//   lines   count short lines
//   breaks  count line feeds
//   zwj     count men each followed by a zero width joiner: one cluster
//   flags   count regional indicators in a row
//   marks   one letter carrying count combining marks
//   emojis  count emoji in a row, each a character outside the basic plane
//   facelines  count faces, each on a line of its own
//   facewords  count faces, four different ones at a time between words
//   family  count families of three, each one sequence joined by joiners
//   zalgo   count letters, each carrying 30 combining marks
//   thai    count Thai syllables of a consonant and two marks
// The default is the set a hostile peer was seen to send.
//
//   body_bench [--repeat N] [--max-ms X] [kind:count ...]
//
// Prints the median of N runs of each body (default 3); exits non-zero when a
// bubble did not show its text (NOT SHOWN: the list did not show the bubble,
// or it showed it without its text), or when a median is above X ms.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "ChatPage.h"
#include "MessageItem.h"
#include "ResourceCache.h"
#include "TestEnvironment.h"

namespace {

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString body(const QString& kind, int count) {
    if (kind == QLatin1String("line")) {
        return QStringLiteral("0123456789abcdefghij").repeated(count / 20 + 1).left(count);
    }
    if (kind == QLatin1String("words")) {
        return QStringLiteral("hello world, ").repeated(count / 13 + 1).left(count);
    }
    if (kind == QLatin1String("emoji")) {
        return QStringLiteral("[可爱]").repeated(count);
    }
    if (kind == QLatin1String("open")) {
        return QString(count, QLatin1Char('['));
    }
    if (kind == QLatin1String("lines")) {
        return QStringLiteral("line\n").repeated(count);
    }
    if (kind == QLatin1String("breaks")) {
        return QString(count, QLatin1Char('\n'));
    }
    if (kind == QLatin1String("zwj")) {
        return QString::fromUtf8("\U0001F468\u200D").repeated(count);
    }
    if (kind == QLatin1String("flags")) {
        QString flags;
        for (int i = 0; i < count; ++i) {
            const uint letter = 0x1F1E6 + i % 26;
            flags += QString::fromUcs4(&letter, 1);
        }
        return flags;
    }
    if (kind == QLatin1String("marks")) {
        return QLatin1Char('a') + QString(count, QChar(0x0301));
    }
    if (kind == QLatin1String("emojis")) {
        return QString::fromUtf8("\U0001F600").repeated(count);
    }
    if (kind == QLatin1String("facelines")) {
        return QString::fromUtf8("\U0001F600\n").repeated(count);
    }
    if (kind == QLatin1String("facewords")) {
        return QString::fromUtf8("\U0001F600\U0001F601\U0001F602\U0001F603 word ")
            .repeated(count / 4);
    }
    if (kind == QLatin1String("family")) {
        return QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(count);
    }
    if (kind == QLatin1String("zalgo")) {
        return (QLatin1Char('z') + QString(30, QChar(0x0301))).repeated(count);
    }
    if (kind == QLatin1String("thai")) {
        return QString::fromUtf8("\u0E01\u0E34\u0E48").repeated(count);
    }
    if (kind == QLatin1String("mixed")) {
        const QString part = QStringLiteral("word [可爱] [[大笑]x] [nope] ] [ 汉字[OK]");
        return part.repeated(count / part.size() + 1).left(count);
    }
    return QString();
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct Run {
    double cpuMs = 0;
    double wallMs = 0;
    bool shown = false;
};

bool laidOut(QListWidget* list) {
    QListWidgetItem* last = list->item(list->count() - 1);
    QWidget* widget = last ? list->itemWidget(last) : nullptr;
    QScrollBar* bar = list->verticalScrollBar();
    return widget && widget->isVisible() && widget->geometry() == list->visualItemRect(last) &&
           bar->value() == bar->maximum();
}

Run measure(const QString& text) {
    ChatPage page(false);
    page.setSession("peer", "peer-uid", "Peer", "", "me", "");
    page.show();
    page.addMessage("warm", "peer-uid", "peer", "hello [可爱]", "01-02 10:00", false, true, 1);
    QListWidget* list = page.findChild<QListWidget*>();
    for (int i = 0; i < 5 || !laidOut(list); ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }

    Run run;
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadCpuNs();
    MessageItem* bubble =
        page.addMessage("body", "peer-uid", "peer", text, "01-02 10:00", false, true, 2);
    QTextEdit* edit = bubble->findChild<QTextEdit*>();
    PaintCounter paints(edit->viewport());
    PaintCounter listPaints(list->viewport());
    // Done once the list has scrolled to the new row and painted, and the
    // bubble's text has been painted too, unless the list did not show the
    // bubble at all (a row cannot be higher than 32767 pixels).
    auto done = [&] {
        QListWidgetItem* last = list->item(list->count() - 1);
        QScrollBar* bar = list->verticalScrollBar();
        const bool listDone = listPaints.paints > 0 && list->visualItemRect(last).isValid() &&
                              bar->value() == bar->maximum();
        return listDone && (paints.paints > 0 || !bubble->isVisible());
    };
    while (!done() && !wall.hasExpired(3600 * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    run.cpuMs = (threadCpuNs() - cpu) / 1e6;
    run.wallMs = wall.nsecsElapsed() / 1e6;
    run.shown = paints.paints > 0 && laidOut(list) && !edit->toPlainText().isEmpty();
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    double maxMs = 0;
    QStringList bodies;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--max-ms") && i + 1 < argc) {
            maxMs = std::atof(argv[++i]);
        } else {
            bodies << QString::fromLocal8Bit(argv[i]);
        }
    }
    if (bodies.isEmpty()) {
        bodies =
            QStringList{"line:200000", "line:1000000", "emoji:10000", "emoji:20000", "emoji:100000",
                        "open:100000", "zwj:1666",     "flags:2499",  "marks:4998"};
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    prepareTestEnvironment();
    QApplication app(argc, argv);
    // What the program does before its first window: emoji typed as
    // characters are drawn by the colour font, put first.
    ResourceCache::GetInstance()->CacheEmoji();

    // One page first, so that what the first bubble sets up (fonts, images,
    // styles) is not counted.
    measure(QStringLiteral("warm up [可爱]"));

    int rc = 0;
    std::printf("%-16s %12s %12s  (median of %d)\n", "body", "GUI cpu ms", "wall ms", repeat);
    for (const QString& spec : bodies) {
        const QString kind = spec.section(QLatin1Char(':'), 0, 0);
        const int count = spec.section(QLatin1Char(':'), 1, 1).toInt();
        const QString text = body(kind, count);
        if (text.isEmpty()) {
            std::fprintf(stderr, "body_bench: unknown body %s\n", qPrintable(spec));
            return 2;
        }
        std::vector<double> cpu;
        std::vector<double> wall;
        bool shown = true;
        for (int i = 0; i < repeat; ++i) {
            const Run run = measure(text);
            cpu.push_back(run.cpuMs);
            wall.push_back(run.wallMs);
            shown = shown && run.shown;
        }
        const double cpuMs = median(cpu);
        std::printf("%-16s %12.1f %12.1f%s\n", qPrintable(spec), cpuMs, median(wall),
                    shown ? "" : "  NOT SHOWN");
        std::fflush(stdout);
        if (!shown) {
            rc = 1;
        }
        if (maxMs > 0 && cpuMs > maxMs) {
            std::fprintf(stderr, "body_bench: %s took %.1f ms, above %.1f\n", qPrintable(spec),
                         cpuMs, maxMs);
            rc = 1;
        }
    }
    return rc;
}
