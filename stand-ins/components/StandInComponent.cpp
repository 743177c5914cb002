/*
 * Keeps the component's name and logs it once start is called.
 */
#include "StandInComponent.h"

#include <QDebug>
#include <utility>

StandInComponent::StandInComponent(QString name) : name_(std::move(name)) {}

void StandInComponent::start() {
    qInfo().noquote() << name_ << "component started";
}
