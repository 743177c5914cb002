#pragma once

// What the registry sees of an object returned by a component library's
// GetComponent: its first virtual operation starts the component. Nothing else
// of the object is used, and the registry never destroys it.
class Component {
public:
    virtual void start() = 0;

protected:
    ~Component() = default;
};
