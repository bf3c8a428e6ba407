/*
 * Holds the process's one DosMachine in a borrowed pointer that install() replaces and the
 * services forward to. They dereference it unchecked, so a machine must be installed before the
 * first call.
 */
#include "dos/dos.h"

namespace dos {

namespace {
DosMachine* machine = nullptr;
}

void install(DosMachine* m) { machine = m; }
DosMachine* installed() { return machine; }

uint8_t open_file(uint8_t* fcb) { return machine->open_file(fcb); }
uint8_t close_file(uint8_t* fcb) { return machine->close_file(fcb); }
uint8_t read_sequential(uint8_t* fcb) { return machine->read_sequential(fcb); }
void set_transfer_address(void* area) { machine->set_transfer_address(area); }
uint8_t current_drive() { return machine->current_drive(); }
TimeOfDay time_of_day() { return machine->time_of_day(); }

}  // namespace dos
