// Fuzzes what a bubble shows of any message text: a bubble is made of the
// text as the page makes it, and it shows no more than its bound of the text
// (and the line that says the rest is not shown), whatever the text holds.
#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MessageItem.h"

namespace {

// At most 5000 characters of the text, the line that says the rest is not
// shown with its line break, and the end of the document.
constexpr int kMostShown = 5000 + 1 + 14 + 1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    MessageItem bubble;
    bubble.setMessage(QStringLiteral("{id}"), QStringLiteral("uid"), QString(), text, false,
                      QStringLiteral("01-02 10:00"), false, true);
    const QTextEdit* edit = bubble.findChild<QTextEdit*>();
    if (!edit || edit->document()->characterCount() > kMostShown) {
        std::abort();
    }
    return 0;
}
