// Run as a program instead of being loaded by a host, the module file ends at once with
// status 0 and touches nothing: the file's entry point is this stub, which makes the exit
// system call directly, before any of the module's own code or data is used.
#include <unistd.h>

#include "host/abi.h"

#ifndef TUTOR_MODULE_INTERP
#error "TUTOR_MODULE_INTERP must name the dynamic loader"
#endif

// A shared object becomes runnable when it names the loader that would start a program.
extern "C" const char tutor_module_interp[] __attribute__((used, section(".interp"))) =
    TUTOR_MODULE_INTERP;

extern "C" [[noreturn]] void tutor_module_start() {
#if defined(__x86_64__)
  asm volatile("mov $231, %%eax\n\txor %%edi, %%edi\n\tsyscall" ::: "rax", "rdi", "memory");
#elif defined(__aarch64__)
  asm volatile("mov x8, #94\n\tmov x0, #0\n\tsvc #0" ::: "x0", "x8", "memory");
#else
  _exit(0);
#endif
  __builtin_unreachable();
}
