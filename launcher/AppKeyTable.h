#pragma once

#include <QString>

// The IM application key of each service environment, indexed by the
// environment the user picks at login.
class AppKeyTable {
public:
    static constexpr int kRows = 3;
    static constexpr int kRowSize = 64;

    // The key of environment env; an empty text for an index outside the table.
    static QString key(int env);

private:
    static const char kKeys[kRows][kRowSize];
};
