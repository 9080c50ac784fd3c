// One failed recorder waiting for automatic restore.
#pragma once

struct ErrorDevs {
    int slot = 0;          // device slot (index into g_Registrators)
    int deviceNumber = 0;  // devs.devid - 1; its lines are deviceNumber*4+1 .. +4
    int ticks = 0;         // seconds since the last restore attempt, 0 when queued
};
