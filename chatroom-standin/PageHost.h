#pragma once

#include <QWidget>

// A host window for one page of the embedded browser: the browser fills this
// widget's own native window and tells it, by HostWindowNotify, of the page's
// title and of the page's calls (V8_Extern_NewFrame), which come out as
// signals. Whatever the page sends is the page's: listeners treat it as
// untrusted text.
class PageHost : public QWidget {
    Q_OBJECT

public:
    explicit PageHost(QWidget* parent = nullptr);

    // Puts a browser showing url in; once only. Nothing happens when the
    // browser has not been started.
    void load(const QString& url);
    bool opened() const { return opened_; }

signals:
    // A call of the page: the native function's name and its one argument.
    void pageCalled(const QString& function, const QString& argument);
    void titleChanged(const QString& title);

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool opened_ = false;
};
