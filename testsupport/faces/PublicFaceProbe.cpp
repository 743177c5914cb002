// Compiled and linked as another library would use a library's public face:
// every header of the face compiles on its own include path and the library's
// exports link (PROBE_FACE names the generated header that includes them all).
#include PROBE_FACE

int main() {
    return 0;
}
