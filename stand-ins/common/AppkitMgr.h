#pragma once

#include <atomic>

// The application kit (service configuration) fetched once before login.
class AppkitMgr {
public:
    static AppkitMgr* GetInstance();

    void RequestAppKit();
    bool isRequested() const { return requested_; }

private:
    AppkitMgr() = default;

    std::atomic<bool> requested_{false};
};
