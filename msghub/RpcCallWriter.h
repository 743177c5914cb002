#pragma once

#include <QByteArray>
#include <QString>

// Writes the text of a call of the shared-memory channel byte for byte as
// Qt's JSON writer writes the call object in its indented form, keys sorted,
// without building a JSON document for each call:
//   {"0", "function"} or {"0", "1", "function", "paramSize": 2}.
class RpcCallWriter {
public:
    static void write(QByteArray* out, const QString& function, int p0);
    static void write(QByteArray* out, const QString& function, int p0, const QString& p1);
};
