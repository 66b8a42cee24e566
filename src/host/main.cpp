/*
 * Passes the command line to HostMain, whose result becomes the exit code.
 */
#include "host/startup.h"

int main(int argc, char** argv) { return qelm::HostMain(argc, argv); }
