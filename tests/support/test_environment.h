#pragma once

// What every test program sets up before its first test, whichever
// application object its main() makes (core_test_main.cpp for the tests of
// the core libraries, widgets_test_main.cpp for the tests of widgets): the
// environment variables the tests and the programs they start read, no
// session bus, and no report or version host.
void prepareTestEnvironment(int* argc, char** argv);
