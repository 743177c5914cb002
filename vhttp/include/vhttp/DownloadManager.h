#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <vhttp/vhttp_export.h>

class QThreadPool;

// Process-wide downloader with a thread pool of its own. Same transfer rule and
// the same reporting as VEK::Download; its tasks always emit progress.
class VHTTP_EXPORT DownloadManager : public QObject {
    Q_OBJECT
public:
    static DownloadManager* GetInstance();

    // Maximum number of downloads that run at once.
    void Init(int n);

    void Download(const QString& url, const QString& path, const QString& tag,
                  const QObject* receiver, const char* slot);
    void Download(const QString& url, const QString& path, const QString& tag,
                  const QObject* context,
                  std::function<void(int, const QString&, const QString&)> done,
                  std::function<void(qint64, qint64)> progress);

    ~DownloadManager() override;

private:
    DownloadManager();

    QThreadPool* pool;
};
