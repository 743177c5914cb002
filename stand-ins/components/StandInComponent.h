#pragma once

#include <QString>

#include <modhub/Component.h>

// The optional component inside update.dll or audio.dll. It offers the view
// the registry calls through, so its first virtual operation starts it.
class StandInComponent : public Component {
public:
    explicit StandInComponent(QString name);
    void start() override;
    virtual ~StandInComponent() = default;

private:
    QString name_;
};
