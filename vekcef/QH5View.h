#pragma once

#include <QWidget>

// A top-level window showing one web page; the page's title becomes the
// window title. Deletes itself when closed.
class QH5View : public QWidget {
public:
    QH5View();

    // Opens url in a browser filling the window, then shows the window.
    void open(const char* url);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
};
