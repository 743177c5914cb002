#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"

// A host window as the product's other libraries have them: it receives
// HostWindowNotify and copies the strings before the message returns.
class HostWindow : public QWidget {
public:
    struct Notify {
        unsigned int message = 0;
        bool hasWParam = false;
        std::string wParam;
        bool hasLParam = false;
        std::string lParam;
        bool onGuiThread = false;
    };

    HostWindow();

    std::intptr_t handle() { return static_cast<std::intptr_t>(winId()); }
    HWND hwnd() { return reinterpret_cast<HWND>(winId()); }

    // Page calls (lParam set) and title changes (lParam 0) received so far.
    std::vector<Notify> pageCalls() const;
    std::vector<Notify> titleChanges() const;

    std::vector<Notify> notes;

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
};
