#pragma once

// Qt Network registers a few meta-types lazily, on whichever thread first
// needs them; requests starting together on several pool threads race in that
// registration and Qt warns about the loser. Every part of vhttp that touches
// the network calls registerOnce() first, so the registration happens once,
// before any access manager exists on a worker.
class NetworkTypes {
public:
    static void registerOnce();
};
