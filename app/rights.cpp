// Who may add, edit and delete a board, and by which right.
#include "app/rights.h"

#include "app/app_helpers.h"
#include "app/bbs_table.h"
#include "door/session/door_session.h"

namespace {

// Settles a change request in two steps: a gate refuses callers who hold none of three privileges,
// then the first right that fits is returned, ownership first. SessionBoardRight only feeds the
// session's globals into BoardRightOf, which decides from its arguments alone. The owner test cuts
// the caller's name to the stored width before trimming, so a long name still matches its
// shortened field.
bool IsOwner(std::string_view storedOwner, std::string_view callerName) {
    const std::string_view stored = callerName.substr(0, static_cast<size_t>(kWidthSysop));
    return TrimSpaces(storedOwner) == TrimSpaces(stored);
}

}  // namespace

bool HasVisitingSysopAccess(int16_t securityLevel, uint16_t visitingSysopLevel) {
    return int32_t{securityLevel} == int32_t{visitingSysopLevel};
}

BoardRight BoardRightOf(const AccessRules& rules, const RightsCaller& caller, BoardAction action,
                        std::optional<std::string_view> owner) {
    const bool visiting = HasVisitingSysopAccess(caller.securityLevel, rules.visitingSysopLevel);
    // Without the first test, a caller whose level equals the kNoVisitingSysop value would pass as
    // moderator.
    const bool moderator = rules.moderatorLevel != kNoVisitingSysop &&
                           HasVisitingSysopAccess(caller.securityLevel, rules.moderatorLevel);
    const bool localSysop = caller.localLogon && rules.localSysopModerates;
    if (!visiting && !moderator && !localSysop) return BoardRight::kRefused;
    if (action == BoardAction::kAdd || !owner.has_value() || IsOwner(*owner, caller.name)) {
        return BoardRight::kOwner;
    }
    if (moderator) return BoardRight::kModerator;
    if (localSysop) return BoardRight::kLocalSysop;
    // Reached only by a visiting sysop who picked a board that is not his own.
    return BoardRight::kRefused;
}

BoardRight SessionBoardRight(BoardAction action, std::optional<std::string_view> owner) {
    const RightsCaller caller{gSession.callerName, gSession.securityLevel, gSession.localLogon};
    return BoardRightOf(gAccess, caller, action, owner);
}

std::string_view BoardRightName(BoardRight right) {
    switch (right) {
        case BoardRight::kModerator: return "moderator";
        case BoardRight::kLocalSysop: return "local-sysop";
        case BoardRight::kOwner:
        case BoardRight::kRefused: break;
    }
    return {};
}
