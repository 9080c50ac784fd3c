/*
 * Maps an outgoing call's result code to the text that is appended to the line text.
 */
#include "engine/calls/CallResult.h"

#include "platform/Text.h"

std::string CallResultText(int code) {
    // The end-of-dial code is tested before the switch and formatted with its own value, which
    // gives "end=-1".
    if (code == CALL_RESULT_END_OF_DIAL) return txt::Format("end=%d", code);
    switch (code) {
        case CALL_RESULT_NOTIFIED: return "Оповещен";
        case CALL_RESULT_BUSY: return "Занято";
        case CALL_RESULT_NO_ANSWER: return "Нет ответа";
        case CALL_RESULT_NO_DIAL_TONE: return "Нет гудка";
        case CALL_RESULT_NO_EXCHANGE: return "Нет города";
        case CALL_RESULT_HUNG_UP: return "Недослушал";
        case CALL_RESULT_INTERRUPTED: return " Прервано";
        case CALL_RESULT_WRONG_CODE: return "неверн. код 1";
        default: return "";
    }
}
