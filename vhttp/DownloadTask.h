#pragma once

#include <QObject>
#include <QRunnable>
#include <QString>

// One download of the pooled manager. The pool runs it once and deletes it.
class DownloadTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    DownloadTask(const QString& url, const QString& path, const QString& tag);

    void run() override;

signals:
    void sig_download(int code, const QString& tag, const QString& path);
    void sig_download_progress(qint64 bytesReceived, qint64 bytesTotal);

private:
    QString url;
    QString path;
    QString tag;
    // The shut-down round the download was made in (NetworkShutdown).
    int round;
};
