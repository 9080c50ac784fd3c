/*
 * Tells whether the access level is the plain user's and, for a plain user, shows the
 * administrator-only refusal before answering false.
 */
#include "platform/AccessCheck.h"

#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"

namespace rights {

const char* const kAdminOnly = "Доступно только для администратора !!!!";

bool IsPlainUser() { return g_AccessLevel == ACCESS_USER; }

bool CheckAdmin() {
    if (!IsPlainUser()) return true;
    AfxMessageBox(kAdminOnly, MB_OK);
    return false;
}

}  // namespace rights
