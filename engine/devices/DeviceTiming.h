// The waits of the device threads. The defaults are the recorder's own; tests
// shorten them so that failures show in a fraction of a second.
#pragma once

struct DeviceTiming {
    int readTimeoutMs = 2000;   // a read that brings nothing for this long has failed
    int writeTimeoutMs = 500;   // a frame the device does not take within this has failed
    int idleWaitMs = 500;       // an idle writer sends a frame at least this often
    int startDelayMs = 500;     // between starting the splitter and the writer
    int stopWaitMs = 3000;      // how long a stop waits for each thread to end
    // The reader lets the frames of this long gather in the device's pipe before
    // it takes them all in one read (0: each frame as it comes). Fewer, larger
    // reads keep an idle installation cheap; the frames keep their order.
    int batchMs = 40;
};

// Failed reads in a row after which the reader gives the device up.
constexpr int kMaxFailedReads = 11;
