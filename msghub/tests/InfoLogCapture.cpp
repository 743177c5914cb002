/*
 * Collects Qt info messages into lines: the constructor points the shared pointer at that list and
 * installs keep, and the destructor restores the saved handler and clears the pointer. keep passes
 * no message on.
 */
#include "InfoLogCapture.h"

namespace {

QStringList* capturing = nullptr;

void keep(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (capturing && type == QtInfoMsg) {
        capturing->append(msg);
    }
}

}  // namespace

InfoLogCapture::InfoLogCapture() {
    capturing = &lines;
    previous_ = qInstallMessageHandler(keep);
}

InfoLogCapture::~InfoLogCapture() {
    qInstallMessageHandler(previous_);
    capturing = nullptr;
}

bool InfoLogCapture::has(const QString& start) const {
    return count(start) > 0;
}

int InfoLogCapture::count(const QString& start) const {
    int found = 0;
    for (const QString& line : lines) {
        found += line.startsWith(start) ? 1 : 0;
    }
    return found;
}
