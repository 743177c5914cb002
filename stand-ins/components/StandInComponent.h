#pragma once

#include <QString>

// The optional component inside update.dll or audio.dll. Its first virtual
// operation is the one the host calls to start it.
class StandInComponent {
public:
    explicit StandInComponent(QString name);
    virtual void start();
    virtual ~StandInComponent() = default;

private:
    QString name_;
};
