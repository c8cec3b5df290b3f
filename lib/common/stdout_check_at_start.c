/* Installs the check of standard output before main runs, in every program that links this
 * unit (toolkit_program links it into each). A static initialiser rather than a call at the
 * top of each main: no program can forget it, and a program whose main is a delivered
 * object (xorexchange) is covered as well. The earliest priority open to a program makes
 * the check the last exit handler, after those the program and its static objects
 * register, which may still write on standard output. */
#include "stdout_check.h"

__attribute__((constructor(101))) static void check_stdout_at_exit(void) {
    stdout_check_install();
}
