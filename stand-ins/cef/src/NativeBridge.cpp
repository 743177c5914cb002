#include "NativeBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <json/json.h>
#include <jsonread/JsonReader.h>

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

// The bridge that the extension's native functions call, made once per frame
// in the page's world before the page's own script runs. It holds no secret:
// it hands each call to the answerer in a world of the browser's own, through
// an event whose related target, an element in no document, carries the
// request there and the answer back. Still it keeps the originals of what it
// uses and runs nothing the page can replace on a call: it builds the request
// text itself out of primitives, so that no toJSON, toString, valueOf, setter
// or getter of the page sees the call's arguments. Arguments travel as
// [kind, value] so that the native side sees the script's types; numbers that
// JSON cannot carry travel as their text, and a lone surrogate in a text as
// U+FFFD.
//
// What a call carries is bounded here, where the page runs, before anything
// reaches the browser's side, where the call is answered on the GUI thread:
// a call of more than kMaxArguments arguments, or whose strings hold more than
// kMaxArgumentChars characters in all, is not made, and the page's function
// returns undefined, as for a call that no handler takes. The bound on text is
// twice the 64 KiB that the hosts read of a call, so all they read passes.
const int kMaxArguments = 64;
const int kMaxArgumentChars = 128 * 1024;

const char kBridge[] = R"JS((function() {
  "use strict";
  var encode = JSON.stringify, decode = JSON.parse, finite = isFinite;
  var Failure = Error, Ask = MouseEvent, blank = Object.create;
  var uncurry = Function.prototype.bind.bind(Function.prototype.call);
  var replaceIn = uncurry(String.prototype.replace);
  var make = uncurry(Document.prototype.createElement);
  var setAttribute = uncurry(Element.prototype.setAttribute);
  var getAttribute = uncurry(Element.prototype.getAttribute);
  var dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  var page = document, frame = window;
  var lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;
  function text(value) {
    var whole = replaceIn(value, lone, "\ufffd");
    return encode(typeof whole === "string" ? whole : value);
  }
  var maxArguments = %1, maxChars = %2;
  return function(name, args) {
    var list = "";
    var count = args.length;
    if (!(count <= maxArguments)) {
      return undefined;
    }
    var chars = 0;
    for (var j = 0; j < count; ++j) {
      if (typeof args[j] === "string") {
        chars += args[j].length;
      }
    }
    if (chars > maxChars) {
      return undefined;
    }
    for (var i = 0; i < count; ++i) {
      var value = args[i], kind = typeof value, item;
      if (value === null) {
        item = '["null"]';
      } else if (kind === "boolean") {
        item = value ? '["boolean",true]' : '["boolean",false]';
      } else if (kind === "string") {
        item = '["string",' + text(value) + ']';
      } else if (kind === "number") {
        item = finite(value) ? '["number",' + encode(value) + ']' : '["number","' + value + '"]';
      } else if (kind === "undefined") {
        item = '["undefined"]';
      } else {
        item = '["object"]';
      }
      list += (i > 0 ? "," : "") + item;
    }
    var call = make(page, "cefcall");
    setAttribute(call, "request", '{"name":' + encode(name) + ',"args":[' + list + ']}');
    var init = blank(null);
    init.relatedTarget = call;
    dispatch(frame, new Ask("cefnativecall", init));
    var answer = getAttribute(call, "answer");
    if (typeof answer !== "string") {
      return undefined;
    }
    var result = decode(answer);
    if (result[0] === "exception") {
      throw new Failure(result[1]);
    }
    return result[0] === "value" ? result[1] : undefined;
  };
})())JS";

// The answerer, made once per frame in a world of the browser's own, which
// shares the frame's document and events but none of the page's script
// objects: what the page replaces in its world does not reach this one. It
// alone knows the prompt's token.
const char kAnswerer[] = R"JS((function() {
  "use strict";
  var token = "%1", ask = window.prompt;
  window.addEventListener("cefnativecall", function(event) {
    var call = event.relatedTarget;
    if (!(call instanceof Element)) {
      return;
    }
    var request = call.getAttribute("request");
    if (typeof request !== "string") {
      return;
    }
    var answer = ask(token, request);
    if (typeof answer === "string") {
      call.setAttribute("answer", answer);
    }
  }, true);
})();
)JS";

CefRefPtr<CefV8Value> numberValue(const Json::Value& value) {
    double number = 0;
    if (value.isString()) {
        const std::string text = value.asString();
        number = text == "Infinity"    ? std::numeric_limits<double>::infinity()
                 : text == "-Infinity" ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::quiet_NaN();
        return CefV8Value::CreateDouble(number);
    }
    number = value.isNumeric() ? value.asDouble() : 0;
    // Script numbers that fit a 32-bit integer are integers to the engine.
    if (std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
        number <= std::numeric_limits<int>::max()) {
        return CefV8Value::CreateInt(static_cast<int>(number));
    }
    return CefV8Value::CreateDouble(number);
}

// An element of an array; null when there is none (jsoncpp throws when an
// index is read from anything but an array).
const Json::Value& elementOf(const Json::Value& array, Json::ArrayIndex index) {
    return array.isArray() && index < array.size() ? array[index] : Json::Value::nullSingleton();
}

CefRefPtr<CefV8Value> argumentOf(const Json::Value& entry) {
    const Json::Value& kindValue = elementOf(entry, 0);
    const std::string kind = kindValue.isString() ? kindValue.asString() : std::string();
    const Json::Value& value = elementOf(entry, 1);
    if (kind == "null") {
        return CefV8Value::CreateNull();
    }
    if (kind == "boolean") {
        return CefV8Value::CreateBool(value.isBool() && value.asBool());
    }
    if (kind == "string") {
        return CefV8Value::CreateString(value.isString() ? value.asString() : std::string());
    }
    if (kind == "number") {
        return numberValue(value);
    }
    if (kind == "object") {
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

QString NativeBridge::scriptFor(const std::string& code) {
    QString body = QString::fromStdString(code);
    body.replace(nativeDeclaration(),
                 QStringLiteral("function \\1(\\2) { return cefNative(\"\\1\", arguments); }"));
    // The extension's own code stays sloppy, as CEF runs it; it gets the
    // bridge as a parameter.
    return QStringLiteral("(function(cefNative) {\n") + body + QStringLiteral("\n})(") +
           QString::fromLatin1(kBridge).arg(kMaxArguments).arg(kMaxArgumentChars) +
           QStringLiteral(");\n");
}

QString NativeBridge::answererScript(const QString& token) {
    return QString::fromLatin1(kAnswerer).arg(token);
}

NativeBridge::Call NativeBridge::decode(const QString& request) {
    Call call;
    // Read as all JSON from outside is: the text is as the page's script made
    // it, and Qt's own reader never frees a value that a later duplicate key
    // replaces.
    Json::Value document;
    if (!jsonread::JsonReader().read(request.toUtf8(), document) || !document.isObject()) {
        return call;
    }
    const Json::Value& name = document["name"];
    const Json::Value& args = document["args"];
    if (!name.isString() || !args.isArray()) {
        return call;
    }
    call.valid = true;
    call.name = name.asString();
    for (const Json::Value& entry : args) {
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
