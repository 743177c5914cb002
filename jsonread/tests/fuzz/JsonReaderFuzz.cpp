// Fuzzes the one reader of JSON from outside with any bytes: no read past the
// text, no unbounded recursion, nothing over the size bound taken, and both
// forms the callers use agree on what is a JSON object.
#include <json/json.h>

#include <QByteArray>
#include <QJsonObject>

#include <jsonread/JsonReader.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small bounds, so that the fuzzer reaches them.
    const jsonread::JsonReader reader(4096, 16);
    const char* text = reinterpret_cast<const char*>(data);

    Json::Value value;
    const bool read = reader.read(text, size, value);
    if (!read && !value.isNull()) {
        std::abort();
    }
    if (read && size > 4096) {
        std::abort();
    }

    QJsonObject object;
    const bool isObject = reader.readObject(QByteArray(text, static_cast<int>(size)), object);
    if (isObject != (read && value.isObject())) {
        std::abort();
    }
    if (!isObject && !object.isEmpty()) {
        std::abort();
    }
    if (read) {
        (void)jsonread::JsonReader::toQt(value);
    }
    return 0;
}
