/*
 * Registers the Qt Network meta-types once per process, before any worker builds an access
 * manager.
 */
#include "NetworkTypes.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QNetworkSession>
#include <QPair>
#include <QSharedPointer>
#include <QSslError>

void NetworkTypes::registerOnce() {
    // C++ runs a function-local static's initializer once; pool threads that call at the same
    // moment wait for it to finish.
    static const bool registered = [] {
        qRegisterMetaType<QList<QSslError>>();
        qRegisterMetaType<QPair<QByteArray, QByteArray>>();
        qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>();
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        qRegisterMetaType<QSharedPointer<QNetworkSession>>();
        QT_WARNING_POP
        return true;
    }();
    Q_UNUSED(registered);
}
