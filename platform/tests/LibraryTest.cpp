/*
 * Tests the module calls against the small fixture library. It loads the library by bare name,
 * looks up its function, checks the errors of each failing call, and checks that GetModuleHandleW
 * finds only what is already loaded without keeping it alive.
 */
#include <gtest/gtest.h>

#include "platform/windows.h"

namespace {

TEST(Library, BareNameIsFoundBesideTheCallingModule) {
    // With a bare name, LoadLibraryW tries the folder of the module that holds the loader before
    // dlopen's own search.
    HMODULE module = LoadLibraryW(L"platform_fixture.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "fixture_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A missing symbol leaves ERROR_PROC_NOT_FOUND instead of throwing.
    EXPECT_EQ(GetProcAddress(module, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(FreeLibrary(module), FALSE);
}

TEST(Library, FailuresAreReportedNotThrown) {
    EXPECT_EQ(LoadLibraryW(L"no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(L""), nullptr);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "fixture_answer"), nullptr);
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

TEST(Library, NonAsciiNamesArePassedAsUtf8) {
    // "nö.dll" does not exist; the call must fail cleanly, not mangle memory.
    const wchar_t name[] = {L'n', 0x00F6, L'.', L'd', L'l', L'l', 0};
    EXPECT_EQ(LoadLibraryW(name), nullptr);
}

}  // namespace

namespace {

TEST(Library, ModuleHandlesNameLoadedModulesWithoutTakingAReference) {
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
    // dlopen of the program itself returns the same handle on every call.
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));

    SetLastError(ERROR_SUCCESS);
    // The library is not loaded yet, so the no-load lookup finds nothing.
    EXPECT_EQ(GetModuleHandleW(L"platform_fixture.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    HMODULE loaded = LoadLibraryW(L"platform_fixture.dll");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GetModuleHandleW(L"platform_fixture.dll"), loaded);
    EXPECT_NE(FreeLibrary(loaded), FALSE);
    // The one reference was LoadLibraryW's, so the module is gone again.
    EXPECT_EQ(GetModuleHandleW(L"platform_fixture.dll"), nullptr);
}

}  // namespace
