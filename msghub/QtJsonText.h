#pragma once

#include <QString>

// Pieces of JSON text written byte for byte as Qt's JSON writer writes them,
// for the channels' frames, which are written without a JSON document each.
class QtJsonText {
public:
    // The most bytes writeString writes for a text of units UTF-16 units.
    static int maxStringSize(int units) { return 6 * units; }
    // Writes the inside of the JSON string of text (no quotes) at at and
    // returns the end. With guardSeparator, the "@" of every "@VEKPC" is
    // written as an escape, so that the text cannot cut a local-socket frame.
    static char* writeString(char* at, const QString& text, bool guardSeparator);
    // The most bytes writeInt writes.
    static constexpr int kMaxIntSize = 11;
    // Writes value in plain digits, as Qt writes an integer, and returns the end.
    static char* writeInt(char* at, int value);
};
