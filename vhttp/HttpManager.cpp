#include "HttpManager.h"

#include "CATMonitor.h"
#include "NetworkShutdown.h"
#include "RequestTask.h"

#include <QThreadPool>

HttpManager* HttpManager::GetInstance() {
    static HttpManager instance;
    return &instance;
}

HttpManager::HttpManager() : pool(new QThreadPool) {
    // Requests still running at process exit hand their records to the
    // monitor while this manager's pool winds down; making sure the monitor
    // exists first makes it outlive the manager.
    CATMonitor::GetInstance();
}

HttpManager::~HttpManager() {
    // The process is ending: nothing may keep the pool's wait below waiting
    // for the network.
    NetworkShutdown::ins()->close();
    delete pool;
}

void HttpManager::Init(int n) {
    pool->setMaxThreadCount(n);
}

void HttpManager::Get(QString url, QVector<QPair<QByteArray, QByteArray>> headers,
                      const QObject* receiver, const char* slot) {
    pool->start(new RequestTask(RequestTask::Get, url, headers, QByteArray(), receiver, slot), 0);
}

void HttpManager::Get(QString url, QVector<QPair<QByteArray, QByteArray>> headers,
                      const QObject* receiver,
                      std::function<void(int, const QByteArray&)> callback) {
    pool->start(new RequestTask(RequestTask::Get, url, headers, QByteArray(), receiver,
                                std::move(callback)),
                0);
}

void HttpManager::Post(QString url, QVector<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                       const QObject* receiver, const char* slot) {
    pool->start(new RequestTask(RequestTask::Post, url, headers, body, receiver, slot), 0);
}

void HttpManager::Post(QString url, QVector<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                       const QObject* receiver,
                       std::function<void(int, const QByteArray&)> callback) {
    pool->start(
        new RequestTask(RequestTask::Post, url, headers, body, receiver, std::move(callback)), 0);
}
