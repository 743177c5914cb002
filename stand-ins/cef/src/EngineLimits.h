#pragma once

#include <QString>
#include <QUrl>

namespace cefstub {

// What the engine refuses to load. It takes no address over 2 MB, and it
// shows a string as a data: address made of the string's UTF-8 bytes, every
// byte but letters, digits and "-._~" written as three characters, so a string
// of some 700 KB can already be too long for it.
class EngineLimits {
public:
    static constexpr int maxUrlChars = 2 * 1024 * 1024;
    // The engine cuts titles to this many characters.
    static constexpr int maxTitleChars = 4 * 1024;

    static bool tooLong(const QUrl& url);
    // The prefix of html that the engine can show as a data: address: all of
    // it when it fits, else cut at a character boundary.
    static QString fitting(const QString& html);
};

}  // namespace cefstub
