// The external base's import from a text file and its text report, without
// a window (the view's commands "Импорт из текста" and "Создать отчёт" call
// these and show the outcome).
//
// Import line: "<\"number spare spare...\">,<\"organisation\">,<items...>"; the
// items give the row's SMS (FormatSmsBlock) and script (FormatOpvBlock). Lines
// are read whole: a line longer than kExtImportMaxLine is refused and logged,
// never split into several rows. Numbers must be dial numbers (digits, "*",
// "#"; IsDialNumber): a row whose main number is not is refused and logged; a
// spare number that is not is dropped and logged; an SMS number may have a
// leading "+", otherwise the same, or the SMS is dropped and logged. Refusals
// go to the notification log and into the result.
#pragma once
#include <ctime>
#include <string>
#include <vector>

constexpr size_t kExtImportMaxLine = 2047;
constexpr size_t kExtImportMaxFirma = 1253;

struct ExtImportResult {
    enum Outcome { Imported, NoFile, CannotCreate } outcome = NoFile;
    std::string name;                  // the new base's name ("%Y%m%d%H%M%S")
    std::string path;                  // its file
    int rows = 0;                      // rows appended
    std::vector<std::string> refused;  // what was refused or dropped, one text each
};

// Makes the base "EXT_DBF\DBFS\<now as %Y%m%d%H%M%S>.dbf" with its tags and
// fills it from `textFile`. `dosCode`: the organisation texts are CP866
// (otherwise CP1251, as everything else in the file).
ExtImportResult ImportExtBase(const std::string& textFile, std::time_t now, bool dosCode);

// Hands a base over in the control record: name, `b_us` and `start` set.
bool HandOverExtBase(const std::string& name);

// Writes the report of the base `name` ("EXT_DBF\REP<name>.txt", CP1251):
// the head with the date of the first row's last attempt, then a line a row.
// A base without `firma` gets an empty organisation column. Returns the
// report's path, "" when the base or the file cannot be opened.
std::string MakeExtReport(const std::string& name);
