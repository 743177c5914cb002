// A Qt SQL driver that answers to "QSQLITE" and calls itself SQLite, built
// with an SQLite of its own: what the store finds when Qt's driver was built
// with a private copy of the library, or against another build of it. Its
// handle is no handle the store's SQLite could use: touching it would crash.
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlDriverCreator>
#include <QSqlResult>
#include <QVariant>

struct sqlite3;
Q_DECLARE_OPAQUE_POINTER(sqlite3*)
Q_DECLARE_METATYPE(sqlite3*)

extern "C" __attribute__((visibility("default"))) const char* sqlite3_libversion() {
    return "3.1.0";
}
extern "C" __attribute__((visibility("default"))) const char* sqlite3_sourceid() {
    return "another build";
}

namespace {

// Every statement fails.
class FailingResult : public QSqlResult {
public:
    explicit FailingResult(const QSqlDriver* driver) : QSqlResult(driver) {}

protected:
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    bool reset(const QString&) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
};

class OtherSqliteDriver : public QSqlDriver {
    Q_OBJECT
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString&, const QString&, const QString&, const QString&, int,
              const QString&) override {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return new FailingResult(this); }
    QVariant handle() const override {
        return QVariant::fromValue(reinterpret_cast<sqlite3*>(quintptr(1)));
    }
};

}  // namespace

// Makes "QSQLITE" this driver (true) or Qt's own again (false).
extern "C" __attribute__((visibility("default"))) void useOtherSqliteDriver(bool use) {
    QSqlDatabase::registerSqlDriver(QStringLiteral("QSQLITE"),
                                    use ? new QSqlDriverCreator<OtherSqliteDriver> : nullptr);
}

#include "OtherSqliteDriver.moc"
