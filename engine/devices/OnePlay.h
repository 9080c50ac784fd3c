// One block of the listening queue: 500 samples of the line being listened to,
// as the splitter thread hands them to the line test dialog.
#pragma once
#include <cstdint>

constexpr int kOnePlaySamples = 500;

struct COnePlay {
    uint8_t level = 0;                // |v - 127| of the line's voltage byte in the frame that completed the block
    int count = kOnePlaySamples;      // always 500
    uint8_t data[kOnePlaySamples] = {};  // high bytes of the line's samples, in time order
};
