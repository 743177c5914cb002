/*
 * Process-wide singleton whose request only sets an atomic flag and logs.
 */
#include "AppkitMgr.h"

#include <QtGlobal>

AppkitMgr* AppkitMgr::GetInstance() {
    static AppkitMgr mgr;
    return &mgr;
}

void AppkitMgr::RequestAppKit() {
    requested_ = true;
    qInfo("request app kit");
}
