#include "sturdy.h"
