#pragma once

#include <QString>

// A folder of this run of the program for the pictures it makes: made on
// first use, closed to other users, and removed with everything in it when the
// program ends. Safe to use from any thread.
class RunFolder {
public:
    // The folder, or empty when none could be made.
    static QString path();
};
