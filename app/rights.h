// Who may add, edit and delete a board, and by which right: the one decision the menu, the
// edit and delete screens and the journal share.
//
// A caller may change the list at all when his level is RURIDOZ.CFG's visiting-sysop level,
// when it is the moderator level, or when he is the sysop at a local logon and the third
// line says LOCALSYSOP=YES. Of the boards, he may change his own (the owner right); a
// moderator and such a local sysop may change any board.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/access_rules.h"

enum class BoardAction { kAdd, kEdit, kDelete };

// The right a change is made by, or kRefused.
enum class BoardRight { kRefused, kOwner, kModerator, kLocalSysop };

struct RightsCaller {
    std::string_view name;  // as the drop file gave it
    int16_t securityLevel = 0;
    bool localLogon = false;
};

// Decides whether the caller may make the change and why. owner is the stored SYSOP field
// of the board to be changed; for an add, or before a board is picked, it is empty and the
// answer is whether the caller may change boards of his own at all. A board is the caller's
// own when its stored owner, trimmed of spaces, is the caller's name as it would be stored
// (its first 30 characters), trimmed the same way; letter case counts. The owner right
// comes before the others: a moderator changing his own board does so as its owner.
BoardRight BoardRightOf(const AccessRules& rules, const RightsCaller& caller, BoardAction action,
                        std::optional<std::string_view> owner);
// The session's caller under the rules read at start-up (gAccess, gSession).
BoardRight SessionBoardRight(BoardAction action, std::optional<std::string_view> owner);
// The word the journal writes after "as=" for a right other than the owner's; empty for the
// owner right.
std::string_view BoardRightName(BoardRight right);

// A level grants the visiting-sysop rights when it equals the configured one, compared in
// 32 bits (the caller's level with its sign, so -1 is not 0xFFFF).
bool HasVisitingSysopAccess(int16_t securityLevel, uint16_t visitingSysopLevel);
