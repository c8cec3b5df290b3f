/* What every program built by toolkit_program runs before main: the sane start state
 * (sane_start.h), then the check of standard output at exit (stdout_check.h). A static
 * initialiser rather than a call at the top of each main: no program can forget it, and a
 * program whose main is a delivered object (xorexchange) is covered as well.
 *
 * The earliest priority open to a program runs this before the program's own static
 * objects, which may open files, and makes the check the last exit handler, after those
 * the program and its static objects register, which may still write on standard output.
 * Only the loader and the shared libraries' initialisers come earlier, and they leave no
 * file open. */
#define _GNU_SOURCE /* program_invocation_short_name */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sane_start.h"
#include "stdout_check.h"

__attribute__((constructor(101))) static void start_program(void) {
    const int failure = sane_start();
    if (failure != 0) {
        /* Reaches the terminal only when standard error is not the closed one; either way
         * the program must not run with a console descriptor free for its files. */
        fprintf(stderr, "%s: cannot open /dev/null for a closed standard descriptor: %s\n",
                program_invocation_short_name, strerror(failure));
        _exit(1);
    }
    stdout_check_install();
}
