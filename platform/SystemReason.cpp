/*
 * Turns an errno value into a fixed Russian phrase through one switch, so the text never depends
 * on the C library's message catalogue or on the locale. Known maps each listed number to a string
 * literal, which lives for the whole run of the program. Text copies that literal, or for an
 * unlisted number builds "системная ошибка" followed by the number.
 */
#include "platform/SystemReason.h"

#include <cerrno>

namespace sysreason {

namespace {

// The reason of an error number the system defines; null for another number.
// The errors a data root, a recordings disk or a program start meet come first.
const char* Known(int error) {
    // Every case returns at once; labels stack only where two numbers share one phrase.
    switch (error) {
        case ENOENT: return "нет такого файла или папки";
        // EACCES and EPERM share one phrase, as do ENOSPC and EDQUOT, so a message does not tell
        // the two apart.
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
        // ESTALE is what a network file system gives for a file or folder whose handle it no
        // longer knows.
        case ESTALE: return "сетевой диск больше не узнаёт этот файл или папку";

        // The rest follow in the order of the Linux error numbers, leaving out those already
        // listed above.
        case ESRCH: return "нет такого процесса";
        case EINTR: return "вызов прерван сигналом";
        case ENXIO: return "нет такого устройства или адреса";
        // E2BIG is what a program start gives when the arguments and environment together pass the
        // system's limit.
        case E2BIG: return "слишком длинный список аргументов";
        // ENOEXEC means the file was found, but the system cannot run it as a program.
        case ENOEXEC: return "файл не является исполняемой программой";
        case EBADF: return "неверный дескриптор файла";
        case ECHILD: return "нет дочерних процессов";
        // On Linux EWOULDBLOCK has the value of EAGAIN, and a switch cannot hold two labels of one
        // value, so this label answers for both.
        case EAGAIN: return "ресурс временно недоступен";
        case ENOMEM: return "не хватает памяти";
        case EFAULT: return "неверный адрес";
        case ENOTBLK: return "нужно блочное устройство";
        case EBUSY: return "устройство или ресурс занят";
        case EEXIST: return "файл уже существует";
        // EXDEV is what a rename across two file systems gives; such a move has to be done as a
        // copy and a delete.
        case EXDEV: return "ссылка между разными дисками";
        case ENODEV: return "нет такого устройства";
        case EINVAL: return "недопустимый аргумент";
        case ENFILE: return "в системе открыто слишком много файлов";
        case EMFILE: return "программа открыла слишком много файлов";
        case ENOTTY: return "устройство не поддерживает эту операцию";
        // ETXTBSY comes, for example, when a program file is written while it runs, or is started
        // while still open for writing.
        case ETXTBSY: return "файл занят (выполняется как программа)";
        case EFBIG: return "файл слишком велик";
        case ESPIPE: return "позиционирование невозможно";
        case EMLINK: return "слишком много ссылок";
        case EPIPE: return "канал разорван";
        case EDOM: return "аргумент вне области определения";
        case ERANGE: return "результат вне допустимого диапазона";
        case EDEADLK: return "предотвращена взаимная блокировка";
        case ENAMETOOLONG: return "слишком длинное имя файла";
        case ENOLCK: return "нет свободных блокировок";
        case ENOSYS: return "функция не реализована";
        case ENOTEMPTY: return "папка не пуста";
        case ENOMSG: return "нет сообщения нужного типа";
        case EIDRM: return "идентификатор удалён";
        case ECHRNG: return "номер канала вне диапазона";
        // The rarely met kernel numbers are listed too, so that they also read as words instead of
        // a bare number.
        case EL2NSYNC: return "уровень 2 не синхронизирован";
        case EL3HLT: return "уровень 3 остановлен";
        case EL3RST: return "уровень 3 сброшен";
        case ELNRNG: return "номер связи вне диапазона";
        case EUNATCH: return "драйвер протокола не подключён";
        case ENOCSI: return "нет структуры CSI";
        case EL2HLT: return "уровень 2 остановлен";
        case EBADE: return "неверный обмен";
        case EBADR: return "неверный дескриптор запроса";
        case EXFULL: return "обмен переполнен";
        case ENOANO: return "нет анода";
        case EBADRQC: return "неверный код запроса";
        case EBADSLT: return "неверный слот";
        case EBFONT: return "неверный формат файла шрифта";
        case ENOSTR: return "устройство не является потоком";
        case ENODATA: return "нет данных";
        case ETIME: return "время таймера истекло";
        case ENOSR: return "не хватает ресурсов потоков";
        case ENONET: return "машина не в сети";
        case ENOPKG: return "пакет не установлен";
        case EREMOTE: return "объект удалённый";
        case ENOLINK: return "связь разорвана";
        case EADV: return "ошибка объявления";
        case ESRMNT: return "ошибка srmount";
        case ECOMM: return "ошибка связи при отправке";
        case EPROTO: return "ошибка протокола";
        case EMULTIHOP: return "попытка многошагового соединения";
        case EDOTDOT: return "ошибка RFS";
        case EBADMSG: return "неверное сообщение";
        case EOVERFLOW: return "значение слишком велико для типа данных";
        case ENOTUNIQ: return "имя в сети не единственное";
        case EBADFD: return "дескриптор файла в неверном состоянии";
        case EREMCHG: return "удалённый адрес изменился";
        case ELIBACC: return "нет доступа к нужной разделяемой библиотеке";
        case ELIBBAD: return "разделяемая библиотека повреждена";
        case ELIBSCN: return "раздел .lib в a.out повреждён";
        case ELIBMAX: return "слишком много разделяемых библиотек";
        case ELIBEXEC: return "разделяемую библиотеку нельзя запустить";
        // EILSEQ is also what a character conversion gives for bytes that are not valid in the
        // chosen set.
        case EILSEQ: return "недопустимая последовательность байтов";
        case ERESTART: return "прерванный вызов нужно повторить";
        case ESTRPIPE: return "ошибка канала потоков";
        case EUSERS: return "слишком много пользователей";
        // The socket and network errors follow, up to EINPROGRESS, which a non-blocking connect
        // gives while the connection is still being made.
        case ENOTSOCK: return "это не сокет";
        case EDESTADDRREQ: return "нужен адрес назначения";
        case EMSGSIZE: return "сообщение слишком длинное";
        case EPROTOTYPE: return "протокол не того типа для сокета";
        case ENOPROTOOPT: return "протокол недоступен";
        case EPROTONOSUPPORT: return "протокол не поддерживается";
        case ESOCKTNOSUPPORT: return "тип сокета не поддерживается";
        case EOPNOTSUPP: return "операция не поддерживается";
        case EPFNOSUPPORT: return "семейство протоколов не поддерживается";
        case EAFNOSUPPORT: return "семейство адресов не поддерживается протоколом";
        case EADDRINUSE: return "адрес уже используется";
        case EADDRNOTAVAIL: return "адрес недоступен";
        case ENETDOWN: return "сеть не работает";
        case ENETUNREACH: return "сеть недоступна";
        case ENETRESET: return "сеть сбросила соединение";
        case ECONNABORTED: return "соединение прервано";
        case ECONNRESET: return "соединение сброшено другой стороной";
        case ENOBUFS: return "нет места в буфере";
        case EISCONN: return "соединение уже установлено";
        case ESHUTDOWN: return "передача после закрытия соединения невозможна";
        case ETOOMANYREFS: return "слишком много ссылок на сокет";
        case ETIMEDOUT: return "время ожидания соединения истекло";
        case ECONNREFUSED: return "в соединении отказано";
        case EHOSTDOWN: return "узел не работает";
        case EHOSTUNREACH: return "нет пути к узлу";
        case EALREADY: return "операция уже выполняется";
        case EINPROGRESS: return "операция выполняется";
        case EUCLEAN: return "файловая система требует проверки";
        case ENOTNAM: return "это не именованный файл XENIX";
        case ENAVAIL: return "нет семафоров XENIX";
        case EISNAM: return "это именованный файл";
        case EREMOTEIO: return "ошибка ввода-вывода на удалённом устройстве";
        case ENOMEDIUM: return "нет носителя";
        case EMEDIUMTYPE: return "носитель не того типа";
        case ECANCELED: return "операция отменена";
        case ENOKEY: return "нет нужного ключа";
        case EKEYEXPIRED: return "срок действия ключа истёк";
        case EKEYREVOKED: return "ключ отозван";
        case EKEYREJECTED: return "ключ отвергнут";
        case EOWNERDEAD: return "владелец блокировки завершился";
        case ENOTRECOVERABLE: return "состояние не восстановить";
#ifdef ERFKILL
        case ERFKILL: return "операция невозможна: радио выключено (RF-kill)";
#endif
#ifdef EHWPOISON
        case EHWPOISON: return "аппаратная ошибка страницы памяти";
#endif
        // A null result tells Text to fall back to the number.
        default: return nullptr;
    }
}

}  // namespace

std::string Text(int error) {
    // ENOENT gives "нет такого файла или папки". A number no case lists, say 9999, gives
    // "системная ошибка 9999", and a negative number keeps its sign.
    if (const char* known = Known(error)) return known;
    return "системная ошибка " + std::to_string(error);
}

}  // namespace sysreason
