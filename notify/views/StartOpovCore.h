// CStartOpovCore: the start dialog ("Запуск оповещения") and the list-thinning
// dialog ("Редактирование списка оповещаемых") without their windows.
//
// The start dialog shows the list's message, criterion and SMS choice and
// checks, unless the job sends SMS only, that the message file exists (a plain
// name inside "opovwave"). Thinning marks the members of "tempSP" in `abonent`
// (`spissel`), lets the operator drop them, and writes the marked ones back
// to "tempSP".
#pragma once
#include <string>

#include "notify/tables/FoxTblAbonent.h"
#include "notify/views/OpovStartCore.h"

// What differs between the programs using the start dialog: its texts, and
// the console's reduced form (no "Не обзванивать", the list's name a plain
// label, only the first two criteria).
struct StartOpovForm {
    std::string title = "Запуск оповещения";
    std::string listLabel = "Список ";
    std::string okText = "Оповестить";
    std::string missingHead = "Файл оповещения \"";
    std::string missingTail = "\" не найден";
    std::string cannotOpen = "Файл отсутствует ,поврежден или нет доступа!!!\r\nРабота с файлом невозможна.";
    bool offerSmsOnly = true;  // "Не обзванивать"
    bool listButton = true;    // "Список " opens the list thinning
    int criteria = 3;          // the criteria offered, from "Поднятие трубки абонентом"

    // Brenvik's form of the dialog.
    static StartOpovForm Console();
};

class CStartOpovCore {
public:
    static constexpr const char* kOneOffMessage = "vrem_opov.wav";

    explicit CStartOpovCore(std::string dataRoot, StartOpovForm form = StartOpovForm())
        : m_root(std::move(dataRoot)), m_form(std::move(form)) {}

    // OnInitDialog: the values of the list at `record` of `reg` (0: a one-off start).
    // A criterion the form does not offer becomes the strictest one it does; a
    // value that is no criterion at all becomes the first.
    void Load(CFoxTblOpovesh& reg, long record);
    // "Не обзванивать" set or cleared: the operator's SMS choice is kept and
    // restored. Nothing where the form does not offer it.
    void OnNoCalls(bool smsOnly);
    // "Оповестить": true to close with OK; false (the message shown) when the
    // message file to call with is missing.
    bool OnOK();
    // The message file's path for "Прослушать", "" (the message shown) when it cannot be opened.
    std::string ListenPath();
    StartChoice Choice() const;

    std::string m_strMessage;       // shown
    std::string m_strFirstMessage;  // the file "Оповестить" checks
    std::string m_strList;
    long m_nRecord = 0;
    int m_nKrit = 0;
    std::string m_strSmsText;
    bool m_bSendSms = false;
    bool m_bSavedSendSms = false;
    bool m_bSmsOnly = false;
    bool m_bSendSmsEnabled = true;
    const StartOpovForm& Form() const { return m_form; }

private:
    std::string m_root;
    StartOpovForm m_form;
};

class CEndOpovSpisCore {
public:
    explicit CEndOpovSpisCore(std::string dataRoot) : m_root(std::move(dataRoot)) {}
    // Clears every mark, marks the members of "tempSP" and filters `abonent` on them; the members marked.
    long Load();
    // A double click: the subscriber at `recno` leaves the list.
    bool Drop(long recno);
    // OK: "tempSP" holds the marked subscribers in record order.
    bool Save();
    CFoxTblAbonent& Subscribers() { return m_abon; }

private:
    std::string m_root;
    CFoxTblAbonent m_abon;
};
