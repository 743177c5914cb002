#pragma once

#include <QString>

// A folder of this run of the program for the pictures it makes: made on
// first use, closed to other users, and removed with everything in it when the
// program ends. Its name carries the process id, and the process holds a lock
// on it while it runs, so that the folder of a run that was killed can be told
// from one in use: the first use also removes, in the background, the folders
// that runs of this user which are gone left behind. Safe to use from any
// thread.
class RunFolder {
public:
    // The folder, or empty when none could be made.
    static QString path();
    // Removes the folders of runs that are gone from `parent`; never one of a
    // process that still runs or that holds its lock.
    static void removeLeftovers(const QString& parent);
};
