// The tables themselves: asking about a name must never add it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Registry.h"

namespace {

// A named lookup, so a failure in the loop below says which call added a name.
struct Lookup {
    const char* what;
    std::function<void(Registry&)> call;
};

TEST(Registry, LookingUpMissingNamesAddsNothing) {
    int marker = 0;
    const std::vector<Lookup> lookups = {
        {"getCoreInstance", [](Registry& r) { EXPECT_EQ(r.getCoreInstance("absent"), nullptr); }},
        {"activeNotifyInstance", [](Registry& r) { r.activeNotifyInstance("absent"); }},
        {"getInterface", [](Registry& r) { EXPECT_EQ(r.getInterface("absent", 0), nullptr); }},
        {"getInterfaceCount", [](Registry& r) { EXPECT_EQ(r.getInterfaceCount("absent"), 0); }},
        {"removeInterface", [&](Registry& r) { r.removeInterface("absent", &marker); }},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.what);
        // Each lookup gets a fresh registry holding one entry per table, so any count above one
        // means the lookup inserted "absent".
        Registry registry;
        registry.addCreateInstanceFunc("present", [] { return nullptr; });
        registry.addNotifyInstance("present", "present");
        registry.addInterface("present", &marker);
        // The call itself checks its result: null or 0 for the missing name.
        lookup.call(registry);
        EXPECT_EQ(registry.creatorCount(), 1u);
        EXPECT_EQ(registry.notifyListCount(), 1u);
        EXPECT_EQ(registry.interfaceListCount(), 1u);
    }
}

TEST(Registry, NotifyListOfUnregisteredCreatorsAddsNoCreators) {
    Registry registry;
    registry.addNotifyInstance("list", "never-registered");
    // Activation resolves "never-registered" through getCoreInstance, which looks it up without
    // adding a creator; the list stays the only entry.
    registry.activeNotifyInstance("list");
    EXPECT_EQ(registry.creatorCount(), 0u);
}

}  // namespace
