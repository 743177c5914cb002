// The frame body codec of the local socket against Qt's own JSON writer and
// reader: the bytes it writes and what it reads must be theirs, for every text
// and for every body a peer may send, well-formed or not.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <climits>

#include "IpcFrameCodec.h"

namespace {

QByteArray qtBody(int type, const QString& data) {
    QJsonObject frame;
    frame.insert(QStringLiteral("type"), type);
    frame.insert(QStringLiteral("data"), data);
    return QJsonDocument(frame).toJson(QJsonDocument::Compact).replace("@VEKPC", "\\u0040VEKPC");
}

// Starts the buffer with "kept:" so the check fails if appendBody overwrites instead of appending.
// The five prefix bytes are then cut off.
QByteArray codecBody(int type, const QString& data) {
    QByteArray out("kept:");
    IpcFrameCodec::appendBody(&out, type, data);
    EXPECT_TRUE(out.startsWith("kept:"));
    return out.mid(5);
}

// Holds the outcome of reading one body. A dropped body stays all defaults, so two readers agree
// on a drop whatever values they held.
struct Read {
    bool taken = false;
    int type = 0;
    QString data;
    bool operator==(const Read& other) const {
        return taken == other.taken && type == other.type && data == other.data;
    }
};

// Lets gtest print a Read. The data is printed as UTF-8 hex so that control characters and lone
// surrogates are visible.
void PrintTo(const Read& read, std::ostream* out) {
    *out << (read.taken ? "taken " : "dropped ") << read.type << " "
         << read.data.toUtf8().toHex().constData();
}

// Qt's reading: anything that is not a non-empty object is dropped. A missing or wrongly typed
// field reads as its default, so {"data":7,"type":5} gives taken, 5 and an empty text.
Read qtRead(const QByteArray& body) {
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    if (object.isEmpty()) {
        return {};
    }
    return {true, object.value(QLatin1String("type")).toInt(),
            object.value(QLatin1String("data")).toString()};
}

// A refused read is reset to defaults so that whatever readBody left in type or data is not
// compared.
Read codecRead(const QByteArray& body) {
    Read read;
    read.taken = IpcFrameCodec::readBody(body.constData(), body.size(), &read.type, &read.data);
    if (!read.taken) {
        read = Read{};
    }
    return read;
}

// Builds text from raw UTF-16 units, which allows lone or reversed surrogates that a UTF-8 literal
// cannot hold.
QString units(std::initializer_list<ushort> list) {
    QString text;
    for (ushort unit : list) {
        text += QChar(unit);
    }
    return text;
}

// Each unit comes either from kPicks or, through one extra slot, from all units alike. kPicks has
// 25 entries, so bounded(26) returns 0 to 25, and only 25 takes the random branch.
QString randomText(QRandomGenerator& random, int length) {
    // Mostly ASCII with the characters that need escapes, and every kind of
    // UTF-16 unit, surrogates paired and alone.
    static const ushort kPicks[] = {'a',    '"',    '\\',   '/',    '@',    'V',    'E',
                                    'K',    'P',    'C',    0x0,    0x1f,   0x7f,   0x80,
                                    0xe9,   0x7ff,  0x800,  0x540d, 0xd83d, 0xde00, 0xdbff,
                                    0xdc00, 0xfeff, 0xfffe, 0xffff};
    QString text;
    for (int i = 0; i < length; ++i) {
        const quint32 pick = random.bounded(quint32(sizeof kPicks / sizeof kPicks[0] + 1));
        text += pick < sizeof kPicks / sizeof kPicks[0] ? QChar(kPicks[pick])
                                                        : QChar(ushort(random.bounded(0x10000)));
    }
    return text;
}

// Every listed text is written with every listed type and compared byte for byte with Qt's writer.
// The types include the int extremes and six- and seven-digit values to check number formatting.
TEST(IpcFrameCodec, WritesWhatQtsJsonWriterWrites) {
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("plain"),
        QStringLiteral("\"quoted\" back\\slash /slash"),
        QStringLiteral("\b\f\n\r\t"),
        units({0x0, 0x1, 0x1b, 0x1f, 0x7f}),
        QString::fromUtf8("é € 名 😀"),
        units({0xd800}),
        units({'a', 0xdc00, 'b'}),
        units({0xdc00, 0xd800}),
        units({0xd83d, 0xde00, 0xd83d}),
        units({0xfeff, 0xfffe, 0xffff}),
        QStringLiteral("@VEKPC"),
        QStringLiteral("@@VEKPC@VEKP@VEKPCVEKPC@"),
        QStringLiteral("[{\"id\":\"a@VEKPCb\"}]"),
    };
    const int types[] = {0, 7, 14, -1, 100000, 1000000, INT_MAX, INT_MIN};
    for (const QString& text : texts) {
        for (int type : types) {
            SCOPED_TRACE(text.toUtf8().toHex().toStdString() + " " + std::to_string(type));
            EXPECT_EQ(codecBody(type, text), qtBody(type, text));
        }
    }
    // Every UTF-16 unit, each alone and all in one text.
    QString all;
    // ASSERT ends the test at the first mismatching unit instead of reporting up to 65536
    // failures.
    for (int unit = 0; unit < 0x10000; ++unit) {
        const QString one{QChar(ushort(unit))};
        all += one;
        ASSERT_EQ(codecBody(12, one), qtBody(12, one)) << unit;
    }
    EXPECT_EQ(codecBody(12, all), qtBody(12, all));
    // The fixed seed gives the same 2000 texts, of up to 39 units each, on every run.
    QRandomGenerator random(20);
    for (int i = 0; i < 2000; ++i) {
        const QString text = randomText(random, int(random.bounded(40)));
        ASSERT_EQ(codecBody(4, text), qtBody(4, text)) << text.toUtf8().toHex().constData();
    }
}

// Both the codec and Qt read each body, and their outcomes must match, taken or dropped. The
// bodies cover number forms, missing, repeated or mistyped fields, escapes, raw control bytes and
// ill-formed UTF-8.
TEST(IpcFrameCodec, ReadsWhatQtsJsonReaderReads) {
    const QByteArray bodies[] = {
        R"({"data":"plain","type":12})",
        R"({"data":"","type":0})",
        R"({"data":"x","type":-7})",
        R"({"data":"x","type":-0})",
        R"({"data":"x","type":012})",
        R"({"data":"x","type":999999999})",
        R"({"data":"x","type":2147483647})",
        R"({"data":"x","type":2147483648})",
        R"({"data":"x","type":-2147483648})",
        R"({"data":"x","type":99999999999})",
        R"({"data":"x","type":1.5})",
        R"({"data":"x","type":1e2})",
        R"({"data":"x","type":"13"})",
        R"({"data":"x","type":})",
        R"({"data":"x","type":-})",
        R"({"data":"x"})",
        R"({"type":13})",
        R"({"data":7,"type":5})",
        R"({"data":null,"type":5})",
        R"({"type":5,"data":"reversed"})",
        R"({ "data" : "spaced" , "type" : 5 })",
        R"({"data":"x","type":5} )",
        R"({"data":"x","type":5}})",
        R"({"data":"x","type":5,"more":1})",
        R"({"data":"x","data":"y","type":5})",
        R"({"data":"x","type":5,"type":6})",
        R"({"data":"a","b","type":5})",
        R"({"data":"a\","type":5})",
        R"({"data":"a\\","type":5})",
        R"({"data":"\"\\\/\b\f\n\r\t","type":1})",
        R"({"data":"\u0041\u00e9\u540D\uD83D\ude00","type":1})",
        R"({"data":"\ud800 \udc00 \uffff \u0000","type":1})",
        R"({"data":"\u0040VEKPC","type":1})",
        R"({"data":"\u12","type":1})",
        R"({"data":"\u12G4","type":1})",
        R"({"data":"\x41","type":1})",
        R"({"data":"\'","type":1})",
        "{\"data\":\"tab\there\",\"type\":1}",
        "{\"data\":\"nul\x00here\",\"type\":1}",
        "{\"data\":\"del\x7f\",\"type\":1}",
        "{\"data\":\"\xC3\xA9\xE5\x90\x8D\xF0\x9F\x98\x80\",\"type\":1}",
        "{\"data\":\"\xEF\xBB\xBF bom\",\"type\":1}",
        "\xEF\xBB\xBF{\"data\":\"bom before\",\"type\":1}",
        "{\"data\":\"\xEF\xBF\xBE\xEF\xBF\xBF\xF4\x8F\xBF\xBF\",\"type\":1}",
        "{\"data\":\"\xC0\x80\",\"type\":1}",
        "{\"data\":\"\xC1\xBF\",\"type\":1}",
        "{\"data\":\"\xE0\x80\x80\",\"type\":1}",
        "{\"data\":\"\xED\xA0\x80\",\"type\":1}",
        "{\"data\":\"\xF0\x80\x80\x80\",\"type\":1}",
        "{\"data\":\"\xF4\x90\x80\x80\",\"type\":1}",
        "{\"data\":\"\xF5\x80\x80\x80\",\"type\":1}",
        "{\"data\":\"\xE4\xB8\",\"type\":1}",
        "{\"data\":\"\x80\",\"type\":1}",
        "{\"data\":\"\xFE\xFF\",\"type\":1}",
        R"([{"data":"x","type":4}])",
        "not json",
        "{}",
        "",
        R"({"data":"cut","type":2)",
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toHex().toStdString());
        EXPECT_EQ(codecRead(body), qtRead(body));
    }
    // Every two-byte sequence, and every lead with every second byte of the
    // longer ones, inside the text.
    for (int first = 0; first < 0x100; ++first) {
        // The pair of bytes sits first in the data text. For leads of 0xe0 and up, one or two
        // continuation bytes follow to complete three- and four-byte forms.
        for (int second = 0; second < 0x100; ++second) {
            for (const QByteArray& rest :
                 {QByteArray(), QByteArray("\x80"), QByteArray("\xBF\x80")}) {
                // Leads below 0xe0 start forms of at most two bytes, which the pair already
                // covers, so only the 32 higher leads take the longer tails. That makes 224 times
                // 256 plus 32 times 256 times 3, or 81920 bodies.
                if (first < 0xe0 && !rest.isEmpty()) {
                    continue;
                }
                const QByteArray body = "{\"data\":\"" + QByteArray(1, char(first)) +
                                        QByteArray(1, char(second)) + rest + "\",\"type\":3}";
                ASSERT_EQ(codecRead(body), qtRead(body)) << body.toHex().constData();
            }
        }
    }
}

// Round trip with seed 21: types from generate span the whole int range, and the codec must read
// its own bodies the way Qt reads them.
TEST(IpcFrameCodec, ReadsBackWhatItWrites) {
    QRandomGenerator random(21);
    for (int i = 0; i < 2000; ++i) {
        const QString text = randomText(random, int(random.bounded(60)));
        const int type = int(random.generate());
        const QByteArray body = codecBody(type, text);
        const Read read = codecRead(body);
        // The read is checked against Qt first, so a body Qt reads differently fails even when the
        // codec gets back its own text.
        ASSERT_EQ(read, qtRead(body)) << body.toHex().constData();
        // Qt's reader may drop a byte-order mark that begins a text; all else
        // comes back as it went.
        if (!text.startsWith(QChar(0xfeff))) {
            ASSERT_EQ(read, (Read{true, type, text})) << body.toHex().constData();
        }
    }
}

}  // namespace
