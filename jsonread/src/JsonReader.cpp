#include "jsonread/JsonReader.h"

#include <QJsonArray>
#include <QString>

#include <exception>
#include <limits>
#include <memory>

namespace jsonread {

JsonReader::JsonReader(std::size_t maxBytes, int maxDepth)
    : maxBytes_(maxBytes), maxDepth_(maxDepth) {}

bool JsonReader::read(const char* data, std::size_t size, Json::Value& value) const {
    value = Json::Value();
    if (size > maxBytes_) {
        return false;
    }
    Json::CharReaderBuilder builder;
    // Comments are allowed, as the system's other JSON readers allow them,
    // and never kept; what follows the value must be blank.
    builder["collectComments"] = false;
    builder["allowComments"] = true;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = maxDepth_;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (!reader->parse(data, data + size, &value, nullptr)) {
            value = Json::Value();
            return false;
        }
    } catch (const std::exception&) {
        // Deeper than the bound (jsoncpp throws), or no memory left for it.
        value = Json::Value();
        return false;
    }
    return true;
}

bool JsonReader::read(const std::string& text, Json::Value& value) const {
    return read(text.data(), text.size(), value);
}

bool JsonReader::read(const QByteArray& text, Json::Value& value) const {
    return read(text.constData(), static_cast<std::size_t>(text.size()), value);
}

bool JsonReader::readObject(const QByteArray& text, QJsonObject& object) const {
    object = QJsonObject();
    Json::Value value;
    if (!read(text, value) || !value.isObject()) {
        return false;
    }
    object = toQt(value).toObject();
    return true;
}

QJsonObject JsonReader::object(const QByteArray& text) const {
    QJsonObject object;
    readObject(text, object);
    return object;
}

QJsonValue JsonReader::toQt(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return QJsonValue(QJsonValue::Null);
        case Json::intValue:
            return QJsonValue(static_cast<qint64>(value.asInt64()));
        case Json::uintValue: {
            const Json::UInt64 number = value.asUInt64();
            if (number <= static_cast<Json::UInt64>(std::numeric_limits<qint64>::max())) {
                return QJsonValue(static_cast<qint64>(number));
            }
            return QJsonValue(static_cast<double>(number));
        }
        case Json::realValue:
            return QJsonValue(value.asDouble());
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            return QJsonValue(QString::fromUtf8(begin, static_cast<int>(end - begin)));
        }
        case Json::booleanValue:
            return QJsonValue(value.asBool());
        case Json::arrayValue: {
            QJsonArray array;
            for (const Json::Value& item : value) {
                array.append(toQt(item));
            }
            return array;
        }
        case Json::objectValue: {
            // jsoncpp keeps the members in key order, each key once.
            QJsonObject object;
            for (auto member = value.begin(); member != value.end(); ++member) {
                const char* end = nullptr;
                const char* begin = member.memberName(&end);
                object.insert(QString::fromUtf8(begin, static_cast<int>(end - begin)),
                              toQt(*member));
            }
            return object;
        }
    }
    return QJsonValue();
}

}  // namespace jsonread
