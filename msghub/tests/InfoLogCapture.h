#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps the info lines logged while it lives (one at a time).
class InfoLogCapture {
public:
    InfoLogCapture();
    ~InfoLogCapture();
    InfoLogCapture(const InfoLogCapture&) = delete;
    InfoLogCapture& operator=(const InfoLogCapture&) = delete;

    // Whether a line starts with start.
    bool has(const QString& start) const;
    int count(const QString& start) const;
    QStringList lines;

private:
    QtMessageHandler previous_;
};
