#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "RpcNames.h"

// What the test programs that play the paired process share: one JSON line at
// a time on standard output, and the run of their actions.

// Writes one compact JSON line, whole, whichever thread writes it.
inline void print(const QJsonObject& line) {
    static std::mutex outputMutex;
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The program's main: `usage NAME-SUFFIX [ACTION...]`. Makes its peer on the
// channel names with that suffix, puts the leading actions that only set how it behaves in force
// before it says which role it has (so that no call can come before them),
// then runs the other actions and each line of standard input as one more.
template <class Peer, class IsServer>
int runPeerProgram(const char* name, int argc, char** argv,
                   bool (*isSetting)(const QByteArray& action),
                   void (*run)(Peer& peer, const QByteArray& action), IsServer isServer) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s NAME-SUFFIX [ACTION...]\n", name);
        return 2;
    }
    // Never outlive a test that forgot this process.
    alarm(60);
    Peer peer(RpcNames().withSuffix(QString::fromLocal8Bit(argv[1])));
    int i = 2;
    for (; i < argc && isSetting(QByteArray(argv[i])); ++i) {
        run(peer, QByteArray(argv[i]));
    }
    print(QJsonObject{{"role", isServer(peer) ? "server" : "client"}});
    for (; i < argc; ++i) {
        run(peer, QByteArray(argv[i]));
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty()) {
            run(peer, QByteArray::fromStdString(line));
        }
    }
    return 0;
}
