#pragma once

#include <QWidget>

// The room's own web page, in a tab of the room window: a host window for the
// embedded browser, which shows resource/pages/room.html for the room and
// tells this widget, by HostWindowNotify, of the page's title and of the
// page's calls (V8_Extern_NewFrame).
class RoomPage : public QWidget {
    Q_OBJECT

public:
    RoomPage(qint64 roomId, const QString& name, QWidget* parent = nullptr);

    // The address of a room's page: the page in the program's resource
    // folder, with the room and its name in the query.
    static QString urlFor(qint64 roomId, const QString& name);
    // Puts the browser in; once only. Nothing happens when the browser has
    // not been started.
    void open();
    bool opened() const { return opened_; }

signals:
    // A call of the page: the native function's name and its one argument.
    void pageCalled(const QString& function, const QString& argument);
    void titleChanged(const QString& title);

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qint64 roomId_;
    QString name_;
    bool opened_ = false;
};
