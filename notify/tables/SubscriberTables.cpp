// Builders of the subscriber tables and list files for tests and the demo data root.
#include "notify/tables/SubscriberTables.h"

#include <filesystem>

#include "fox/FoxBuild.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "platform/Clock.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

bool CreateAbonentTable(const std::string& dbfsFolder) {
    // The table is opened exclusively so that its tags can be built.
    CFoxTblAbonent t("abonent", UM_EXCL | UM_RDWR);
    return FoxCreateWithTags(t, FoxTablePathIn(dbfsFolder, "abonent"));
}

bool CreateOpoveshTable(const std::string& dbfsFolder) {
    CFoxTblOpovesh t("opovesh", UM_EXCL | UM_RDWR);
    return FoxCreateWithTags(t, FoxTablePathIn(dbfsFolder, "opovesh"));
}

bool CreateListFile(const std::string& listPath, const std::vector<long>& ids) {
    CFoxTblObrspis t("obrspis", UM_EXCL | UM_RDWR);
    std::string p = path::Resolve(listPath);
    // Only the file-name part is checked for a dot: "list" becomes "list.dbf", "list.old" is kept,
    // and a dot in a folder name does not count.
    if (path::FileName(p).find('.') == std::string::npos) p += ".dbf";
    // With an empty `ids`, the result is an empty file and true.
    if (!t.Create(p, UM_EXCL | UM_RDWR) || !t.Open(p, UM_EXCL | UM_RDWR)) return false;
    for (long id : ids) {
        // A failed Blank or Append returns false and leaves the records appended so far.
        if (!t.Blank()) return false;
        t.m_Uninum = id;
        if (!t.Append()) return false;
    }
    return true;
}

long AddSubscriber(const std::string& dbfsFolder, const DemoSubscriber& s) {
    CFoxTblAbonent t;
    if (!t.Open(FoxTablePathIn(dbfsFolder, "abonent"))) return 0;
    // A non-positive id counts as failure and gives 0, the same as a failed open.
    long id = t.NewUniccod();
    if (id <= 0 || !t.Blank()) return 0;
    t.m_Fam = s.fam;
    t.m_Name = s.name;
    t.m_Otch = s.otch;
    t.m_Number1 = s.number1;
    t.m_Number2 = s.number2;
    t.m_Sms_num = s.smsNum;
    t.m_Otdel = s.otdel;
    t.m_Doljn = s.doljn;
    t.m_Uniccod = id;
    t.m_Prior = 0;
    t.m_Vip = s.vip;
    // lastupdate is stamped with the current clock time.
    t.m_Lastupdate = static_cast<long>(Clock::Now());
    return t.Append() ? id : 0;
}

bool AddList(const std::string& dataRoot, int listNumber, const std::string& name, const std::string& messageFile,
             int hotNumber, const std::vector<long>& ids) {
    // For example, listNumber 7 gives "SP000007"; the same name is the file (".dbf" added by
    // CreateListFile) and the register's dbfname.
    std::string listName = txt::Format("SP%06d", listNumber);
    std::string folder = path::Resolve(path::Join(dataRoot, "spisopov"));
    std::error_code ec;
    // The error is ignored; if the folder is still missing, CreateListFile fails and false is
    // returned.
    std::filesystem::create_directories(folder, ec);
    if (!CreateListFile(path::Join(folder, listName), ids)) return false;
    CFoxTblOpovesh t;
    // The register row is added only after the list file exists; if this open fails, the list file
    // stays.
    if (!t.Open(FoxTablePathIn(path::Join(dataRoot, "dbfs"), "opovesh")) || !t.Blank()) return false;
    t.m_Spisname = name;
    t.m_Dbfname = listName;
    t.m_Filename = messageFile;
    t.m_Hot_num = hotNumber;
    // Criterion 0 is OPOV_CRIT_PICKUP.
    t.m_Krit_opov = 0;
    t.m_Lastupdate = static_cast<long>(Clock::Now());
    return t.Append();
}
