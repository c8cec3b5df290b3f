// The network fragments object: linked beside libsturdy.a, whose checked Socket it calls.
#include "sturdy.h"

extern "C" int fragments(void) {
    return Socket(AF_INET, SOCK_STREAM, 0);
}
