#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "include/cef_client.h"

class QWebEngineProfile;
class QWebEngineView;

namespace cefstub {

// The browsers' windows: a Qt WebEngine view each, on the GUI thread. The
// engine loads and runs the pages in processes of its own; what a view
// reports of its loads and title goes to the UI thread's BrowserTable.
class EngineViews {
public:
    // GUI thread. The window of browser id with the scripts injected into
    // the page's world of every frame, and the answerer (unless empty) into
    // a world of the browser's own; null when there is no widget application
    // or no parent.
    HWND createWindow(int id, const CefWindowInfo& info, const std::vector<QString>& scripts,
                      const QString& answerer);
    // The engine's profile goes, unless a window outlives the runtime.
    void dropProfile();
    // The view of browser id; null when it has none.
    QWebEngineView* view(int id) const;

    // Any thread: posted to the GUI thread. A load, numbered by the UI thread
    // so that what the engine reports of it can be told from a replaced one;
    // a string load names the address the string was given.
    void load(int id, int loadNumber, const std::function<void(QWebEngineView*)>& load,
              bool string = false, const QString& stringUrl = QString(),
              bool stringUrlTooLong = false);
    void stop(int id, int loadNumber);
    // Any thread: waits for the GUI thread.
    void destroyWindow(int id);

private:
    // A browser's window and what the GUI thread knows of its loads.
    struct View {
        QPointer<QWebEngineView> widget;
        int loadNumber = 0;             // of the UI thread's latest load
        bool engineLoading = false;     // between load start and finish
        bool stopFinishDue = false;     // the engine still reports the stopped load
        bool stringDue = false;         // the load asked for last shows a given string
        bool showingString = false;     // the engine's load under way or done shows one
        QString stringUrl;              // the address the string was given
        bool stringUrlTooLong = false;  // so the engine shows it under about:blank
    };

    void watch(int id, QWebEngineView* view);

    QHash<int, View> views;
    QWebEngineProfile* profile = nullptr;
};

}  // namespace cefstub
