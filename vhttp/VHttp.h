#pragma once

#include <QObject>
#include <QString>

namespace VEK {

// The signals every free-function download reports through.
class VHttp : public QObject {
    Q_OBJECT
public:
    explicit VHttp(QObject* parent = nullptr);

signals:
    void sig_download(int code, const QString& tag, const QString& path);
    void sig_download_progress(qint64 bytesReceived, qint64 bytesTotal);
};

}  // namespace VEK
