#pragma once

#include <QByteArray>
#include <QString>

// The body of a frame of the channel to the paired process, the compact JSON
// {"data":...,"type":...}, written and read without building a JSON document
// for each frame. What is written is byte for byte what Qt's JSON writer makes
// (with "@VEKPC" in the text escaped, so that it cannot cut the frame); what is
// read is what Qt's JSON reader makes of the same bytes: a body in any other
// shape than the writer's goes through Qt's reader itself.
class IpcFrameCodec {
public:
    // Appends the body of the frame (type, data) to out.
    static void appendBody(QByteArray* out, int type, const QString& data);
    // Reads a body; false when it is not a JSON object or an empty one, which
    // the channel drops. A missing or non-numeric "type" reads as 0, a missing
    // or non-string "data" as "".
    static bool readBody(const char* bytes, int size, int* type, QString* data);

private:
    // The writer's shape only; false for anything else, also what Qt's reader
    // would accept.
    static bool readWritersShape(const char* bytes, int size, int* type, QString* data);
};
