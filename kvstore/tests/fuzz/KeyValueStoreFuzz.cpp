// Fuzzes the key-value store's table and key names with any texts on an
// in-memory database: a name is never taken for part of a statement, so what
// is saved under a key is what that key loads, in that table alone, and
// removing or dropping touches nothing else.
#include <QCoreApplication>
#include <QSqlDatabase>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "KeyValueStore.h"

namespace {

KeyValueStore* store() {
    static KeyValueStore* kv = [] {
        auto* s = new KeyValueStore;
        if (!s->open(QStringLiteral(":memory:"), QStringLiteral("fuzz"))) {
            std::abort();
        }
        // A table of its own that every run must leave as it was.
        s->save(QStringLiteral("witness"), QStringLiteral("k"), QStringLiteral("kept"));
        return s;
    }();
    return kv;
}

// SQLite reads the noncharacters U+FFFE and U+FFFF back as U+FFFD; every
// other text comes back as it was stored, except one that starts with a byte
// order mark (see below).
QString asSqliteReadsIt(QString text) {
    for (QChar& c : text) {
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// SQLite takes a UTF-16 text that starts with U+FEFF or U+FFFE for one that
// names its byte order: it drops the mark or reads the rest byte-swapped.
bool startsWithByteOrderMark(const QString& text) {
    return !text.isEmpty() && (text[0].unicode() == 0xFEFF || text[0].unicode() == 0xFFFE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    // Table name, then key, then value, one a line.
    const QStringList parts = input.split(QLatin1Char('\n'));
    const QString table = parts.value(0);
    const QString key = parts.value(1);
    const QString value = parts.value(2);
    KeyValueStore* kv = store();
    const bool comesBackWhole = !startsWithByteOrderMark(key) && !startsWithByteOrderMark(value);

    if (kv->save(table, key, value) && comesBackWhole) {
        QString back;
        if (!kv->load(table, key, back) || back != asSqliteReadsIt(value)) {
            std::abort();
        }
        std::vector<std::pair<QString, QString>> rows;
        if (!kv->loadAll(table, rows)) {
            std::abort();
        }
        bool found = false;
        for (const auto& row : rows) {
            found = found ||
                    (row.first == asSqliteReadsIt(key) && row.second == asSqliteReadsIt(value));
        }
        if (!found || !kv->remove(table, key) || kv->load(table, key, back)) {
            std::abort();
        }
    }
    // An input may name the witness's own table (SQLite reads ASCII names
    // without regard to case) and its key: the round trip above then removed
    // the witness's row, as it should; it is put back for the inputs after.
    const bool witnessTable = table.compare(QLatin1String("witness"), Qt::CaseInsensitive) == 0;
    if (witnessTable) {
        kv->save(QStringLiteral("witness"), QStringLiteral("k"), QStringLiteral("kept"));
    }
    // Whatever the name, only the witness's own name reaches the witness.
    if (!witnessTable) {
        kv->drop(table);
        QString kept;
        if (!kv->load(QStringLiteral("witness"), QStringLiteral("k"), kept) ||
            kept != QLatin1String("kept")) {
            std::abort();
        }
    }
    return 0;
}
