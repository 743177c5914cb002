// modhub: a small process-wide registry of object factories, notification lists
// and interface pointers, and the starter of the optional components.
//
// Every export has C linkage, so libraries built elsewhere find them by their
// plain names. No export reports an error: a missing name, list or component
// gives null, 0 or no effect. The tables have no lock; call from one thread.
#pragma once

#include <functional>

#include <modhub/modhub_export.h>

extern "C" {

// Loads "update.dll" then "audio.dll" by name and starts each that offers a
// component. The libraries stay loaded for the life of the process.
MODHUB_API void StartComponent();

// Calls the creator registered under name and returns its object; null when
// there is none.
MODHUB_API void* GetCoreInstance(const char* name);
// Registers creator under name, replacing an earlier one.
MODHUB_API void AddCreateInstanceFunc(const char* name, std::function<void*()> creator);

// Appends the creator name creatorName to the notify list listName.
MODHUB_API void AddNotifyInstance(const char* listName, const char* creatorName);
// Calls GetCoreInstance for every creator name in the list, in the order they
// were added; the objects created are not kept.
MODHUB_API void ActiveNotifyInstance(const char* listName);

MODHUB_API void AddInterface(const char* name, void* iface);
// The entry at index (from 0) of the list name, or null.
MODHUB_API void* GetInterface(const char* name, int index);
MODHUB_API int GetInterfaceCount(const char* name);
// Removes the first entry equal to iface from the list name.
MODHUB_API void RemoveInterface(const char* name, void* iface);
}
