// Outcomes of an outgoing call: the code posted with WM_CALL_RESULT and the text
// appended to the line text.
#pragma once
#include <string>

constexpr int CALL_RESULT_END_OF_DIAL = -1;  // a "_" in the dial string ("end=%d")
constexpr int CALL_RESULT_NOTIFIED = 1;
constexpr int CALL_RESULT_BUSY = 2;
constexpr int CALL_RESULT_NO_ANSWER = 3;
constexpr int CALL_RESULT_NO_DIAL_TONE = 4;
constexpr int CALL_RESULT_NO_EXCHANGE = 5;
constexpr int CALL_RESULT_HUNG_UP = 6;
constexpr int CALL_RESULT_INTERRUPTED = 9;
constexpr int CALL_RESULT_WRONG_CODE = 10;

// The result of a call that never got its verdict: stopped by the operator, or
// refused at its start. The job puts its row back in the queue for another call
// (as after no dial tone), without counting it against the number.
constexpr int CALL_RESULT_REQUEUE = CALL_RESULT_NO_DIAL_TONE;

// The text of a result code as the line text shows it: the table's text, "end=-1"
// for the end of a dial string, "" for an unknown code.
std::string CallResultText(int code);
