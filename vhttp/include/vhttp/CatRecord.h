#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the monitor keeps of one completed HTTP request until the next batch.
struct CatRecord {
    QString url;
    qint64 time = 0;  // milliseconds since the epoch when the record was queued
    int error = 0;    // network error code, 0 when there was none
    int status = 0;   // HTTP status; -1001 for a time-out, 0 after a network error
    QByteArray request;
    QByteArray response;
    int elapsed = 0;  // milliseconds from sending to the outcome

    // The record as one line of a batch: 13 fields separated by tabs, ending
    // in a line feed. `version` is the client version given to initCAT.
    QString line(const QString& version) const;

    // Field 6 of the line: how the broker should count this request.
    QString resultText() const;
};
