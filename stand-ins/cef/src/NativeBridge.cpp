#include "NativeBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "V8ValueImpl.h"

namespace cefstub {

namespace {

const QRegularExpression& nativeDeclaration() {
    static const QRegularExpression declaration(QStringLiteral(
        "\\bnative\\s+function\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\(([^)]*)\\)\\s*;?"));
    return declaration;
}

// The page may replace prompt and JSON after it starts; the bridge keeps the
// originals it finds at document creation. Arguments travel as [kind, value]
// so that the native side sees the script's types; numbers that JSON cannot
// carry travel as their text.
const char kPrelude[] = R"JS(
  var cefAsk = window.prompt, cefEncode = JSON.stringify, cefDecode = JSON.parse;
  var cefIsFinite = isFinite;
  function cefNative(name, args) {
    var list = [];
    for (var i = 0; i < args.length; ++i) {
      var value = args[i], kind = typeof value;
      if (value === null) {
        list[i] = ["null"];
      } else if (kind === "boolean" || kind === "string") {
        list[i] = [kind, value];
      } else if (kind === "number") {
        list[i] = ["number", cefIsFinite(value) ? value : String(value)];
      } else if (kind === "undefined") {
        list[i] = ["undefined"];
      } else {
        list[i] = ["object"];
      }
    }
    var answer = cefAsk("%1", cefEncode({name: name, args: list}));
    if (typeof answer !== "string") {
      return undefined;
    }
    var result = cefDecode(answer);
    if (result[0] === "exception") {
      throw new Error(result[1]);
    }
    return result[0] === "value" ? result[1] : undefined;
  }
)JS";

CefRefPtr<CefV8Value> numberValue(const QJsonValue& value) {
    double number = 0;
    if (value.isString()) {
        const QString text = value.toString();
        number = text == QLatin1String("Infinity")    ? std::numeric_limits<double>::infinity()
                 : text == QLatin1String("-Infinity") ? -std::numeric_limits<double>::infinity()
                                                      : std::numeric_limits<double>::quiet_NaN();
        return CefV8Value::CreateDouble(number);
    }
    number = value.toDouble();
    // Script numbers that fit a 32-bit integer are integers to the engine.
    if (std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
        number <= std::numeric_limits<int>::max()) {
        return CefV8Value::CreateInt(static_cast<int>(number));
    }
    return CefV8Value::CreateDouble(number);
}

CefRefPtr<CefV8Value> argumentOf(const QJsonValue& entry) {
    const QJsonArray pair = entry.toArray();
    const QString kind = pair.at(0).toString();
    const QJsonValue value = pair.at(1);
    if (kind == QLatin1String("null")) {
        return CefV8Value::CreateNull();
    }
    if (kind == QLatin1String("boolean")) {
        return CefV8Value::CreateBool(value.toBool());
    }
    if (kind == QLatin1String("string")) {
        return CefV8Value::CreateString(value.toString().toStdU16String());
    }
    if (kind == QLatin1String("number")) {
        return numberValue(value);
    }
    if (kind == QLatin1String("object")) {
        return new V8ValueImpl(V8ValueImpl::Type::Object);
    }
    return CefV8Value::CreateUndefined();
}

}  // namespace

std::vector<std::string> NativeBridge::nativesOf(const std::string& code) {
    std::vector<std::string> names;
    auto it = nativeDeclaration().globalMatch(QString::fromStdString(code));
    while (it.hasNext()) {
        names.push_back(it.next().captured(1).toStdString());
    }
    return names;
}

QString NativeBridge::scriptFor(const std::string& code, const QString& token) {
    QString body = QString::fromStdString(code);
    body.replace(nativeDeclaration(),
                 QStringLiteral("function \\1(\\2) { return cefNative(\"\\1\", arguments); }"));
    return QStringLiteral("(function() {") + QString::fromLatin1(kPrelude).arg(token) +
           QStringLiteral(";\n") + body + QStringLiteral("\n})();\n");
}

NativeBridge::Call NativeBridge::decode(const QString& request) {
    Call call;
    const QJsonDocument document = QJsonDocument::fromJson(request.toUtf8());
    if (!document.isObject()) {
        return call;
    }
    const QJsonObject object = document.object();
    if (!object.value(QStringLiteral("name")).isString() ||
        !object.value(QStringLiteral("args")).isArray()) {
        return call;
    }
    call.valid = true;
    call.name = object.value(QStringLiteral("name")).toString().toStdString();
    for (const QJsonValue& entry : object.value(QStringLiteral("args")).toArray()) {
        call.arguments.push_back(argumentOf(entry));
    }
    return call;
}

QString NativeBridge::encode(bool handled, CefRefPtr<CefV8Value> retval,
                             const CefString& exception) {
    QJsonArray answer;
    if (handled && !exception.empty()) {
        answer = {QStringLiteral("exception"), QString::fromStdU16String(exception.ToString16())};
    } else if (handled && retval) {
        const QString value = QStringLiteral("value");
        if (retval->IsBool()) {
            answer = {value, retval->GetBoolValue()};
        } else if (retval->IsInt()) {
            answer = {value, retval->GetIntValue()};
        } else if (retval->IsDouble()) {
            answer = {value, retval->GetDoubleValue()};
        } else if (retval->IsString()) {
            answer = {value, QString::fromStdU16String(retval->GetStringValue().ToString16())};
        } else if (retval->IsNull()) {
            answer = {value, QJsonValue::Null};
        }
    }
    if (answer.isEmpty()) {
        answer = {QStringLiteral("undefined")};
    }
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

}  // namespace cefstub
