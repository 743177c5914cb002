#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

// Lets test failures show JSON objects as text.
inline void PrintTo(const QJsonObject& object, std::ostream* out) {
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
