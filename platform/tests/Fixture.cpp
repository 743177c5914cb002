// A tiny library the loader tests find by bare name beside the test program.
extern "C" int fixture_answer() {
    return 42;
}
