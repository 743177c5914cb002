#pragma once

#include <QByteArray>
#include <QString>

// Writes the text of a call of the shared-memory channel byte for byte as
// Qt's JSON writer writes the call object in its indented form, keys sorted,
// without building a JSON document for each call:
//   {"0", "function"} or {"0", "1", "function", "paramSize": 2}.
// p1 is null for the one-parameter form.
class RpcCallWriter {
public:
    // The most bytes the text of such a call takes.
    static int maxSize(const QString& function, const QString* p1);
    // Writes the text at out, which has room for maxSize bytes, and returns
    // its length.
    static int write(char* out, const QString& function, int p0, const QString* p1);
    static void write(QByteArray* out, const QString& function, int p0);
    static void write(QByteArray* out, const QString& function, int p0, const QString& p1);
};
