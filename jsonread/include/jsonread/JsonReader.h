#pragma once

#include <json/json.h>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cstddef>
#include <string>

namespace jsonread {

// The one way JSON from outside the process is read: the hub's texts, HTTP
// answers, what pages send. A text longer than the size bound is refused
// before any of it is parsed, one that nests deeper than the depth bound while
// it is. A key repeated in an object keeps its last value and the values it
// replaced are freed, so that memory never grows with repetition (Qt 5.15's
// own reader keeps every replaced object and array until the document goes).
// Read with jsoncpp; Qt's JSON types for callers that use them.
class JsonReader {
public:
    // Bounds that fit every text the system takes from outside: the largest
    // answers and records are far smaller, and a text this size parses in
    // well under a second on a worker thread.
    static constexpr std::size_t kMaxBytes = 8u << 20;
    static constexpr int kMaxDepth = 128;

    explicit JsonReader(std::size_t maxBytes = kMaxBytes, int maxDepth = kMaxDepth);

    // False, with `value` null, when the text is over a bound or is not JSON.
    bool read(const char* data, std::size_t size, Json::Value& value) const;
    bool read(const std::string& text, Json::Value& value) const;
    bool read(const QByteArray& text, Json::Value& value) const;

    // The text's object in Qt's types; false, with `object` empty, when the
    // text is over a bound, is not JSON or is JSON of another kind.
    bool readObject(const QByteArray& text, QJsonObject& object) const;
    // The text's object, or an empty object.
    QJsonObject object(const QByteArray& text) const;

    // A value read by jsoncpp in Qt's types (texts as UTF-8, integers beyond
    // 64 bits signed as reals). Its depth is that of the value, which a read
    // has bounded.
    static QJsonValue toQt(const Json::Value& value);

private:
    std::size_t maxBytes_;
    int maxDepth_;
};

}  // namespace jsonread
