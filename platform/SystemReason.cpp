#include "platform/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace sysreason {

std::string Text(int error) {
    switch (error) {
        case ENOENT: return "нет такого файла или папки";
        case EACCES:
        case EPERM: return "нет доступа";
        case ENOSPC:
        case EDQUOT: return "нет места на диске";
        case ELOOP: return "символьная ссылка зациклена";
        case EROFS: return "диск только для чтения";
        case ENOTDIR: return "это не папка";
        case EISDIR: return "это папка";
        case EIO: return "ошибка ввода-вывода на диске";
        case ENOTCONN: return "нет связи с диском (диск отключён)";
        case ESTALE: return "сетевой диск больше не узнаёт этот файл или папку";
        default: return std::strerror(error);
    }
}

}  // namespace sysreason
