#pragma once

#include <QString>

#include <json/json.h>

// A JSON text as jsoncpp's value, the form the stand-in runtime's journal
// gives; a null value when the text does not parse.
inline Json::Value jsonValueOf(const QString& text) {
    Json::Value value;
    Json::Reader reader;
    if (!reader.parse(text.toStdString(), value, true)) {
        return Json::Value();
    }
    return value;
}
