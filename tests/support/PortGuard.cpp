// Every program built on the test support (tests and benchmarks) starts with
// the serial places pointed at nothing: a test that wants devices builds its
// own tree (tests/port/PortTree.h), and one that does not lists no device of
// this machine and never falls back to its console (/dev/ttyS0), whatever
// LVM5_COM1 says.
#include "PortConfig.h"

namespace {

[[maybe_unused]] const bool g_noPortsOfThisMachine = [] {
    lvm5::port::PortPlaces places;
    places.devDir = "/nonexistent/lvm5-test-ports/dev";
    places.byIdDir = places.devDir + "/serial/by-id";
    places.byPathDir = places.devDir + "/serial/by-path";
    places.sysClassTty = "/nonexistent/lvm5-test-ports/sys/class/tty";
    places.fallbackDevice = "/nonexistent/lvm5-test-port";
    lvm5::port::SetPlaces(places);
    return true;
}();

}  // namespace
