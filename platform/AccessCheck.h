// The one check of the user's rights that every command restricted to the
// administrator goes through (the settings, the disk cleaning, the channel
// editor, the line test, the subscriber and list views, the password change),
// in Dovrel, in its notification views, in the viewer and in the console.
// The level itself is g_AccessLevel (ShellGlobals.h).
#pragma once

namespace rights {

// "Доступно только для администратора !!!!"
extern const char* const kAdminOnly;

// True while a password is stored and has not been given.
bool IsPlainUser();
// For update handlers: the command is open to the present level.
inline bool AdminCommandEnabled() { return !IsPlainUser(); }
// For commands: true when the level allows them; for a plain user the refusal
// is shown (only an OK button, no icon) and false returned.
bool CheckAdmin();

}  // namespace rights
