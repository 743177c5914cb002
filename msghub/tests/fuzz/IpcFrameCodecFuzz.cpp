// Fuzzes the frame body codec of the local socket against Qt's JSON classes:
// the input read as a body must give what Qt's reader gives, and the input
// taken as a UTF-16 text must be written as Qt's writer writes it.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "IpcFrameCodec.h"
#include "QtReaderLeaks.h"
#include "QuietLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    {
        // The codec hands bodies it does not take to Qt's reader, so both
        // reads are Qt's; the comparison is what is checked here.
        QtReaderLeaks qtReaderLeaks;
        int type = 0;
        QString text;
        const bool taken = IpcFrameCodec::readBody(bytes.constData(), bytes.size(), &type, &text);
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        if (taken != !object.isEmpty()) {
            std::abort();
        }
        if (taken && (type != object.value(QLatin1String("type")).toInt() ||
                      text != object.value(QLatin1String("data")).toString())) {
            std::abort();
        }
    }

    QString units(int(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    std::uint32_t typeBits = 0;
    std::memcpy(&typeBits, data, size < 4 ? size : 4);
    const int writtenType = int(typeBits);
    QByteArray written;
    IpcFrameCodec::appendBody(&written, writtenType, units);
    QJsonObject frame;
    frame.insert(QStringLiteral("type"), writtenType);
    frame.insert(QStringLiteral("data"), units);
    if (written !=
        QJsonDocument(frame).toJson(QJsonDocument::Compact).replace("@VEKPC", "\\u0040VEKPC")) {
        std::abort();
    }
    return 0;
}
