// Holds a named mutex for the tests: prints "created" or "exists", then waits
// for a line on standard input and closes the handle (or is killed first).
#include <iostream>
#include <string>

#include "platform/windows.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    HANDLE mutex = CreateMutexA(nullptr, TRUE, argv[1]);
    if (!mutex) {
        std::cout << "failed " << GetLastError() << std::endl;
        return 1;
    }
    std::cout << (GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created") << std::endl;
    std::string line;
    std::getline(std::cin, line);
    CloseHandle(mutex);
    return 0;
}
