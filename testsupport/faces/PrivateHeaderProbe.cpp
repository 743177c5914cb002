// Compiled as another library would compile against a library's public face:
// the private header named by PROBE_HEADER must not be found.
#include PROBE_HEADER

int main() {
    return 0;
}
