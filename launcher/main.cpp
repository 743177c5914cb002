#include "Launcher.h"

int main(int argc, char** argv) {
    // Owns the logged-in state that the login hand-off and the shut-down share.
    Launcher launcher;
    return launcher.run(argc, argv);
}
