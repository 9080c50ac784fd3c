// CMessageAssembler: turns a MessageScript into the samples a line plays.
//
// The message is assembled into a buffer the caller owns (a line's play
// buffer): from a write position on, each fragment's samples are copied in
// turn and the length grows by their count. Fragment files are WAV files of
// at most 5,000,000 bytes whose data chunk holds the 8-bit line samples
// (12000 a second); they are taken as they are, without conversion. A
// missing, oversized or non-RIFF fragment is skipped; the rest of the message
// is still assembled.
//
// Nothing is ever written beyond the buffer: a fragment that does not fit
// whole into what is left is left out, and so is everything after it (the
// message ends after its last whole fragment; Full() tells it).
//
// Each fragment is read into one read buffer of 5,000,000 bytes, allocated
// with the first fragment and reused; nothing else is allocated per fragment.
// One assembler is used by one thread at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notify/scripts/MessageScript.h"

class CMessageAssembler {
public:
    static constexpr int kMaxFragmentBytes = 5000000;

    // Assembles into `buffer` of `capacity` bytes, from `position` on.
    CMessageAssembler(uint8_t* buffer, int capacity, int position = 0);

    // Appends the spoken script (every piece of MessageScript::Pieces).
    void RunExtScript(const std::string& script);
    // Appends the fragment "EXT_DBF\DIGITS\<code>.wav" of the data root.
    void AppendDigitWave(const std::string& code);
    // Appends the phrase "EXT_DBF\WAVE\<name>.wav" of the data root.
    void AppendPhrase(const std::string& name);
    // Appends the samples of one WAV file; false when nothing was appended.
    bool AppendWave(const std::string& path);
    // Appends `count` samples of one value (silence is 127).
    void AppendFill(uint8_t value, int count);

    int Position() const { return m_nPosition; }
    int Length() const { return m_nLength; }
    bool Full() const { return m_bFull; }

    // The data-root path of a piece's file.
    static std::string PiecePath(const ScriptPiece& piece);

private:
    uint8_t* m_pBuffer;
    int m_nCapacity;
    int m_nPosition;
    int m_nLength = 0;
    bool m_bFull = false;
};

// The one entry point for a message from a script: assembles `script` into
// `buffer` from its start and returns the message length in bytes.
int AssembleScriptMessage(const std::string& script, uint8_t* buffer, int capacity);
