// The clock-rate watch program's own reader of the rate. Unlike core_mhz of the clock
// module it stores nothing, prints nothing on success and has no default rate.
#pragma once

// The rate that cpuinfo reports for the first processor, in MHz; 0.0 with a line on
// standard error when the file cannot be read or holds no usable rate.
double get_mhz();
// get_mhz reading the given file in place of the system's cpuinfo.
double get_mhz_from(const char *path);
